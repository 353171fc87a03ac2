<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AddressDiscovery</name>
    <message>
        <source>STUN: cannot reach %1 over IPv4</source>
        <translation>STUN: cannot reach %1 over IPv4</translation>
    </message>
    <message>
        <source>STUN: cannot send to %1</source>
        <translation>STUN: cannot send to %1</translation>
    </message>
    <message>
        <source>STUN: no answer from %1</source>
        <translation>STUN: no answer from %1</translation>
    </message>
    <message>
        <source>HTTP: not an http:// URL: %1</source>
        <translation>HTTP: not an http:// URL: %1</translation>
    </message>
    <message>
        <source>HTTP: %1 answered with status %2</source>
        <translation>HTTP: %1 answered with status %2</translation>
    </message>
    <message>
        <source>HTTP: the answer of %1 is no address</source>
        <translation>HTTP: the answer of %1 is no address</translation>
    </message>
    <message>
        <source>cannot connect to %1 over IPv4</source>
        <translation>cannot connect to %1 over IPv4</translation>
    </message>
    <message>
        <source>cannot send the request to %1</source>
        <translation>cannot send the request to %1</translation>
    </message>
    <message>
        <source>no complete answer from %1 in time</source>
        <translation>no complete answer from %1 in time</translation>
    </message>
    <message>
        <source>the answer of %1 is larger than %2 KiB</source>
        <translation>the answer of %1 is larger than %2 KiB</translation>
    </message>
    <message>
        <source>the answer of %1 is no HTTP response</source>
        <translation>the answer of %1 is no HTTP response</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway&apos;s reply is no public-address reply</source>
        <translation>NAT-PMP: the gateway&apos;s reply is no public-address reply</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway refused the request (result code %1)</source>
        <translation>NAT-PMP: the gateway refused the request (result code %1)</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway&apos;s reply is cut short (%1 bytes)</source>
        <translation>NAT-PMP: the gateway&apos;s reply is cut short (%1 bytes)</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>%1: no answer within %2</source>
        <translation>%1: no answer within %2</translation>
    </message>
    <message>
        <source>nothing to ask</source>
        <translation>nothing to ask</translation>
    </message>
    <message>
        <source>a loopback address</source>
        <translation>a loopback address</translation>
    </message>
    <message>
        <source>a link-local address</source>
        <translation>a link-local address</translation>
    </message>
    <message>
        <source>no IPv4 address</source>
        <translation>no IPv4 address</translation>
    </message>
    <message>
        <source>a special-purpose address</source>
        <translation>a special-purpose address</translation>
    </message>
    <message>
        <source>%1: the answer %2 is no IPv4 address</source>
        <translation>%1: the answer %2 is no IPv4 address</translation>
    </message>
    <message>
        <source>%1: the answer given is no IPv4 address</source>
        <translation>%1: the answer given is no IPv4 address</translation>
    </message>
    <message>
        <source>%1: the answer %2 is %3, no public address</source>
        <translation>%1: the answer %2 is %3, no public address</translation>
    </message>
    <message>
        <source>UPnP: the router answered %1 with status %2</source>
        <translation>UPnP: the router answered %1 with status %2</translation>
    </message>
    <message>
        <source>UPnP: not an http:// description URL: %1</source>
        <translation>UPnP: not an http:// description URL: %1</translation>
    </message>
    <message>
        <source>UPnP: the router&apos;s description names no WANIPConnection or WANPPPConnection service</source>
        <translation>UPnP: the router&apos;s description names no WANIPConnection or WANPPPConnection service</translation>
    </message>
    <message>
        <source>UPnP: the router&apos;s control URL is not on %1</source>
        <translation>UPnP: the router&apos;s control URL is not on %1</translation>
    </message>
    <message>
        <source>UPnP: the router has no external IPv4 address</source>
        <translation>UPnP: the router has no external IPv4 address</translation>
    </message>
    <message>
        <source>UPnP: no socket for the discovery</source>
        <translation>UPnP: no socket for the discovery</translation>
    </message>
    <message>
        <source>UPnP: the discovery could not be sent</source>
        <translation>UPnP: the discovery could not be sent</translation>
    </message>
    <message>
        <source>UPnP: no router answered the discovery</source>
        <translation>UPnP: no router answered the discovery</translation>
    </message>
    <message>
        <source>UPnP: no router answered the discovery; a gateway at %1 named a description elsewhere or is not on a local network</source>
        <translation>UPnP: no router answered the discovery; a gateway at %1 named a description elsewhere or is not on a local network</translation>
    </message>
    <message>
        <source>NAT-PMP: no default gateway</source>
        <translation>NAT-PMP: no default gateway</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway does not speak NAT-PMP</source>
        <translation>NAT-PMP: the gateway does not speak NAT-PMP</translation>
    </message>
    <message>
        <source>NAT-PMP: no answer from the gateway</source>
        <translation>NAT-PMP: no answer from the gateway</translation>
    </message>
</context>
<context>
    <name>AddressLabels</name>
    <message>
        <source>アドレスではありません</source>
        <translation>not an address</translation>
    </message>
    <message>
        <source>グローバル IPv4 アドレス</source>
        <translation>public IPv4 address</translation>
    </message>
    <message>
        <source>プライベート アドレス (RFC 1918)</source>
        <translation>private address, RFC 1918</translation>
    </message>
    <message>
        <source>共有アドレス (CGNAT, 100.64.0.0/10)</source>
        <translation>shared address, CGNAT 100.64.0.0/10</translation>
    </message>
    <message>
        <source>ループバック アドレス</source>
        <translation>loopback address</translation>
    </message>
    <message>
        <source>リンクローカル アドレス</source>
        <translation>link-local address</translation>
    </message>
    <message>
        <source>IPv6 グローバル アドレス</source>
        <translation>global IPv6 address</translation>
    </message>
    <message>
        <source>IPv6 ユニークローカル アドレス</source>
        <translation>unique-local IPv6 address</translation>
    </message>
    <message>
        <source>特殊用途のアドレス</source>
        <translation>special-purpose address</translation>
    </message>
    <message>
        <source>ルーターの公開アドレス (%1)</source>
        <translation>router&apos;s public address, %1</translation>
    </message>
    <message>
        <source>%1 で調べた公開アドレス</source>
        <translation>public address reported by %1</translation>
    </message>
    <message>
        <source>警告: %1 には外部から届きません (%2)</source>
        <translation>warning: %1 cannot be reached from the Internet (%2)</translation>
    </message>
    <message>
        <source>DS-Lite のアドレス (192.0.0.0/24)</source>
        <translation>DS-Lite address, 192.0.0.0/24</translation>
    </message>
    <message>
        <source>ベンチマーク用アドレス (198.18.0.0/15)</source>
        <translation>benchmarking address, 198.18.0.0/15</translation>
    </message>
    <message>
        <source>公開アドレスが食い違います (%1): %2 (%3) を使います</source>
        <translation>public addresses disagree: %1; took %2 (%3)</translation>
    </message>
</context>
<context>
    <name>BuiltinTemplate</name>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.01 Transitional//EN&quot;&gt;
&lt;html&gt;
&lt;head&gt;
&lt;meta http-equiv=&quot;Content-Type&quot; content=&quot;text/html; charset=UTF-8&quot;&gt;
&lt;title&gt;ホストの接続先&lt;/title&gt;
&lt;/head&gt;
&lt;body bgcolor=&quot;#E0FFFF&quot;&gt;
&lt;h1&gt;&lt;font color=&quot;#FF8C00&quot;&gt;ホストへの接続案内&lt;/font&gt;&lt;/h1&gt;
&lt;center&gt;&lt;font color=&quot;#006666&quot;&gt;
	&lt;b&gt;現在のIPアドレスは &lt;font size=&quot;7&quot; color=&quot;#FF0000&quot;&gt;%I&lt;/font&gt; です。&lt;/b&gt;&lt;br&gt;
	&lt;a href=&quot;telnet://%I/&quot;&gt;telnet://%I/&lt;/a&gt;&lt;br&gt;
	&lt;b&gt;ポート 23 番で telnet による接続を受け付けています。&lt;/b&gt;
&lt;/font&gt;&lt;/center&gt;
&lt;hr&gt;
&lt;address&gt;
ご連絡はホストの管理者までお願いします。
&lt;/address&gt;
&lt;/body&gt;
&lt;/html&gt;
</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.01 Transitional//EN&quot;&gt;
&lt;html&gt;
&lt;head&gt;
&lt;meta http-equiv=&quot;Content-Type&quot; content=&quot;text/html; charset=UTF-8&quot;&gt;
&lt;title&gt;Where to reach the host&lt;/title&gt;
&lt;/head&gt;
&lt;body bgcolor=&quot;#E0FFFF&quot;&gt;
&lt;h1&gt;&lt;font color=&quot;#FF8C00&quot;&gt;How to reach the host&lt;/font&gt;&lt;/h1&gt;
&lt;center&gt;&lt;font color=&quot;#006666&quot;&gt;
	&lt;b&gt;The current IP address is &lt;font size=&quot;7&quot; color=&quot;#FF0000&quot;&gt;%I&lt;/font&gt;.&lt;/b&gt;&lt;br&gt;
	&lt;a href=&quot;telnet://%I/&quot;&gt;telnet://%I/&lt;/a&gt;&lt;br&gt;
	&lt;b&gt;The host accepts telnet connections on port 23.&lt;/b&gt;
&lt;/font&gt;&lt;/center&gt;
&lt;hr&gt;
&lt;address&gt;
Please contact the host&apos;s administrator.
&lt;/address&gt;
&lt;/body&gt;
&lt;/html&gt;
</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.01 Transitional//EN&quot;&gt;
&lt;html&gt;
&lt;head&gt;
&lt;meta http-equiv=&quot;Content-Type&quot; content=&quot;text/html; charset=UTF-8&quot;&gt;
&lt;title&gt;ホストの接続先&lt;/title&gt;
&lt;/head&gt;
&lt;body bgcolor=&quot;#E0FFFF&quot;&gt;
&lt;h1&gt;&lt;font color=&quot;#FF8C00&quot;&gt;ホストへの接続案内&lt;/font&gt;&lt;/h1&gt;
&lt;center&gt;&lt;font color=&quot;#006666&quot;&gt;
	&lt;b&gt;ホストは %D %T から接続できません。&lt;/b&gt;&lt;br&gt;
	&lt;b&gt;接続が戻りしだい、このページに新しいアドレスを掲載します。&lt;/b&gt;
&lt;/font&gt;&lt;/center&gt;
&lt;hr&gt;
&lt;address&gt;
ご連絡はホストの管理者までお願いします。
&lt;/address&gt;
&lt;/body&gt;
&lt;/html&gt;
</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.01 Transitional//EN&quot;&gt;
&lt;html&gt;
&lt;head&gt;
&lt;meta http-equiv=&quot;Content-Type&quot; content=&quot;text/html; charset=UTF-8&quot;&gt;
&lt;title&gt;Where to reach the host&lt;/title&gt;
&lt;/head&gt;
&lt;body bgcolor=&quot;#E0FFFF&quot;&gt;
&lt;h1&gt;&lt;font color=&quot;#FF8C00&quot;&gt;How to reach the host&lt;/font&gt;&lt;/h1&gt;
&lt;center&gt;&lt;font color=&quot;#006666&quot;&gt;
	&lt;b&gt;The host cannot be reached since %D %T.&lt;/b&gt;&lt;br&gt;
	&lt;b&gt;As soon as the connection is back, this page shows the new address.&lt;/b&gt;
&lt;/font&gt;&lt;/center&gt;
&lt;hr&gt;
&lt;address&gt;
Please contact the host&apos;s administrator.
&lt;/address&gt;
&lt;/body&gt;
&lt;/html&gt;
</translation>
    </message>
</context>
<context>
    <name>EProtocolError</name>
    <message>
        <source>No reply from the server (it closed the connection, or its reply had no code)</source>
        <translation>No reply from the server (it closed the connection, or its reply had no code)</translation>
    </message>
    <message>
        <source>The server replied %1 without a text</source>
        <translation>The server replied %1 without a text</translation>
    </message>
</context>
<context>
    <name>ESocketError</name>
    <message>
        <source>Connection refused</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>No route to host</source>
        <translation>No route to host</translation>
    </message>
    <message>
        <source>Network is unreachable</source>
        <translation>Network is unreachable</translation>
    </message>
    <message>
        <source>Connection reset by peer</source>
        <translation>Connection reset by peer</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>Cannot assign requested address</source>
        <translation>Cannot assign requested address</translation>
    </message>
    <message>
        <source>socket error %1</source>
        <translation>socket error %1</translation>
    </message>
</context>
<context>
    <name>ETimeoutError</name>
    <message>
        <source>%1 timed out after %2 s</source>
        <translation>%1 timed out after %2 s</translation>
    </message>
</context>
<context>
    <name>Exception</name>
    <message>
        <source>ﾌｧｲﾙ %s は開けません</source>
        <translation>Cannot open file %s</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ %s を作成できません</source>
        <translation>Cannot create file %s</translation>
    </message>
    <message>
        <source>文字列の大きさが ﾒﾓ の制限を越えました</source>
        <translation>The text exceeds the editor&apos;s limit</translation>
    </message>
</context>
<context>
    <name>FileIo</name>
    <message>
        <source>%1 is a symbolic link to a file owned by %2; %3</source>
        <translation>%1 is a symbolic link to a file owned by %2; %3</translation>
    </message>
    <message>
        <source>%1 is a symbolic link to nothing that exists; %2</source>
        <translation>%1 is a symbolic link to nothing that exists; %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link to a file out of this run&apos;s reach (%2); %3</source>
        <translation>%1 is a symbolic link to a file out of this run&apos;s reach (%2); %3</translation>
    </message>
    <message>
        <source>nothing was read</source>
        <translation>nothing was read</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>nothing was written</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>too large</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation>a folder is in its place</translation>
    </message>
</context>
<context>
    <name>HelperModule</name>
    <message>
        <source>%1 cannot be loaded</source>
        <translation>%1 cannot be loaded</translation>
    </message>
    <message>
        <source>%1 lacks %2</source>
        <translation>%1 lacks %2</translation>
    </message>
</context>
<context>
    <name>InstanceLock</name>
    <message>
        <source>Orvane は既にこのフォルダで開いています (%1)。開いているウィンドウを使ってください</source>
        <translation>Orvane is already open in this folder (%1). Use the open window</translation>
    </message>
    <message>
        <source>Another Orvane publish from %1 did not end within %2 s; nothing was published</source>
        <translation>Another Orvane publish from %1 did not end within %2 s; nothing was published</translation>
    </message>
    <message>
        <source>Another Orvane publish from %1 is under way; nothing was published</source>
        <translation>Another Orvane publish from %1 is under way; nothing was published</translation>
    </message>
</context>
<context>
    <name>PageFetch</name>
    <message>
        <source>The page at %1 did not arrive within %2 s</source>
        <translation>The page at %1 did not arrive within %2 s</translation>
    </message>
    <message>
        <source>The page at %1 could not be fetched (%2)</source>
        <translation>The page at %1 could not be fetched (%2)</translation>
    </message>
    <message>
        <source>The page at %1 is larger than %2 bytes; its fetch was stopped there</source>
        <translation>The page at %1 is larger than %2 bytes; its fetch was stopped there</translation>
    </message>
</context>
<context>
    <name>PublicPageCheck</name>
    <message>
        <source>The public page check cannot run: %1</source>
        <translation>The public page check cannot run: %1</translation>
    </message>
    <message>
        <source>The page at %1 does not show the published address %2 (%3 bytes served)</source>
        <translation>The page at %1 does not show the published address %2 (%3 bytes served)</translation>
    </message>
    <message>
        <source>The page at %1 is not the page that was published (%2 bytes published, %3 bytes served)</source>
        <translation>The page at %1 is not the page that was published (%2 bytes published, %3 bytes served)</translation>
    </message>
    <message>
        <source>The public address %1 is no http:// or https:// address</source>
        <translation>The public address %1 is no http:// or https:// address</translation>
    </message>
</context>
<context>
    <name>PublishRecord</name>
    <message>
        <source>前回の転送: </source>
        <translation>Last publish: </translation>
    </message>
    <message>
        <source>接続開始</source>
        <translation>Open page</translation>
    </message>
    <message>
        <source>接続終了</source>
        <translation>Close page</translation>
    </message>
    <message>
        <source>転送しましたが確認に失敗: </source>
        <translation>Published, but the check failed: </translation>
    </message>
    <message>
        <source>転送しました.</source>
        <translation>Published.</translation>
    </message>
    <message>
        <source>失敗: </source>
        <translation>Failed: </translation>
    </message>
</context>
<context>
    <name>PublishingSetup</name>
    <message>
        <source>まだ設定されていません (%1)。先に「設定」を開いて、転送先の FTP サーバーを入力してください</source>
        <translation>Not configured yet (%1). Open Settings first and enter the FTP server to publish to</translation>
    </message>
    <message>
        <source>%1 がありません</source>
        <translation>%1 does not exist</translation>
    </message>
    <message>
        <source>ホストが空です</source>
        <translation>the host is empty</translation>
    </message>
    <message>
        <source>ホスト %1 は仮の値です</source>
        <translation>the host %1 is a placeholder</translation>
    </message>
</context>
<context>
    <name>RunAsFolderOwner</name>
    <message>
        <source>a run as root could not take the identity of the application folder&apos;s owner (%1: %2); nothing was done</source>
        <translation>a run as root could not take the identity of the application folder&apos;s owner (%1: %2); nothing was done</translation>
    </message>
    <message>
        <source>the application folder belongs to uid %1, which has no user account; a run as root does not work in it</source>
        <translation>the application folder belongs to uid %1, which has no user account; a run as root does not work in it</translation>
    </message>
    <message>
        <source>the identity did not change</source>
        <translation>the identity did not change</translation>
    </message>
    <message>
        <source>root could be regained</source>
        <translation>root could be regained</translation>
    </message>
</context>
<context>
    <name>TEncryptedFileStore</name>
    <message>
        <source>libsodium could not be initialised</source>
        <translation>libsodium could not be initialised</translation>
    </message>
    <message>
        <source>パスワードのフォルダを作成できません</source>
        <translation>Cannot create the password folder</translation>
    </message>
    <message>
        <source>パスワードのフォルダを使えません</source>
        <translation>Cannot use the password folder</translation>
    </message>
    <message>
        <source>パスワードのファイルを作成できません</source>
        <translation>Cannot create the password file</translation>
    </message>
    <message>
        <source>パスワードのファイルに書き込めません</source>
        <translation>Cannot write the password file</translation>
    </message>
    <message>
        <source>鍵のファイルを開けません</source>
        <translation>Cannot open the key file</translation>
    </message>
    <message>
        <source>鍵のファイルが壊れています</source>
        <translation>The key file is damaged</translation>
    </message>
    <message>
        <source>パスワードのファイルを開けません</source>
        <translation>Cannot open the password file</translation>
    </message>
    <message>
        <source>パスワードのファイルが壊れています</source>
        <translation>The password file is damaged</translation>
    </message>
    <message>
        <source>パスワードの鍵がありません</source>
        <translation>The password key is missing</translation>
    </message>
    <message>
        <source>パスワードを復号できません (鍵が違うか、ファイルが壊れています)</source>
        <translation>Cannot decrypt the password (the key does not match, or the file is damaged)</translation>
    </message>
    <message>
        <source>パスワードのファイルは別の設定ファイルのものです</source>
        <translation>The password file belongs to another settings file</translation>
    </message>
    <message>
        <source>パスワードのファイルを削除できません</source>
        <translation>Cannot delete the password file</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>%s に書き込めません</source>
        <translation>Cannot write to %s</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>ブラウザで確認</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>転送</source>
        <translation>Publish</translation>
    </message>
    <message>
        <source>接続開始</source>
        <translation>Open page</translation>
    </message>
    <message>
        <source>接続終了</source>
        <translation>Close page</translation>
    </message>
    <message>
        <source>☆組み込み文字列
%I   .....自分のIPアドレス
%D   .....日付
%T   .....時間</source>
        <translation>☆Placeholders
%I   .....your IP address
%D   .....date
%T   .....time</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>↻</translation>
    </message>
    <message>
        <source>アドレスの一覧を更新し、公開アドレスを問い合わせます</source>
        <translation>Refresh the address list and ask for the public address</translation>
    </message>
    <message>
        <source>上書き</source>
        <translation>Preview again</translation>
    </message>
    <message>
        <source>%1 をブラウザで開けません (xdg-open が見つからないか、既定のブラウザが設定されていません)</source>
        <translation>Cannot open %1 in the browser (xdg-open is missing, or no default browser is set)</translation>
    </message>
</context>
<context>
    <name>TORVSettingDialog</name>
    <message>
        <source>ルーターの公開アドレスを公開する</source>
        <translation>Publish the router&apos;s address</translation>
    </message>
    <message>
        <source>必須 (Required)</source>
        <translation>Required</translation>
    </message>
    <message>
        <source>可能なら (IfOffered)</source>
        <translation>If offered</translation>
    </message>
    <message>
        <source>なし (None)</source>
        <translation>None</translation>
    </message>
    <message>
        <source>接続先設定</source>
        <translation>Connection settings</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>転送後のファイル名 :</source>
        <translation>Remote file name :</translation>
    </message>
    <message>
        <source>転送先のパス :</source>
        <translation>Remote folder :</translation>
    </message>
    <message>
        <source>パスワード :</source>
        <translation>Password :</translation>
    </message>
    <message>
        <source>ユーザー :</source>
        <translation>User :</translation>
    </message>
    <message>
        <source>ポート :</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>ホスト :</source>
        <translation>Host :</translation>
    </message>
    <message>
        <source>暗号化 :</source>
        <translation>Encryption :</translation>
    </message>
    <message>
        <source>証明書 SHA-256 :</source>
        <translation>Cert. SHA-256 :</translation>
    </message>
    <message>
        <source>空欄: システムの証明書で検証</source>
        <translation>empty: checked against the system&apos;s certificates</translation>
    </message>
    <message>
        <source>信頼するサーバー証明書の SHA-256 フィンガープリント (16 進 64 桁、コロン区切り可)。空欄ならシステムの証明書ストアとホスト名で検証します。</source>
        <translation>The SHA-256 fingerprint of the server certificate you trust (64 hex digits, colons allowed). When empty, the system&apos;s certificate store and the host name decide.</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a number; nothing was saved</source>
        <translation>The port &quot;%1&quot; is not a number; nothing was saved</translation>
    </message>
    <message>
        <source>The certificate fingerprint &quot;%1&quot; is not 64 hexadecimal digits (SHA-256); nothing was saved</source>
        <translation>The certificate fingerprint &quot;%1&quot; is not 64 hexadecimal digits (SHA-256); nothing was saved</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not between 1 and 65535; nothing was saved</source>
        <translation>The port &quot;%1&quot; is not between 1 and 65535; nothing was saved</translation>
    </message>
    <message>
        <source>プロトコル :</source>
        <translation>Protocol :</translation>
    </message>
    <message>
        <source>秘密鍵ファイル :</source>
        <translation>Private key file :</translation>
    </message>
    <message>
        <source>空欄: パスワードでログイン</source>
        <translation>empty: log in with the password</translation>
    </message>
    <message>
        <source>SFTP で使う秘密鍵のパス。パスワード欄はその鍵のパスフレーズになります。</source>
        <translation>The path of the private key for SFTP. The password field then holds the key&apos;s passphrase.</translation>
    </message>
    <message>
        <source>ホスト鍵 SHA256 :</source>
        <translation>Host key SHA256 :</translation>
    </message>
    <message>
        <source>空欄: ~/.ssh/known_hosts で検証</source>
        <translation>empty: checked against ~/.ssh/known_hosts</translation>
    </message>
    <message>
        <source>信頼する SSH ホスト鍵のフィンガープリント (ssh-keygen -lf の SHA256:...)。</source>
        <translation>The fingerprint of the SSH host key you trust (SHA256:... as ssh-keygen -lf prints it).</translation>
    </message>
    <message>
        <source>The host key fingerprint &quot;%1&quot; is not a SHA256 fingerprint as ssh-keygen -lf prints it (SHA256: and 43 characters); nothing was saved</source>
        <translation>The host key fingerprint &quot;%1&quot; is not a SHA256 fingerprint as ssh-keygen -lf prints it (SHA256: and 43 characters); nothing was saved</translation>
    </message>
    <message>
        <source>アドレス一覧の代わりに、ルーター (UPnP, NAT-PMP) が報告する公開アドレスを選びます。起動時と自動転送でも問い合わせます ([Address] SelectPublic)。</source>
        <translation>Choose the public address that the router (UPnP, NAT-PMP) reports instead of the address list; it is asked at start and by unattended runs too ([Address] SelectPublic).</translation>
    </message>
</context>
<context>
    <name>TPublishSession</name>
    <message>
        <source>%1; nothing was published</source>
        <translation>%1; nothing was published</translation>
    </message>
    <message>
        <source>it does not exist; nothing was published</source>
        <translation>it does not exist; nothing was published</translation>
    </message>
    <message>
        <source>公開アドレスを問い合わせ中..</source>
        <translation>Asking for the public address..</translation>
    </message>
    <message>
        <source>公開アドレスなし: %1</source>
        <translation>no public address: %1</translation>
    </message>
    <message>
        <source>: 公開しません (Address/RefuseUnreachable)</source>
        <translation>: not published (Address/RefuseUnreachable)</translation>
    </message>
    <message>
        <source>No address is selected for %I: choose one in the address list; nothing was published</source>
        <translation>No address is selected for %I: choose one in the address list; nothing was published</translation>
    </message>
    <message>
        <source>The page was published, but the run could not end cleanly</source>
        <translation>The page was published, but the run could not end cleanly</translation>
    </message>
    <message>
        <source>no public address: %1; nothing was published</source>
        <translation>no public address: %1; nothing was published</translation>
    </message>
    <message>
        <source>the address %1 that the watch found is no longer among the machine&apos;s addresses; nothing was published</source>
        <translation>the address %1 that the watch found is no longer among the machine&apos;s addresses; nothing was published</translation>
    </message>
    <message>
        <source>the lookup ended without an answer</source>
        <translation>the lookup ended without an answer</translation>
    </message>
</context>
<context>
    <name>TPublisher</name>
    <message>
        <source>%1; nothing was sent</source>
        <translation>%1; nothing was sent</translation>
    </message>
    <message>
        <source>ログイン中</source>
        <translation>Logging in</translation>
    </message>
    <message>
        <source>ディレクトリ移動中..</source>
        <translation>Changing directory..</translation>
    </message>
    <message>
        <source>アップロード中..</source>
        <translation>Uploading..</translation>
    </message>
    <message>
        <source>公開ページを確認中..</source>
        <translation>Checking the public page..</translation>
    </message>
    <message>
        <source>転送しました.</source>
        <translation>Published.</translation>
    </message>
    <message>
        <source>転送しました. (暗号化なし)</source>
        <translation>Published. (not encrypted)</translation>
    </message>
    <message>
        <source>名前変更中..</source>
        <translation>Renaming..</translation>
    </message>
    <message>
        <source>The page was uploaded as %1, but renaming it to %2 failed (%3); %4; nothing was published</source>
        <translation>The page was uploaded as %1, but renaming it to %2 failed (%3); %4; nothing was published</translation>
    </message>
    <message>
        <source>the temporary file %1 may be left on the server</source>
        <translation>the temporary file %1 may be left on the server</translation>
    </message>
    <message>
        <source>the temporary file was deleted</source>
        <translation>the temporary file was deleted</translation>
    </message>
    <message>
        <source>deleting the temporary file %1 failed too (%2)</source>
        <translation>deleting the temporary file %1 failed too (%2)</translation>
    </message>
    <message>
        <source>確認中..</source>
        <translation>Checking..</translation>
    </message>
    <message>
        <source>The page on the server differs from ip.html (%1 bytes published, more than that read back)</source>
        <translation>The page on the server differs from ip.html (%1 bytes published, more than that read back)</translation>
    </message>
    <message>
        <source>The page on the server differs from ip.html (%1 bytes published, the server reports another SHA-256: %2)</source>
        <translation>The page on the server differs from ip.html (%1 bytes published, the server reports another SHA-256: %2)</translation>
    </message>
    <message>
        <source>The page on the server could not be read back (%1)</source>
        <translation>The page on the server could not be read back (%1)</translation>
    </message>
    <message>
        <source>The page on the server differs from ip.html (%1 bytes published, %2 bytes read back)</source>
        <translation>The page on the server differs from ip.html (%1 bytes published, %2 bytes read back)</translation>
    </message>
    <message>
        <source>the server refused TLS (AUTH TLS), so the password and the page went in clear text (Encryption=IfOffered); set Encryption=Required once the server speaks TLS</source>
        <translation>the server refused TLS (AUTH TLS), so the password and the page went in clear text (Encryption=IfOffered); set Encryption=Required once the server speaks TLS</translation>
    </message>
</context>
<context>
    <name>TRemoteFolder</name>
    <message>
        <source>Publishing over SFTP cannot start: %1</source>
        <translation>Publishing over SFTP cannot start: %1</translation>
    </message>
</context>
<context>
    <name>TSecretServiceStore</name>
    <message>
        <source>no session bus</source>
        <translation>no session bus</translation>
    </message>
    <message>
        <source>lookup failed</source>
        <translation>lookup failed</translation>
    </message>
    <message>
        <source>the password could not be stored</source>
        <translation>the password could not be stored</translation>
    </message>
    <message>
        <source>the password could not be removed</source>
        <translation>the password could not be removed</translation>
    </message>
    <message>
        <source>the keyring is locked, and without a display nobody can be asked to unlock it</source>
        <translation>the keyring is locked, and without a display nobody can be asked to unlock it</translation>
    </message>
</context>
<context>
    <name>TSftpClient</name>
    <message>
        <source>The host key of %1 is %2, not the pinned %3; nothing was sent. If the server&apos;s key has changed, check the new one and pin it</source>
        <translation>The host key of %1 is %2, not the pinned %3; nothing was sent. If the server&apos;s key has changed, check the new one and pin it</translation>
    </message>
    <message>
        <source>The host key of %1 has CHANGED: it is now %2, which known_hosts does not hold for it; nothing was sent. Someone may be impersonating the server. If you know the key was changed, check the new one and pin it</source>
        <translation>The host key of %1 has CHANGED: it is now %2, which known_hosts does not hold for it; nothing was sent. Someone may be impersonating the server. If you know the key was changed, check the new one and pin it</translation>
    </message>
    <message>
        <source>The host key of %1 is unknown: %2; nothing was sent. Check it on the server (ssh-keygen -lf on its host key) and pin it, or add it to known_hosts</source>
        <translation>The host key of %1 is unknown: %2; nothing was sent. Check it on the server (ssh-keygen -lf on its host key) and pin it, or add it to known_hosts</translation>
    </message>
    <message>
        <source>The host key of %1 could not be checked against known_hosts (%2); nothing was sent</source>
        <translation>The host key of %1 could not be checked against known_hosts (%2); nothing was sent</translation>
    </message>
    <message>
        <source>end of file</source>
        <translation>end of file</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>the server&apos;s operation failed</source>
        <translation>the server&apos;s operation failed</translation>
    </message>
    <message>
        <source>bad message</source>
        <translation>bad message</translation>
    </message>
    <message>
        <source>operation not supported</source>
        <translation>operation not supported</translation>
    </message>
    <message>
        <source>file already exists</source>
        <translation>file already exists</translation>
    </message>
    <message>
        <source>no such path</source>
        <translation>no such path</translation>
    </message>
    <message>
        <source>SFTP status %1</source>
        <translation>SFTP status %1</translation>
    </message>
    <message>
        <source> and </source>
        <translation> and </translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1: the SFTP client is not logged in</source>
        <translation>%1: the SFTP client is not logged in</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1 failed</translation>
    </message>
    <message>
        <source>%1 failed: the connection to the server was lost</source>
        <translation>%1 failed: the connection to the server was lost</translation>
    </message>
    <message>
        <source>%1 failed: the connection to the server was lost (%2)</source>
        <translation>%1 failed: the connection to the server was lost (%2)</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>Connecting to %1</source>
        <translation>Connecting to %1</translation>
    </message>
    <message>
        <source>Connecting to %1 failed (%2)</source>
        <translation>Connecting to %1 failed (%2)</translation>
    </message>
    <message>
        <source>The SSH session could not be set up</source>
        <translation>The SSH session could not be set up</translation>
    </message>
    <message>
        <source>The SSH session could not be set up (%1)</source>
        <translation>The SSH session could not be set up (%1)</translation>
    </message>
    <message>
        <source>The SSH handshake with %1</source>
        <translation>The SSH handshake with %1</translation>
    </message>
    <message>
        <source>Waiting for the SSH handshake with %1</source>
        <translation>Waiting for the SSH handshake with %1</translation>
    </message>
    <message>
        <source>%1 failed (%2)</source>
        <translation>%1 failed (%2)</translation>
    </message>
    <message>
        <source>The server sent no host key</source>
        <translation>The server sent no host key</translation>
    </message>
    <message>
        <source>The server&apos;s host key could not be read</source>
        <translation>The server&apos;s host key could not be read</translation>
    </message>
    <message>
        <source>Authenticating by %1</source>
        <translation>Authenticating by %1</translation>
    </message>
    <message>
        <source>Authenticating by %1 failed (%2)</source>
        <translation>Authenticating by %1 failed (%2)</translation>
    </message>
    <message>
        <source>a key of the ssh-agent</source>
        <translation>a key of the ssh-agent</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read (a key with a passphrase needs it saved as the password)</source>
        <translation>The key file %1 cannot be read (a key with a passphrase needs it saved as the password)</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read (or the passphrase saved as the password is wrong)</source>
        <translation>The key file %1 cannot be read (or the passphrase saved as the password is wrong)</translation>
    </message>
    <message>
        <source>the key %1</source>
        <translation>the key %1</translation>
    </message>
    <message>
        <source>password</source>
        <translation>password</translation>
    </message>
    <message>
        <source>The server refused the log-in as %1 (no key and no password to offer)</source>
        <translation>The server refused the log-in as %1 (no key and no password to offer)</translation>
    </message>
    <message>
        <source>The server refused the log-in as %1 (tried %2)</source>
        <translation>The server refused the log-in as %1 (tried %2)</translation>
    </message>
    <message>
        <source>Starting SFTP</source>
        <translation>Starting SFTP</translation>
    </message>
    <message>
        <source>Asking for the home folder</source>
        <translation>Asking for the home folder</translation>
    </message>
    <message>
        <source>Changing the folder</source>
        <translation>Changing the folder</translation>
    </message>
    <message>
        <source>Changing to the folder %1</source>
        <translation>Changing to the folder %1</translation>
    </message>
    <message>
        <source>%1 failed: %2 is no folder</source>
        <translation>%1 failed: %2 is no folder</translation>
    </message>
    <message>
        <source>Storing a file</source>
        <translation>Storing a file</translation>
    </message>
    <message>
        <source>Storing %1</source>
        <translation>Storing %1</translation>
    </message>
    <message>
        <source>Renaming a file</source>
        <translation>Renaming a file</translation>
    </message>
    <message>
        <source>Renaming %1 to %2 failed: %3</source>
        <translation>Renaming %1 to %2 failed: %3</translation>
    </message>
    <message>
        <source>Renaming %1 to %2</source>
        <translation>Renaming %1 to %2</translation>
    </message>
    <message>
        <source>%1 failed: the server&apos;s reply is no SFTP status</source>
        <translation>%1 failed: the server&apos;s reply is no SFTP status</translation>
    </message>
    <message>
        <source>%1 failed: the server&apos;s reply is no SFTP status for it</source>
        <translation>%1 failed: the server&apos;s reply is no SFTP status for it</translation>
    </message>
    <message>
        <source>Asking for a file&apos;s size</source>
        <translation>Asking for a file&apos;s size</translation>
    </message>
    <message>
        <source>Asking for the size of %1</source>
        <translation>Asking for the size of %1</translation>
    </message>
    <message>
        <source>%1 failed: the server gives no size</source>
        <translation>%1 failed: the server gives no size</translation>
    </message>
    <message>
        <source>Reading a file</source>
        <translation>Reading a file</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>Reading %1</translation>
    </message>
    <message>
        <source>Deleting a file</source>
        <translation>Deleting a file</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>Deleting %1</translation>
    </message>
</context>
<context>
    <name>TTemplateDocument</name>
    <message>
        <source>%1: more than %2 bytes</source>
        <translation>%1: more than %2 bytes</translation>
    </message>
    <message>
        <source>(文字 &quot;%1&quot; は %2 で表せません)</source>
        <translation>(the character &quot;%1&quot; cannot be written in %2)</translation>
    </message>
</context>
<context>
    <name>TTlsSession</name>
    <message>
        <source>The server&apos;s certificate was not accepted (%1).</source>
        <translation>The server&apos;s certificate was not accepted (%1).</translation>
    </message>
    <message>
        <source>Expected the fingerprint %1, received %2. If the server&apos;s certificate has changed and you trust the new one, enter that fingerprint in the certificate field of the settings dialog, or set CertificateSha256=%2 under [FTP] in Orvane.INI.</source>
        <translation>Expected the fingerprint %1, received %2. If the server&apos;s certificate has changed and you trust the new one, enter that fingerprint in the certificate field of the settings dialog, or set CertificateSha256=%2 under [FTP] in Orvane.INI.</translation>
    </message>
    <message>
        <source>Its SHA-256 fingerprint is %1. If you trust this certificate, enter that fingerprint in the certificate field of the settings dialog, or set CertificateSha256=%1 under [FTP] in Orvane.INI.</source>
        <translation>Its SHA-256 fingerprint is %1. If you trust this certificate, enter that fingerprint in the certificate field of the settings dialog, or set CertificateSha256=%1 under [FTP] in Orvane.INI.</translation>
    </message>
    <message>
        <source>TLS could not be set up (%1)</source>
        <translation>TLS could not be set up (%1)</translation>
    </message>
    <message>
        <source>TLS cannot check the server: the certificate fingerprint &quot;%1&quot; is no SHA-256 fingerprint (64 hex digits)</source>
        <translation>TLS cannot check the server: the certificate fingerprint &quot;%1&quot; is no SHA-256 fingerprint (64 hex digits)</translation>
    </message>
    <message>
        <source>TLS cannot check the server: no host name and no certificate fingerprint</source>
        <translation>TLS cannot check the server: no host name and no certificate fingerprint</translation>
    </message>
    <message>
        <source>TLS could not read the trusted certificates (%1)</source>
        <translation>TLS could not read the trusted certificates (%1)</translation>
    </message>
    <message>
        <source>TLS could not read the trusted certificates in %2 (%1)</source>
        <translation>TLS could not read the trusted certificates in %2 (%1)</translation>
    </message>
    <message>
        <source>TLS could not be set up for the host %1 (%2)</source>
        <translation>TLS could not be set up for the host %1 (%2)</translation>
    </message>
    <message>
        <source>TLS %1 after a failure; the connection is unusable</source>
        <translation>TLS %1 after a failure; the connection is unusable</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>the server closed the connection</translation>
    </message>
    <message>
        <source>TLS %1 failed (%2)</source>
        <translation>TLS %1 failed (%2)</translation>
    </message>
    <message>
        <source>TLS handshake failed before; the connection is unusable</source>
        <translation>TLS handshake failed before; the connection is unusable</translation>
    </message>
    <message>
        <source>certificate fingerprint differs from the pinned one</source>
        <translation>certificate fingerprint differs from the pinned one</translation>
    </message>
    <message>
        <source>handshake</source>
        <translation>handshake</translation>
    </message>
    <message>
        <source>read</source>
        <translation>read</translation>
    </message>
    <message>
        <source>TLS write after the connection was closed</source>
        <translation>TLS write after the connection was closed</translation>
    </message>
    <message>
        <source>write</source>
        <translation>write</translation>
    </message>
</context>
<context>
    <name>TUserCredentialStore</name>
    <message>
        <source>パスワードを保存できません.</source>
        <translation>Cannot save the password.</translation>
    </message>
</context>
<context>
    <name>T_FTP</name>
    <message>
        <source>The server answered AUTH TLS with %1 instead of 234; the connection was closed</source>
        <translation>The server answered AUTH TLS with %1 instead of 234; the connection was closed</translation>
    </message>
    <message>
        <source>The server sent more after agreeing to AUTH TLS, before the TLS handshake; the connection was closed</source>
        <translation>The server sent more after agreeing to AUTH TLS, before the TLS handshake; the connection was closed</translation>
    </message>
    <message>
        <source>The server refused TLS (%1); encryption is required, so the log-in was not attempted and the connection was closed</source>
        <translation>The server refused TLS (%1); encryption is required, so the log-in was not attempted and the connection was closed</translation>
    </message>
    <message>
        <source>Not connected to the server</source>
        <translation>Not connected to the server</translation>
    </message>
    <message>
        <source>The server closed the connection (before its greeting)</source>
        <translation>The server closed the connection (before its greeting)</translation>
    </message>
    <message>
        <source>The server closed the connection (during its greeting)</source>
        <translation>The server closed the connection (during its greeting)</translation>
    </message>
    <message>
        <source>The server closed the connection (no reply to %1)</source>
        <translation>The server closed the connection (no reply to %1)</translation>
    </message>
    <message>
        <source>Connecting to %1 port %2</source>
        <translation>Connecting to %1 port %2</translation>
    </message>
    <message>
        <source>TLS handshake on the control connection</source>
        <translation>TLS handshake on the control connection</translation>
    </message>
    <message>
        <source>TLS handshake on the data connection</source>
        <translation>TLS handshake on the data connection</translation>
    </message>
    <message>
        <source>Sending the end of the data</source>
        <translation>Sending the end of the data</translation>
    </message>
    <message>
        <source>Waiting for the end of the data connection</source>
        <translation>Waiting for the end of the data connection</translation>
    </message>
    <message>
        <source>Sending %1</source>
        <translation>Sending %1</translation>
    </message>
    <message>
        <source>Waiting for the server&apos;s greeting</source>
        <translation>Waiting for the server&apos;s greeting</translation>
    </message>
    <message>
        <source>Waiting for the reply to %1</source>
        <translation>Waiting for the reply to %1</translation>
    </message>
    <message>
        <source>Opening the data connection</source>
        <translation>Opening the data connection</translation>
    </message>
    <message>
        <source>Waiting for the data connection</source>
        <translation>Waiting for the data connection</translation>
    </message>
    <message>
        <source>Waiting for data</source>
        <translation>Waiting for data</translation>
    </message>
    <message>
        <source>Sending data</source>
        <translation>Sending data</translation>
    </message>
    <message>
        <source>opening the data connection to %1 port %2 (%3)</source>
        <translation>opening the data connection to %1 port %2 (%3)</translation>
    </message>
    <message>
        <source>upload</source>
        <translation>upload</translation>
    </message>
    <message>
        <source>directory listing</source>
        <translation>directory listing</translation>
    </message>
    <message>
        <source>download</source>
        <translation>download</translation>
    </message>
    <message>
        <source>The %1 holds a line break (CR or LF); nothing was sent to the server</source>
        <translation>The %1 holds a line break (CR or LF); nothing was sent to the server</translation>
    </message>
    <message>
        <source>user name</source>
        <translation>user name</translation>
    </message>
    <message>
        <source>password</source>
        <translation>password</translation>
    </message>
    <message>
        <source>directory name</source>
        <translation>directory name</translation>
    </message>
    <message>
        <source>The server sent a reply line longer than %1 bytes; the connection was closed</source>
        <translation>The server sent a reply line longer than %1 bytes; the connection was closed</translation>
    </message>
    <message>
        <source>The reply to EPSV names no port: %1</source>
        <translation>The reply to EPSV names no port: %1</translation>
    </message>
    <message>
        <source>The listing is longer than %1 bytes (MaxListingBytes); the connection was closed</source>
        <translation>The listing is longer than %1 bytes (MaxListingBytes); the connection was closed</translation>
    </message>
    <message>
        <source>Not enough memory for the %1 (%2 bytes moved); the connection was closed</source>
        <translation>Not enough memory for the %1 (%2 bytes moved); the connection was closed</translation>
    </message>
    <message>
        <source>file name</source>
        <translation>file name</translation>
    </message>
    <message>
        <source>file mask</source>
        <translation>file mask</translation>
    </message>
    <message>
        <source>The %1 is empty; nothing was sent to the server</source>
        <translation>The %1 is empty; nothing was sent to the server</translation>
    </message>
    <message>
        <source>%1 refused: %2</source>
        <translation>%1 refused: %2</translation>
    </message>
    <message>
        <source>Unexpected reply to %1: %2</source>
        <translation>Unexpected reply to %1: %2</translation>
    </message>
    <message>
        <source>new file name</source>
        <translation>new file name</translation>
    </message>
    <message>
        <source>The download of %1 ended after %2 of the %3 bytes that SIZE announced, without TLS&apos;s close_notify: it was cut off</source>
        <translation>The download of %1 ended after %2 of the %3 bytes that SIZE announced, without TLS&apos;s close_notify: it was cut off</translation>
    </message>
</context>
<context>
    <name>T_TcpIp</name>
    <message>
        <source>connecting to %1 port %2</source>
        <translation>connecting to %1 port %2</translation>
    </message>
</context>
<context>
    <name>address_watch</name>
    <message>
        <source>could not start the unattended run: %1</source>
        <translation>could not start the unattended run: %1</translation>
    </message>
    <message>
        <source>the address is %1; publishing the open page</source>
        <translation>the address is %1; publishing the open page</translation>
    </message>
    <message>
        <source>the address is %1 (published: %2); publishing the open page</source>
        <translation>the address is %1 (published: %2); publishing the open page</translation>
    </message>
    <message>
        <source>published %1</source>
        <translation>published %1</translation>
    </message>
    <message>
        <source>the server refused the log-in; the watch stops, since retrying would only lock the account. Correct the user name or password (設定) and start the watch again.</source>
        <translation>the server refused the log-in; the watch stops, since retrying would only lock the account. Correct the user name or password (Settings) and start the watch again.</translation>
    </message>
    <message>
        <source>the publish failed (status %1); next try in %2 seconds</source>
        <translation>the publish failed (status %1); next try in %2 seconds</translation>
    </message>
    <message>
        <source>watching every %1 seconds, in %2</source>
        <translation>watching every %1 seconds, in %2</translation>
    </message>
    <message>
        <source>Next try in %1 seconds.</source>
        <translation>Next try in %1 seconds.</translation>
    </message>
    <message>
        <source>The open page is published again</source>
        <translation>The open page is published again</translation>
    </message>
    <message>
        <source>%1 is published, after 1 failed try.</source>
        <translation>%1 is published, after 1 failed try.</translation>
    </message>
    <message>
        <source>%1 is published, after %2 failed tries.</source>
        <translation>%1 is published, after %2 failed tries.</translation>
    </message>
    <message>
        <source>The watch has stopped: check the user name and password in 設定</source>
        <translation>The watch has stopped: check the user name and password in Settings</translation>
    </message>
    <message>
        <source>The server refused the log-in; start the watch again once they are corrected.</source>
        <translation>The server refused the log-in; start the watch again once they are corrected.</translation>
    </message>
    <message>
        <source>not configured yet; the watch stops. Open 設定 in the window, name the FTP server and start the watch again.</source>
        <translation>not configured yet; the watch stops. Open Settings in the window, name the FTP server and start the watch again.</translation>
    </message>
    <message>
        <source>The open page went out, but the run did not end cleanly</source>
        <translation>The open page went out, but the run did not end cleanly</translation>
    </message>
    <message>
        <source>The watch publishes again when the address changes.</source>
        <translation>The watch publishes again when the address changes.</translation>
    </message>
    <message>
        <source>the open page with %1 went out, but the server does not serve it as sent (status %2); the watch publishes again when the address changes</source>
        <translation>the open page with %1 went out, but the server does not serve it as sent (status %2); the watch publishes again when the address changes</translation>
    </message>
    <message>
        <source>the open page with %1 went out, but the run did not end cleanly (status %2); the watch publishes again when the address changes</source>
        <translation>the open page with %1 went out, but the run did not end cleanly (status %2); the watch publishes again when the address changes</translation>
    </message>
</context>
<context>
    <name>after_publish</name>
    <message>
        <source>the AfterPublish command has an open quote or a trailing backslash: %1</source>
        <translation>the AfterPublish command has an open quote or a trailing backslash: %1</translation>
    </message>
    <message>
        <source>%1 is named by a relative path, which depends on the folder Orvane was started in; name it by its absolute path. It was not run</source>
        <translation>%1 is named by a relative path, which depends on the folder Orvane was started in; name it by its absolute path. It was not run</translation>
    </message>
    <message>
        <source>%1 can be changed by others than its owner and root (%2, mode %3); it was not run</source>
        <translation>%1 can be changed by others than its owner and root (%2, mode %3); it was not run</translation>
    </message>
    <message>
        <source>%1 lies in a folder that others than its owner and root can change (%2, mode %3); it was not run</source>
        <translation>%1 lies in a folder that others than its owner and root can change (%2, mode %3); it was not run</translation>
    </message>
    <message>
        <source>the AfterPublish command (%1)</source>
        <translation>the AfterPublish command (%1)</translation>
    </message>
    <message>
        <source>%1 could not be started: %2</source>
        <translation>%1 could not be started: %2</translation>
    </message>
    <message>
        <source>%1 did not finish within %2 seconds and was stopped</source>
        <translation>%1 did not finish within %2 seconds and was stopped</translation>
    </message>
    <message>
        <source>%1 ended with status %2</source>
        <translation>%1 ended with status %2</translation>
    </message>
    <message>
        <source>%1 was ended by signal %2</source>
        <translation>%1 was ended by signal %2</translation>
    </message>
    <message>
        <source>%1 could not be waited for</source>
        <translation>%1 could not be waited for</translation>
    </message>
</context>
<context>
    <name>command_line</name>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos; (did you mean &apos;watch&apos;?)</source>
        <translation>unknown command &apos;%1&apos; (did you mean &apos;watch&apos;?)</translation>
    </message>
    <message>
        <source>Usage: orvane            open the window
       orvane o | c     publish the open or the close page and exit
       orvane watch     publish the open page whenever the address changes
       orvane --set-password
                        store the FTP password read from standard input
       orvane --help | --version
</source>
        <translation>Usage: orvane            open the window
       orvane o | c     publish the open or the close page and exit
       orvane watch     publish the open page whenever the address changes
       orvane --set-password
                        store the FTP password read from standard input
       orvane --help | --version
</translation>
    </message>
    <message>
        <source>
Orvane fills the chosen Internet address, the date, the time and a free text
into an HTML template, writes ip.html and uploads it over FTP, FTPS or SFTP.

Arguments:
  An argument that starts with &quot;-&quot; is an option: one of those below, or a
  page option, &quot;-&quot; followed by o, c or open in any letter case (-o, -C,
  -open), which counts as the word after the dash. Any other option is a
  usage error (status 2, this usage on stderr).
  The first word chooses what to do: &quot;watch&quot; starts the address watch; a
  word that starts like it (&quot;watchx&quot;, &quot;WATCH&quot;) is a usage error; any other
  word that contains O (o, /o, open) publishes the open page, else one that
  contains C (c, /c, C) the close page (&quot;close&quot; contains an O: it publishes
  the open page); a word with neither opens the window. Later words are
  ignored.

Address watch (orvane watch, the systemd user unit orvane-watch.service):
  Every [Watch] IntervalMinutes (default 5) it takes the address the window
  would choose and, when it differs from the address last published, runs
  orvane o. Failures are tried again after 30 seconds, doubling up to the
  interval; a page that went out with status 3 or 4 counts as published and
  is tried again only when the address changes; a log-in that the server
  refuses (530) stops it with status 77.
  The record of the last publish is LastPublish.txt in the application
  directory.

After every unattended run, [Unattended] AfterPublish in Orvane.INI names a
command to run (no shell: words split at blanks, quotes &apos;...&apos; and &quot;...&quot;),
with ORVANE_RESULT (published | failed; failed for status 4 too),
ORVANE_ADDRESS, ORVANE_PAGE (open | close) and ORVANE_MESSAGE in its
environment. A failed run without a display also sends a desktop
notification when a session bus answers; orvane watch sends one per outage,
replaced at every try and by &quot;published again&quot; when it ends.

Options:
  -h, --help      print this help and exit
  -V, --version   print the version and exit
  --set-password  read the FTP password from standard input (up to the first
                  line break, at most 4096 bytes) and store it as the dialog&apos;s
                  OK does: in the keyring when it answers, and always in the
                  encrypted copy

Exit status of an unattended run:
  0    the page was published (or the remote file name is empty); without a
       display, one line on stderr says which page, address and server
  1    the run failed; the reason is on stderr (with a display: in the error
       box, and the window stays open)
  2    a usage error (the reason and the usage on stderr), or no display
       and the arguments ask for no unattended run
  3    the page was published, but what followed failed (the log-out, the
       template&apos;s save, a PublicUrl check that cannot run); the reason is
       on stderr
  4    the page went out, but the server does not serve what was sent (the
       read-back over FTP or the fetch from the public address differs)
  77   the server refused the log-in (530); orvane watch stops with it too
  78   not configured yet: no Orvane.INI, or its host is still the placeholder
       ftp.example.com; nothing was published or looked up (open 設定 in the
       window first); orvane watch stops with it too
  124  no display, and the run did not finish within its deadline
       ([Unattended] DeadlineSeconds in Orvane.INI, default 120)

Environment:
  ORVANE_DIR       the application directory: Orvane.INI, open.html,
                   close.html, ip.html and LastPublish.txt (default: for an
                   installed program $XDG_DATA_HOME/orvane, that is
                   ~/.local/share/orvane; for a copy run from its build or
                   unpacked folder, the executable&apos;s folder)
  DISPLAY, WAYLAND_DISPLAY
                   without either, only unattended runs start, without any
                   window, with errors on stderr
  DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR
                   the session bus of the desktop keyring that holds the FTP
                   password; without one, or when the keyring is locked and
                   there is no display to ask for its unlocking, the password
                   comes from its encrypted copy in $XDG_CONFIG_HOME/orvane/
  XDG_CONFIG_HOME  default ~/.config
  ORVANE_DEBUG=1   let Qt&apos;s and GLib&apos;s own diagnostics through to stderr
  LANGUAGE, LC_ALL, LC_MESSAGES, LANG
                   the run&apos;s language (Japanese or English); [UI] Language=ja|en
                   in Orvane.INI comes first, except for this help

See orvane(1).
</source>
        <translation>
Orvane fills the chosen Internet address, the date, the time and a free text
into an HTML template, writes ip.html and uploads it over FTP, FTPS or SFTP.

Arguments:
  An argument that starts with &quot;-&quot; is an option: one of those below, or a
  page option, &quot;-&quot; followed by o, c or open in any letter case (-o, -C,
  -open), which counts as the word after the dash. Any other option is a
  usage error (status 2, this usage on stderr).
  The first word chooses what to do: &quot;watch&quot; starts the address watch; a
  word that starts like it (&quot;watchx&quot;, &quot;WATCH&quot;) is a usage error; any other
  word that contains O (o, /o, open) publishes the open page, else one that
  contains C (c, /c, C) the close page (&quot;close&quot; contains an O: it publishes
  the open page); a word with neither opens the window. Later words are
  ignored.

Address watch (orvane watch, the systemd user unit orvane-watch.service):
  Every [Watch] IntervalMinutes (default 5) it takes the address the window
  would choose and, when it differs from the address last published, runs
  orvane o. Failures are tried again after 30 seconds, doubling up to the
  interval; a page that went out with status 3 or 4 counts as published and
  is tried again only when the address changes; a log-in that the server
  refuses (530) stops it with status 77.
  The record of the last publish is LastPublish.txt in the application
  directory.

After every unattended run, [Unattended] AfterPublish in Orvane.INI names a
command to run (no shell: words split at blanks, quotes &apos;...&apos; and &quot;...&quot;),
with ORVANE_RESULT (published | failed; failed for status 4 too),
ORVANE_ADDRESS, ORVANE_PAGE (open | close) and ORVANE_MESSAGE in its
environment. A failed run without a display also sends a desktop
notification when a session bus answers; orvane watch sends one per outage,
replaced at every try and by &quot;published again&quot; when it ends.

Options:
  -h, --help      print this help and exit
  -V, --version   print the version and exit
  --set-password  read the FTP password from standard input (up to the first
                  line break, at most 4096 bytes) and store it as the dialog&apos;s
                  OK does: in the keyring when it answers, and always in the
                  encrypted copy

Exit status of an unattended run:
  0    the page was published (or the remote file name is empty); without a
       display, one line on stderr says which page, address and server
  1    the run failed; the reason is on stderr (with a display: in the error
       box, and the window stays open)
  2    a usage error (the reason and the usage on stderr), or no display
       and the arguments ask for no unattended run
  3    the page was published, but what followed failed (the log-out, the
       template&apos;s save, a PublicUrl check that cannot run); the reason is
       on stderr
  4    the page went out, but the server does not serve what was sent (the
       read-back over FTP or the fetch from the public address differs)
  77   the server refused the log-in (530); orvane watch stops with it too
  78   not configured yet: no Orvane.INI, or its host is still the placeholder
       ftp.example.com; nothing was published or looked up (open Settings in
       the window first); orvane watch stops with it too
  124  no display, and the run did not finish within its deadline
       ([Unattended] DeadlineSeconds in Orvane.INI, default 120)

Environment:
  ORVANE_DIR       the application directory: Orvane.INI, open.html,
                   close.html, ip.html and LastPublish.txt (default: for an
                   installed program $XDG_DATA_HOME/orvane, that is
                   ~/.local/share/orvane; for a copy run from its build or
                   unpacked folder, the executable&apos;s folder)
  DISPLAY, WAYLAND_DISPLAY
                   without either, only unattended runs start, without any
                   window, with errors on stderr
  DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR
                   the session bus of the desktop keyring that holds the FTP
                   password; without one, or when the keyring is locked and
                   there is no display to ask for its unlocking, the password
                   comes from its encrypted copy in $XDG_CONFIG_HOME/orvane/
  XDG_CONFIG_HOME  default ~/.config
  ORVANE_DEBUG=1   let Qt&apos;s and GLib&apos;s own diagnostics through to stderr
  LANGUAGE, LC_ALL, LC_MESSAGES, LANG
                   the run&apos;s language (Japanese or English); [UI] Language=ja|en
                   in Orvane.INI comes first, except for this help

See orvane(1).
</translation>
    </message>
</context>
<context>
    <name>desktop_notification</name>
    <message>
        <source>No desktop notification: %1</source>
        <translation>No desktop notification: %1</translation>
    </message>
    <message>
        <source>The open page went out, but the server does not serve it as sent</source>
        <translation>The open page went out, but the server does not serve it as sent</translation>
    </message>
    <message>
        <source>The close page went out, but the server does not serve it as sent</source>
        <translation>The close page went out, but the server does not serve it as sent</translation>
    </message>
    <message>
        <source>The open page was not published</source>
        <translation>The open page was not published</translation>
    </message>
    <message>
        <source>The close page was not published</source>
        <translation>The close page was not published</translation>
    </message>
</context>
<context>
    <name>headless</name>
    <message>
        <source>the unattended run did not finish within %1 seconds (Unattended/DeadlineSeconds in Orvane.INI); giving up.</source>
        <translation>the unattended run did not finish within %1 seconds (Unattended/DeadlineSeconds in Orvane.INI); giving up.</translation>
    </message>
    <message>
        <source>no display (DISPLAY and WAYLAND_DISPLAY are unset). Without one, only unattended runs work: orvane o (open page) or orvane c (close page); orvane --help tells more.</source>
        <translation>no display (DISPLAY and WAYLAND_DISPLAY are unset). Without one, only unattended runs work: orvane o (open page) or orvane c (close page); orvane --help tells more.</translation>
    </message>
    <message>
        <source>nothing was sent (the remote file name is empty)</source>
        <translation>nothing was sent (the remote file name is empty)</translation>
    </message>
    <message>
        <source>published the open page to %2</source>
        <translation>published the open page to %2</translation>
    </message>
    <message>
        <source>published the close page to %2</source>
        <translation>published the close page to %2</translation>
    </message>
    <message>
        <source>published the open page (%1) to %2</source>
        <translation>published the open page (%1) to %2</translation>
    </message>
    <message>
        <source>published the close page (%1) to %2</source>
        <translation>published the close page (%1) to %2</translation>
    </message>
</context>
<context>
    <name>set_password</name>
    <message>
        <source>FTP password: </source>
        <translation>FTP password: </translation>
    </message>
    <message>
        <source>no password on standard input; nothing was stored.</source>
        <translation>no password on standard input; nothing was stored.</translation>
    </message>
    <message>
        <source>the FTP password for %1 is stored.</source>
        <translation>the FTP password for %1 is stored.</translation>
    </message>
    <message>
        <source>the password on standard input is longer than %1 bytes; nothing was stored.</source>
        <translation>the password on standard input is longer than %1 bytes; nothing was stored.</translation>
    </message>
</context>
<context>
    <name>window_launch</name>
    <message>
        <source>the window program %1 cannot be started: %2</source>
        <translation>the window program %1 cannot be started: %2</translation>
    </message>
</context>
</TS>
