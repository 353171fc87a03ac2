<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="ja">
<context>
    <name>AddressDiscovery</name>
    <message>
        <source>STUN: cannot reach %1 over IPv4</source>
        <translation>STUN: %1 に IPv4 で届きません</translation>
    </message>
    <message>
        <source>STUN: cannot send to %1</source>
        <translation>STUN: %1 へ送れません</translation>
    </message>
    <message>
        <source>STUN: no answer from %1</source>
        <translation>STUN: %1 から返答がありません</translation>
    </message>
    <message>
        <source>HTTP: not an http:// URL: %1</source>
        <translation>HTTP: http:// の URL ではありません: %1</translation>
    </message>
    <message>
        <source>HTTP: %1 answered with status %2</source>
        <translation>HTTP: %1 がステータス %2 で答えました</translation>
    </message>
    <message>
        <source>HTTP: the answer of %1 is no address</source>
        <translation>HTTP: %1 の返答はアドレスではありません</translation>
    </message>
    <message>
        <source>cannot connect to %1 over IPv4</source>
        <translation>%1 に IPv4 で接続できません</translation>
    </message>
    <message>
        <source>cannot send the request to %1</source>
        <translation>%1 へ要求を送れません</translation>
    </message>
    <message>
        <source>no complete answer from %1 in time</source>
        <translation>%1 から時間内に完全な返答がありません</translation>
    </message>
    <message>
        <source>the answer of %1 is larger than %2 KiB</source>
        <translation>%1 の返答が %2 KiB を超えています</translation>
    </message>
    <message>
        <source>the answer of %1 is no HTTP response</source>
        <translation>%1 の返答は HTTP の応答ではありません</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway&apos;s reply is no public-address reply</source>
        <translation>NAT-PMP: ゲートウェイの返答は公開アドレスの返答ではありません</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway refused the request (result code %1)</source>
        <translation>NAT-PMP: ゲートウェイが要求を拒否しました (結果コード %1)</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway&apos;s reply is cut short (%1 bytes)</source>
        <translation>NAT-PMP: ゲートウェイの返答が途中で切れています (%1 バイト)</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ミリ秒</translation>
    </message>
    <message>
        <source>%1: no answer within %2</source>
        <translation>%1: %2 以内に返答がありません</translation>
    </message>
    <message>
        <source>nothing to ask</source>
        <translation>問い合わせ先がありません</translation>
    </message>
    <message>
        <source>a loopback address</source>
        <translation>ループバックアドレス</translation>
    </message>
    <message>
        <source>a link-local address</source>
        <translation>リンクローカルアドレス</translation>
    </message>
    <message>
        <source>no IPv4 address</source>
        <translation>IPv4 アドレスではありません</translation>
    </message>
    <message>
        <source>a special-purpose address</source>
        <translation>特別な用途のアドレス</translation>
    </message>
    <message>
        <source>%1: the answer %2 is no IPv4 address</source>
        <translation>%1: 返答 %2 は IPv4 アドレスではありません</translation>
    </message>
    <message>
        <source>%1: the answer given is no IPv4 address</source>
        <translation>%1: 返答は IPv4 アドレスではありません</translation>
    </message>
    <message>
        <source>%1: the answer %2 is %3, no public address</source>
        <translation>%1: 返答 %2 は%3で、公開アドレスではありません</translation>
    </message>
    <message>
        <source>UPnP: the router answered %1 with status %2</source>
        <translation>UPnP: ルーターが %1 にステータス %2 で答えました</translation>
    </message>
    <message>
        <source>UPnP: not an http:// description URL: %1</source>
        <translation>UPnP: 機器説明の URL が http:// ではありません: %1</translation>
    </message>
    <message>
        <source>UPnP: the router&apos;s description names no WANIPConnection or WANPPPConnection service</source>
        <translation>UPnP: ルーターの機器説明に WANIPConnection も WANPPPConnection のサービスもありません</translation>
    </message>
    <message>
        <source>UPnP: the router&apos;s control URL is not on %1</source>
        <translation>UPnP: ルーターの制御 URL が %1 上にありません</translation>
    </message>
    <message>
        <source>UPnP: the router has no external IPv4 address</source>
        <translation>UPnP: ルーターに外側の IPv4 アドレスがありません</translation>
    </message>
    <message>
        <source>UPnP: no socket for the discovery</source>
        <translation>UPnP: 探索用のソケットを作れません</translation>
    </message>
    <message>
        <source>UPnP: the discovery could not be sent</source>
        <translation>UPnP: 探索を送れませんでした</translation>
    </message>
    <message>
        <source>UPnP: no router answered the discovery</source>
        <translation>UPnP: 探索に答えたルーターはありません</translation>
    </message>
    <message>
        <source>UPnP: no router answered the discovery; a gateway at %1 named a description elsewhere or is not on a local network</source>
        <translation>UPnP: 探索に答えたルーターはありません。%1 のゲートウェイは別の場所の機器説明を示したか、ローカルネットワーク上にありません</translation>
    </message>
    <message>
        <source>NAT-PMP: no default gateway</source>
        <translation>NAT-PMP: デフォルトゲートウェイがありません</translation>
    </message>
    <message>
        <source>NAT-PMP: the gateway does not speak NAT-PMP</source>
        <translation>NAT-PMP: ゲートウェイは NAT-PMP に対応していません</translation>
    </message>
    <message>
        <source>NAT-PMP: no answer from the gateway</source>
        <translation>NAT-PMP: ゲートウェイから返答がありません</translation>
    </message>
</context>
<context>
    <name>AddressLabels</name>
    <message>
        <source>アドレスではありません</source>
        <translation>アドレスではありません</translation>
    </message>
    <message>
        <source>グローバル IPv4 アドレス</source>
        <translation>グローバル IPv4 アドレス</translation>
    </message>
    <message>
        <source>プライベート アドレス (RFC 1918)</source>
        <translation>プライベート アドレス (RFC 1918)</translation>
    </message>
    <message>
        <source>共有アドレス (CGNAT, 100.64.0.0/10)</source>
        <translation>共有アドレス (CGNAT, 100.64.0.0/10)</translation>
    </message>
    <message>
        <source>ループバック アドレス</source>
        <translation>ループバック アドレス</translation>
    </message>
    <message>
        <source>リンクローカル アドレス</source>
        <translation>リンクローカル アドレス</translation>
    </message>
    <message>
        <source>IPv6 グローバル アドレス</source>
        <translation>IPv6 グローバル アドレス</translation>
    </message>
    <message>
        <source>IPv6 ユニークローカル アドレス</source>
        <translation>IPv6 ユニークローカル アドレス</translation>
    </message>
    <message>
        <source>特殊用途のアドレス</source>
        <translation>特殊用途のアドレス</translation>
    </message>
    <message>
        <source>ルーターの公開アドレス (%1)</source>
        <translation>ルーターの公開アドレス (%1)</translation>
    </message>
    <message>
        <source>%1 で調べた公開アドレス</source>
        <translation>%1 で調べた公開アドレス</translation>
    </message>
    <message>
        <source>警告: %1 には外部から届きません (%2)</source>
        <translation>警告: %1 には外部から届きません (%2)</translation>
    </message>
    <message>
        <source>DS-Lite のアドレス (192.0.0.0/24)</source>
        <translation>DS-Lite のアドレス (192.0.0.0/24)</translation>
    </message>
    <message>
        <source>ベンチマーク用アドレス (198.18.0.0/15)</source>
        <translation>ベンチマーク用アドレス (198.18.0.0/15)</translation>
    </message>
    <message>
        <source>公開アドレスが食い違います (%1): %2 (%3) を使います</source>
        <translation>公開アドレスが食い違います (%1): %2 (%3) を使います</translation>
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
</translation>
    </message>
</context>
<context>
    <name>EProtocolError</name>
    <message>
        <source>No reply from the server (it closed the connection, or its reply had no code)</source>
        <translation>サーバーから応答がありません (接続を閉じたか、応答にコードがありません)</translation>
    </message>
    <message>
        <source>The server replied %1 without a text</source>
        <translation>サーバーが %1 をテキストなしで返しました</translation>
    </message>
</context>
<context>
    <name>ESocketError</name>
    <message>
        <source>Connection refused</source>
        <translation>接続を拒否されました</translation>
    </message>
    <message>
        <source>Connection timed out</source>
        <translation>接続がタイムアウトしました</translation>
    </message>
    <message>
        <source>No route to host</source>
        <translation>ホストへの経路がありません</translation>
    </message>
    <message>
        <source>Network is unreachable</source>
        <translation>ネットワークに到達できません</translation>
    </message>
    <message>
        <source>Connection reset by peer</source>
        <translation>相手が接続をリセットしました</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>許可がありません</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>開いているファイルが多すぎます</translation>
    </message>
    <message>
        <source>Cannot assign requested address</source>
        <translation>要求したアドレスを割り当てられません</translation>
    </message>
    <message>
        <source>socket error %1</source>
        <translation>ソケットのエラー %1</translation>
    </message>
</context>
<context>
    <name>ETimeoutError</name>
    <message>
        <source>%1 timed out after %2 s</source>
        <translation>%1: %2 秒でタイムアウトしました</translation>
    </message>
</context>
<context>
    <name>Exception</name>
    <message>
        <source>ﾌｧｲﾙ %s は開けません</source>
        <translation>ﾌｧｲﾙ %s は開けません</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ %s を作成できません</source>
        <translation>ﾌｧｲﾙ %s を作成できません</translation>
    </message>
    <message>
        <source>文字列の大きさが ﾒﾓ の制限を越えました</source>
        <translation>文字列の大きさが ﾒﾓ の制限を越えました</translation>
    </message>
</context>
<context>
    <name>FileIo</name>
    <message>
        <source>%1 is a symbolic link to a file owned by %2; %3</source>
        <translation>%1 は %2 が所有するファイルへのシンボリックリンクです。%3</translation>
    </message>
    <message>
        <source>%1 is a symbolic link to nothing that exists; %2</source>
        <translation>%1 は存在しないものへのシンボリックリンクです。%2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link to a file out of this run&apos;s reach (%2); %3</source>
        <translation>%1 はこの実行から届かないファイルへのシンボリックリンクです (%2)。%3</translation>
    </message>
    <message>
        <source>nothing was read</source>
        <translation>何も読んでいません</translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation>何も書いていません</translation>
    </message>
    <message>
        <source>too large</source>
        <translation>大きすぎます</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>a folder is in its place</source>
        <translation>その場所にフォルダがあります</translation>
    </message>
</context>
<context>
    <name>HelperModule</name>
    <message>
        <source>%1 cannot be loaded</source>
        <translation>%1 を読み込めません</translation>
    </message>
    <message>
        <source>%1 lacks %2</source>
        <translation>%1 に %2 がありません</translation>
    </message>
</context>
<context>
    <name>InstanceLock</name>
    <message>
        <source>Orvane は既にこのフォルダで開いています (%1)。開いているウィンドウを使ってください</source>
        <translation>Orvane は既にこのフォルダで開いています (%1)。開いているウィンドウを使ってください</translation>
    </message>
    <message>
        <source>Another Orvane publish from %1 did not end within %2 s; nothing was published</source>
        <translation>%1 からの別の Orvane の転送が %2 秒以内に終わりませんでした。何も公開していません</translation>
    </message>
    <message>
        <source>Another Orvane publish from %1 is under way; nothing was published</source>
        <translation>%1 からの別の Orvane の転送が進行中です。何も公開していません</translation>
    </message>
</context>
<context>
    <name>PageFetch</name>
    <message>
        <source>The page at %1 did not arrive within %2 s</source>
        <translation>%1 のページが %2 秒以内に届きませんでした</translation>
    </message>
    <message>
        <source>The page at %1 could not be fetched (%2)</source>
        <translation>%1 のページを取得できません (%2)</translation>
    </message>
    <message>
        <source>The page at %1 is larger than %2 bytes; its fetch was stopped there</source>
        <translation>%1 のページが %2 バイトより大きいため、取得をそこで止めました</translation>
    </message>
</context>
<context>
    <name>PublicPageCheck</name>
    <message>
        <source>The public page check cannot run: %1</source>
        <translation>公開ページの確認ができません: %1</translation>
    </message>
    <message>
        <source>The page at %1 does not show the published address %2 (%3 bytes served)</source>
        <translation>%1 のページに転送したアドレス %2 がありません (%3 バイト受信)</translation>
    </message>
    <message>
        <source>The page at %1 is not the page that was published (%2 bytes published, %3 bytes served)</source>
        <translation>%1 のページは転送したページと違います (転送 %2 バイト、受信 %3 バイト)</translation>
    </message>
    <message>
        <source>The public address %1 is no http:// or https:// address</source>
        <translation>公開アドレス %1 は http:// でも https:// でもありません</translation>
    </message>
</context>
<context>
    <name>PublishRecord</name>
    <message>
        <source>前回の転送: </source>
        <translation>前回の転送: </translation>
    </message>
    <message>
        <source>接続開始</source>
        <translation>接続開始</translation>
    </message>
    <message>
        <source>接続終了</source>
        <translation>接続終了</translation>
    </message>
    <message>
        <source>転送しましたが確認に失敗: </source>
        <translation>転送しましたが確認に失敗: </translation>
    </message>
    <message>
        <source>転送しました.</source>
        <translation>転送しました.</translation>
    </message>
    <message>
        <source>失敗: </source>
        <translation>失敗: </translation>
    </message>
</context>
<context>
    <name>PublishingSetup</name>
    <message>
        <source>まだ設定されていません (%1)。先に「設定」を開いて、転送先の FTP サーバーを入力してください</source>
        <translation>まだ設定されていません (%1)。先に「設定」を開いて、転送先の FTP サーバーを入力してください</translation>
    </message>
    <message>
        <source>%1 がありません</source>
        <translation>%1 がありません</translation>
    </message>
    <message>
        <source>ホストが空です</source>
        <translation>ホストが空です</translation>
    </message>
    <message>
        <source>ホスト %1 は仮の値です</source>
        <translation>ホスト %1 は仮の値です</translation>
    </message>
</context>
<context>
    <name>RunAsFolderOwner</name>
    <message>
        <source>a run as root could not take the identity of the application folder&apos;s owner (%1: %2); nothing was done</source>
        <translation>root としての実行は、アプリケーションフォルダの所有者になれませんでした (%1: %2)。何もしていません</translation>
    </message>
    <message>
        <source>the application folder belongs to uid %1, which has no user account; a run as root does not work in it</source>
        <translation>アプリケーションフォルダは uid %1 のものですが、そのユーザーアカウントがありません。root としての実行はこのフォルダでは動きません</translation>
    </message>
    <message>
        <source>the identity did not change</source>
        <translation>ユーザーが変わりませんでした</translation>
    </message>
    <message>
        <source>root could be regained</source>
        <translation>root に戻れてしまいます</translation>
    </message>
</context>
<context>
    <name>TEncryptedFileStore</name>
    <message>
        <source>libsodium could not be initialised</source>
        <translation>libsodium を初期化できません</translation>
    </message>
    <message>
        <source>パスワードのフォルダを作成できません</source>
        <translation>パスワードのフォルダを作成できません</translation>
    </message>
    <message>
        <source>パスワードのフォルダを使えません</source>
        <translation>パスワードのフォルダを使えません</translation>
    </message>
    <message>
        <source>パスワードのファイルを作成できません</source>
        <translation>パスワードのファイルを作成できません</translation>
    </message>
    <message>
        <source>パスワードのファイルに書き込めません</source>
        <translation>パスワードのファイルに書き込めません</translation>
    </message>
    <message>
        <source>鍵のファイルを開けません</source>
        <translation>鍵のファイルを開けません</translation>
    </message>
    <message>
        <source>鍵のファイルが壊れています</source>
        <translation>鍵のファイルが壊れています</translation>
    </message>
    <message>
        <source>パスワードのファイルを開けません</source>
        <translation>パスワードのファイルを開けません</translation>
    </message>
    <message>
        <source>パスワードのファイルが壊れています</source>
        <translation>パスワードのファイルが壊れています</translation>
    </message>
    <message>
        <source>パスワードの鍵がありません</source>
        <translation>パスワードの鍵がありません</translation>
    </message>
    <message>
        <source>パスワードを復号できません (鍵が違うか、ファイルが壊れています)</source>
        <translation>パスワードを復号できません (鍵が違うか、ファイルが壊れています)</translation>
    </message>
    <message>
        <source>パスワードのファイルは別の設定ファイルのものです</source>
        <translation>パスワードのファイルは別の設定ファイルのものです</translation>
    </message>
    <message>
        <source>パスワードのファイルを削除できません</source>
        <translation>パスワードのファイルを削除できません</translation>
    </message>
</context>
<context>
    <name>TIniFile</name>
    <message>
        <source>%s に書き込めません</source>
        <translation>%s に書き込めません</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>ブラウザで確認</source>
        <translation>ブラウザで確認</translation>
    </message>
    <message>
        <source>設定</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>転送</source>
        <translation>転送</translation>
    </message>
    <message>
        <source>接続開始</source>
        <translation>接続開始</translation>
    </message>
    <message>
        <source>接続終了</source>
        <translation>接続終了</translation>
    </message>
    <message>
        <source>☆組み込み文字列
%I   .....自分のIPアドレス
%D   .....日付
%T   .....時間</source>
        <translation>☆組み込み文字列
%I   .....自分のIPアドレス
%D   .....日付
%T   .....時間</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>アドレスの一覧を更新し、公開アドレスを問い合わせます</source>
        <translation>アドレスの一覧を更新し、公開アドレスを問い合わせます</translation>
    </message>
    <message>
        <source>上書き</source>
        <translation>上書き</translation>
    </message>
    <message>
        <source>%1 をブラウザで開けません (xdg-open が見つからないか、既定のブラウザが設定されていません)</source>
        <translation>%1 をブラウザで開けません (xdg-open が見つからないか、既定のブラウザが設定されていません)</translation>
    </message>
</context>
<context>
    <name>TORVSettingDialog</name>
    <message>
        <source>必須 (Required)</source>
        <translation>必須 (Required)</translation>
    </message>
    <message>
        <source>可能なら (IfOffered)</source>
        <translation>可能なら (IfOffered)</translation>
    </message>
    <message>
        <source>なし (None)</source>
        <translation>なし (None)</translation>
    </message>
    <message>
        <source>接続先設定</source>
        <translation>接続先設定</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>ｷｬﾝｾﾙ</translation>
    </message>
    <message>
        <source>転送後のファイル名 :</source>
        <translation>転送後のファイル名 :</translation>
    </message>
    <message>
        <source>転送先のパス :</source>
        <translation>転送先のパス :</translation>
    </message>
    <message>
        <source>パスワード :</source>
        <translation>パスワード :</translation>
    </message>
    <message>
        <source>ユーザー :</source>
        <translation>ユーザー :</translation>
    </message>
    <message>
        <source>ポート :</source>
        <translation>ポート :</translation>
    </message>
    <message>
        <source>ホスト :</source>
        <translation>ホスト :</translation>
    </message>
    <message>
        <source>暗号化 :</source>
        <translation>暗号化 :</translation>
    </message>
    <message>
        <source>証明書 SHA-256 :</source>
        <translation>証明書 SHA-256 :</translation>
    </message>
    <message>
        <source>空欄: システムの証明書で検証</source>
        <translation>空欄: システムの証明書で検証</translation>
    </message>
    <message>
        <source>信頼するサーバー証明書の SHA-256 フィンガープリント (16 進 64 桁、コロン区切り可)。空欄ならシステムの証明書ストアとホスト名で検証します。</source>
        <translation>信頼するサーバー証明書の SHA-256 フィンガープリント (16 進 64 桁、コロン区切り可)。空欄ならシステムの証明書ストアとホスト名で検証します。</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a number; nothing was saved</source>
        <translation>ポート &quot;%1&quot; は数値ではありません。何も保存していません</translation>
    </message>
    <message>
        <source>The certificate fingerprint &quot;%1&quot; is not 64 hexadecimal digits (SHA-256); nothing was saved</source>
        <translation>証明書のフィンガープリント &quot;%1&quot; は 16 進 64 桁 (SHA-256) ではありません。何も保存していません</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not between 1 and 65535; nothing was saved</source>
        <translation>ポート &quot;%1&quot; は 1 から 65535 の間にありません。何も保存していません</translation>
    </message>
    <message>
        <source>プロトコル :</source>
        <translation>プロトコル :</translation>
    </message>
    <message>
        <source>秘密鍵ファイル :</source>
        <translation>秘密鍵ファイル :</translation>
    </message>
    <message>
        <source>空欄: パスワードでログイン</source>
        <translation>空欄: パスワードでログイン</translation>
    </message>
    <message>
        <source>SFTP で使う秘密鍵のパス。パスワード欄はその鍵のパスフレーズになります。</source>
        <translation>SFTP で使う秘密鍵のパス。パスワード欄はその鍵のパスフレーズになります。</translation>
    </message>
    <message>
        <source>ホスト鍵 SHA256 :</source>
        <translation>ホスト鍵 SHA256 :</translation>
    </message>
    <message>
        <source>空欄: ~/.ssh/known_hosts で検証</source>
        <translation>空欄: ~/.ssh/known_hosts で検証</translation>
    </message>
    <message>
        <source>信頼する SSH ホスト鍵のフィンガープリント (ssh-keygen -lf の SHA256:...)。</source>
        <translation>信頼する SSH ホスト鍵のフィンガープリント (ssh-keygen -lf の SHA256:...)。</translation>
    </message>
    <message>
        <source>The host key fingerprint &quot;%1&quot; is not a SHA256 fingerprint as ssh-keygen -lf prints it (SHA256: and 43 characters); nothing was saved</source>
        <translation>ホスト鍵のフィンガープリント &quot;%1&quot; は ssh-keygen -lf が表示する SHA256 のフィンガープリント (SHA256: と 43 文字) ではありません。何も保存していません</translation>
    </message>
    <message>
        <source>ルーターの公開アドレスを公開する</source>
        <translation>ルーターの公開アドレスを公開する</translation>
    </message>
    <message>
        <source>アドレス一覧の代わりに、ルーター (UPnP, NAT-PMP) が報告する公開アドレスを選びます。起動時と自動転送でも問い合わせます ([Address] SelectPublic)。</source>
        <translation>アドレス一覧の代わりに、ルーター (UPnP, NAT-PMP) が報告する公開アドレスを選びます。起動時と自動転送でも問い合わせます ([Address] SelectPublic)。</translation>
    </message>
</context>
<context>
    <name>TPublishSession</name>
    <message>
        <source>%1; nothing was published</source>
        <translation>%1。何も公開していません</translation>
    </message>
    <message>
        <source>it does not exist; nothing was published</source>
        <translation>ありません。何も公開していません</translation>
    </message>
    <message>
        <source>公開アドレスを問い合わせ中..</source>
        <translation>公開アドレスを問い合わせ中..</translation>
    </message>
    <message>
        <source>公開アドレスなし: %1</source>
        <translation>公開アドレスなし: %1</translation>
    </message>
    <message>
        <source>: 公開しません (Address/RefuseUnreachable)</source>
        <translation>: 公開しません (Address/RefuseUnreachable)</translation>
    </message>
    <message>
        <source>No address is selected for %I: choose one in the address list; nothing was published</source>
        <translation>%I のアドレスが選ばれていません: アドレスの一覧から選んでください。何も公開していません</translation>
    </message>
    <message>
        <source>The page was published, but the run could not end cleanly</source>
        <translation>ページは転送しましたが、実行をきちんと終えられませんでした</translation>
    </message>
    <message>
        <source>no public address: %1; nothing was published</source>
        <translation>公開アドレスがありません: %1。何も公開していません</translation>
    </message>
    <message>
        <source>the address %1 that the watch found is no longer among the machine&apos;s addresses; nothing was published</source>
        <translation>監視が見つけたアドレス %1 はもうこのマシンのアドレスにありません。何も公開していません</translation>
    </message>
    <message>
        <source>the lookup ended without an answer</source>
        <translation>問い合わせが答えなしに終わりました</translation>
    </message>
</context>
<context>
    <name>TPublisher</name>
    <message>
        <source>%1; nothing was sent</source>
        <translation>%1。何も送っていません</translation>
    </message>
    <message>
        <source>ログイン中</source>
        <translation>ログイン中</translation>
    </message>
    <message>
        <source>ディレクトリ移動中..</source>
        <translation>ディレクトリ移動中..</translation>
    </message>
    <message>
        <source>アップロード中..</source>
        <translation>アップロード中..</translation>
    </message>
    <message>
        <source>公開ページを確認中..</source>
        <translation>公開ページを確認中..</translation>
    </message>
    <message>
        <source>転送しました.</source>
        <translation>転送しました.</translation>
    </message>
    <message>
        <source>転送しました. (暗号化なし)</source>
        <translation>転送しました. (暗号化なし)</translation>
    </message>
    <message>
        <source>名前変更中..</source>
        <translation>名前変更中..</translation>
    </message>
    <message>
        <source>The page was uploaded as %1, but renaming it to %2 failed (%3); %4; nothing was published</source>
        <translation>ページを %1 として転送しましたが、%2 への名前変更に失敗しました (%3)。%4。何も公開していません</translation>
    </message>
    <message>
        <source>the temporary file %1 may be left on the server</source>
        <translation>一時ファイル %1 がサーバーに残っているかもしれません</translation>
    </message>
    <message>
        <source>the temporary file was deleted</source>
        <translation>一時ファイルは削除しました</translation>
    </message>
    <message>
        <source>deleting the temporary file %1 failed too (%2)</source>
        <translation>一時ファイル %1 の削除にも失敗しました (%2)</translation>
    </message>
    <message>
        <source>確認中..</source>
        <translation>確認中..</translation>
    </message>
    <message>
        <source>The page on the server differs from ip.html (%1 bytes published, more than that read back)</source>
        <translation>サーバーのページが ip.html と違います (転送 %1 バイト、読み返しはそれより多い)</translation>
    </message>
    <message>
        <source>The page on the server differs from ip.html (%1 bytes published, the server reports another SHA-256: %2)</source>
        <translation>サーバーのページが ip.html と違います (転送 %1 バイト、サーバーの報告する SHA-256 は別の値: %2)</translation>
    </message>
    <message>
        <source>The page on the server could not be read back (%1)</source>
        <translation>サーバーのページを読み返せません (%1)</translation>
    </message>
    <message>
        <source>The page on the server differs from ip.html (%1 bytes published, %2 bytes read back)</source>
        <translation>サーバーのページが ip.html と違います (転送 %1 バイト、読み返し %2 バイト)</translation>
    </message>
    <message>
        <source>the server refused TLS (AUTH TLS), so the password and the page went in clear text (Encryption=IfOffered); set Encryption=Required once the server speaks TLS</source>
        <translation>サーバーが TLS (AUTH TLS) を拒否したため、パスワードとページは暗号化なしで送られました (Encryption=IfOffered)。サーバーが TLS に対応したら Encryption=Required にしてください</translation>
    </message>
</context>
<context>
    <name>TRemoteFolder</name>
    <message>
        <source>Publishing over SFTP cannot start: %1</source>
        <translation>SFTP での転送を開始できません: %1</translation>
    </message>
</context>
<context>
    <name>TSecretServiceStore</name>
    <message>
        <source>no session bus</source>
        <translation>セッションバスがありません</translation>
    </message>
    <message>
        <source>lookup failed</source>
        <translation>検索に失敗しました</translation>
    </message>
    <message>
        <source>the password could not be stored</source>
        <translation>パスワードを保存できません</translation>
    </message>
    <message>
        <source>the password could not be removed</source>
        <translation>パスワードを削除できません</translation>
    </message>
    <message>
        <source>the keyring is locked, and without a display nobody can be asked to unlock it</source>
        <translation>キーリングがロックされていて、ディスプレイがないため解除を頼めません</translation>
    </message>
</context>
<context>
    <name>TSftpClient</name>
    <message>
        <source>The host key of %1 is %2, not the pinned %3; nothing was sent. If the server&apos;s key has changed, check the new one and pin it</source>
        <translation>%1 のホスト鍵は %2 で、固定した %3 ではありません。何も送っていません。サーバーの鍵が変わったのなら、新しい鍵を確かめてから固定してください</translation>
    </message>
    <message>
        <source>The host key of %1 has CHANGED: it is now %2, which known_hosts does not hold for it; nothing was sent. Someone may be impersonating the server. If you know the key was changed, check the new one and pin it</source>
        <translation>%1 のホスト鍵が変わりました: 今は %2 で、known_hosts にはありません。何も送っていません。誰かがサーバーになりすましているかもしれません。鍵が変わったと分かっているなら、新しい鍵を確かめてから固定してください</translation>
    </message>
    <message>
        <source>The host key of %1 is unknown: %2; nothing was sent. Check it on the server (ssh-keygen -lf on its host key) and pin it, or add it to known_hosts</source>
        <translation>%1 のホスト鍵は未知です: %2。何も送っていません。サーバーで確かめて (ホスト鍵に ssh-keygen -lf) 固定するか、known_hosts に加えてください</translation>
    </message>
    <message>
        <source>The host key of %1 could not be checked against known_hosts (%2); nothing was sent</source>
        <translation>%1 のホスト鍵を known_hosts と照合できません (%2)。何も送っていません</translation>
    </message>
    <message>
        <source>end of file</source>
        <translation>ファイルの終わりです</translation>
    </message>
    <message>
        <source>no such file</source>
        <translation>ファイルがありません</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>権限がありません</translation>
    </message>
    <message>
        <source>the server&apos;s operation failed</source>
        <translation>サーバーでの操作に失敗しました</translation>
    </message>
    <message>
        <source>bad message</source>
        <translation>不正なメッセージです</translation>
    </message>
    <message>
        <source>operation not supported</source>
        <translation>対応していない操作です</translation>
    </message>
    <message>
        <source>file already exists</source>
        <translation>ファイルが既にあります</translation>
    </message>
    <message>
        <source>no such path</source>
        <translation>パスがありません</translation>
    </message>
    <message>
        <source>SFTP status %1</source>
        <translation>SFTP ステータス %1</translation>
    </message>
    <message>
        <source> and </source>
        <translation>、</translation>
    </message>
    <message>
        <source>, </source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1: the SFTP client is not logged in</source>
        <translation>%1: SFTP クライアントはログインしていません</translation>
    </message>
    <message>
        <source>%1 failed</source>
        <translation>%1に失敗しました</translation>
    </message>
    <message>
        <source>%1 failed: the connection to the server was lost</source>
        <translation>%1に失敗しました: サーバーとの接続が切れました</translation>
    </message>
    <message>
        <source>%1 failed: the connection to the server was lost (%2)</source>
        <translation>%1に失敗しました: サーバーとの接続が切れました (%2)</translation>
    </message>
    <message>
        <source>%1 failed: %2</source>
        <translation>%1に失敗しました: %2</translation>
    </message>
    <message>
        <source>Connecting to %1</source>
        <translation>%1 への接続</translation>
    </message>
    <message>
        <source>Connecting to %1 failed (%2)</source>
        <translation>%1 への接続に失敗しました (%2)</translation>
    </message>
    <message>
        <source>The SSH session could not be set up</source>
        <translation>SSH セッションを準備できませんでした</translation>
    </message>
    <message>
        <source>The SSH session could not be set up (%1)</source>
        <translation>SSH セッションを準備できませんでした (%1)</translation>
    </message>
    <message>
        <source>The SSH handshake with %1</source>
        <translation>%1 との SSH ハンドシェイク</translation>
    </message>
    <message>
        <source>Waiting for the SSH handshake with %1</source>
        <translation>%1 との SSH ハンドシェイクの待機</translation>
    </message>
    <message>
        <source>%1 failed (%2)</source>
        <translation>%1に失敗しました (%2)</translation>
    </message>
    <message>
        <source>The server sent no host key</source>
        <translation>サーバーがホスト鍵を送ってきませんでした</translation>
    </message>
    <message>
        <source>The server&apos;s host key could not be read</source>
        <translation>サーバーのホスト鍵を読み取れませんでした</translation>
    </message>
    <message>
        <source>Authenticating by %1</source>
        <translation>%1 による認証</translation>
    </message>
    <message>
        <source>Authenticating by %1 failed (%2)</source>
        <translation>%1 による認証に失敗しました (%2)</translation>
    </message>
    <message>
        <source>a key of the ssh-agent</source>
        <translation>ssh-agent の鍵</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read (a key with a passphrase needs it saved as the password)</source>
        <translation>鍵ファイル %1 を読み込めません (パスフレーズ付きの鍵には、パスフレーズをパスワードとして保存しておく必要があります)</translation>
    </message>
    <message>
        <source>The key file %1 cannot be read (or the passphrase saved as the password is wrong)</source>
        <translation>鍵ファイル %1 を読み込めません (またはパスワードとして保存したパスフレーズが違います)</translation>
    </message>
    <message>
        <source>the key %1</source>
        <translation>鍵 %1</translation>
    </message>
    <message>
        <source>password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>The server refused the log-in as %1 (no key and no password to offer)</source>
        <translation>サーバーが %1 としてのログインを拒否しました (示せる鍵もパスワードもありません)</translation>
    </message>
    <message>
        <source>The server refused the log-in as %1 (tried %2)</source>
        <translation>サーバーが %1 としてのログインを拒否しました (試したもの: %2)</translation>
    </message>
    <message>
        <source>Starting SFTP</source>
        <translation>SFTP の開始</translation>
    </message>
    <message>
        <source>Asking for the home folder</source>
        <translation>ホームフォルダの問い合わせ</translation>
    </message>
    <message>
        <source>Changing the folder</source>
        <translation>フォルダの変更</translation>
    </message>
    <message>
        <source>Changing to the folder %1</source>
        <translation>フォルダ %1 への移動</translation>
    </message>
    <message>
        <source>%1 failed: %2 is no folder</source>
        <translation>%1に失敗しました: %2 はフォルダではありません</translation>
    </message>
    <message>
        <source>Storing a file</source>
        <translation>ファイルの保存</translation>
    </message>
    <message>
        <source>Storing %1</source>
        <translation>%1 の保存</translation>
    </message>
    <message>
        <source>Renaming a file</source>
        <translation>ファイルの名前変更</translation>
    </message>
    <message>
        <source>Renaming %1 to %2 failed: %3</source>
        <translation>%1 から %2 への名前変更に失敗しました: %3</translation>
    </message>
    <message>
        <source>Renaming %1 to %2</source>
        <translation>%1 から %2 への名前変更</translation>
    </message>
    <message>
        <source>%1 failed: the server&apos;s reply is no SFTP status</source>
        <translation>%1に失敗しました: サーバーの返答は SFTP のステータスではありません</translation>
    </message>
    <message>
        <source>%1 failed: the server&apos;s reply is no SFTP status for it</source>
        <translation>%1に失敗しました: サーバーの返答はその要求への SFTP のステータスではありません</translation>
    </message>
    <message>
        <source>Asking for a file&apos;s size</source>
        <translation>ファイルサイズの問い合わせ</translation>
    </message>
    <message>
        <source>Asking for the size of %1</source>
        <translation>%1 のサイズの問い合わせ</translation>
    </message>
    <message>
        <source>%1 failed: the server gives no size</source>
        <translation>%1に失敗しました: サーバーがサイズを返しません</translation>
    </message>
    <message>
        <source>Reading a file</source>
        <translation>ファイルの読み込み</translation>
    </message>
    <message>
        <source>Reading %1</source>
        <translation>%1 の読み込み</translation>
    </message>
    <message>
        <source>Deleting a file</source>
        <translation>ファイルの削除</translation>
    </message>
    <message>
        <source>Deleting %1</source>
        <translation>%1 の削除</translation>
    </message>
</context>
<context>
    <name>TTemplateDocument</name>
    <message>
        <source>%1: more than %2 bytes</source>
        <translation>%1: %2 バイトを超えています</translation>
    </message>
    <message>
        <source>(文字 &quot;%1&quot; は %2 で表せません)</source>
        <translation>(文字 &quot;%1&quot; は %2 で表せません)</translation>
    </message>
</context>
<context>
    <name>TTlsSession</name>
    <message>
        <source>The server&apos;s certificate was not accepted (%1).</source>
        <translation>サーバーの証明書を受け入れませんでした (%1)。</translation>
    </message>
    <message>
        <source>Expected the fingerprint %1, received %2. If the server&apos;s certificate has changed and you trust the new one, enter that fingerprint in the certificate field of the settings dialog, or set CertificateSha256=%2 under [FTP] in Orvane.INI.</source>
        <translation>期待したフィンガープリントは %1、受け取ったのは %2 です。サーバーの証明書が変わり、新しい証明書を信頼するなら、そのフィンガープリントを設定ダイアログの証明書の欄に入れるか、Orvane.INI の [FTP] に CertificateSha256=%2 と書いてください。</translation>
    </message>
    <message>
        <source>Its SHA-256 fingerprint is %1. If you trust this certificate, enter that fingerprint in the certificate field of the settings dialog, or set CertificateSha256=%1 under [FTP] in Orvane.INI.</source>
        <translation>その SHA-256 フィンガープリントは %1 です。この証明書を信頼するなら、そのフィンガープリントを設定ダイアログの証明書の欄に入れるか、Orvane.INI の [FTP] に CertificateSha256=%1 と書いてください。</translation>
    </message>
    <message>
        <source>TLS could not be set up (%1)</source>
        <translation>TLS を準備できません (%1)</translation>
    </message>
    <message>
        <source>TLS cannot check the server: the certificate fingerprint &quot;%1&quot; is no SHA-256 fingerprint (64 hex digits)</source>
        <translation>TLS でサーバーを確認できません: 証明書のフィンガープリント &quot;%1&quot; は SHA-256 のフィンガープリント (16 進 64 桁) ではありません</translation>
    </message>
    <message>
        <source>TLS cannot check the server: no host name and no certificate fingerprint</source>
        <translation>TLS でサーバーを確認できません: ホスト名も証明書のフィンガープリントもありません</translation>
    </message>
    <message>
        <source>TLS could not read the trusted certificates (%1)</source>
        <translation>TLS が信頼する証明書を読めません (%1)</translation>
    </message>
    <message>
        <source>TLS could not read the trusted certificates in %2 (%1)</source>
        <translation>TLS が %2 の信頼する証明書を読めません (%1)</translation>
    </message>
    <message>
        <source>TLS could not be set up for the host %1 (%2)</source>
        <translation>ホスト %1 のための TLS を準備できません (%2)</translation>
    </message>
    <message>
        <source>TLS %1 after a failure; the connection is unusable</source>
        <translation>失敗の後の TLS の%1。接続はもう使えません</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>サーバーが接続を閉じました</translation>
    </message>
    <message>
        <source>TLS %1 failed (%2)</source>
        <translation>TLS の%1に失敗しました (%2)</translation>
    </message>
    <message>
        <source>TLS handshake failed before; the connection is unusable</source>
        <translation>TLS のハンドシェイクは先に失敗しています。接続はもう使えません</translation>
    </message>
    <message>
        <source>certificate fingerprint differs from the pinned one</source>
        <translation>証明書のフィンガープリントが固定したものと違います</translation>
    </message>
    <message>
        <source>handshake</source>
        <translation>ハンドシェイク</translation>
    </message>
    <message>
        <source>read</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>TLS write after the connection was closed</source>
        <translation>接続を閉じた後の TLS の書き込み</translation>
    </message>
    <message>
        <source>write</source>
        <translation>書き込み</translation>
    </message>
</context>
<context>
    <name>TUserCredentialStore</name>
    <message>
        <source>パスワードを保存できません.</source>
        <translation>パスワードを保存できません.</translation>
    </message>
</context>
<context>
    <name>T_FTP</name>
    <message>
        <source>The server answered AUTH TLS with %1 instead of 234; the connection was closed</source>
        <translation>サーバーは AUTH TLS に 234 ではなく %1 と応答しました。接続を閉じました</translation>
    </message>
    <message>
        <source>The server sent more after agreeing to AUTH TLS, before the TLS handshake; the connection was closed</source>
        <translation>サーバーは AUTH TLS に同意した後、TLS のハンドシェイクの前にさらに送ってきました。接続を閉じました</translation>
    </message>
    <message>
        <source>The server refused TLS (%1); encryption is required, so the log-in was not attempted and the connection was closed</source>
        <translation>サーバーが TLS を拒否しました (%1)。暗号化が必須なので、ログインせずに接続を閉じました</translation>
    </message>
    <message>
        <source>Not connected to the server</source>
        <translation>サーバーに接続していません</translation>
    </message>
    <message>
        <source>The server closed the connection (before its greeting)</source>
        <translation>サーバーが接続を閉じました (最初の応答の前)</translation>
    </message>
    <message>
        <source>The server closed the connection (during its greeting)</source>
        <translation>サーバーが接続を閉じました (最初の応答の途中)</translation>
    </message>
    <message>
        <source>The server closed the connection (no reply to %1)</source>
        <translation>サーバーが接続を閉じました (%1 への応答なし)</translation>
    </message>
    <message>
        <source>Connecting to %1 port %2</source>
        <translation>%1 のポート %2 への接続</translation>
    </message>
    <message>
        <source>TLS handshake on the control connection</source>
        <translation>制御接続の TLS ハンドシェイク</translation>
    </message>
    <message>
        <source>TLS handshake on the data connection</source>
        <translation>データ接続の TLS ハンドシェイク</translation>
    </message>
    <message>
        <source>Sending the end of the data</source>
        <translation>データの終わりの送信</translation>
    </message>
    <message>
        <source>Waiting for the end of the data connection</source>
        <translation>データ接続の終わりの待機</translation>
    </message>
    <message>
        <source>Sending %1</source>
        <translation>%1 の送信</translation>
    </message>
    <message>
        <source>Waiting for the server&apos;s greeting</source>
        <translation>サーバーの最初の応答の待機</translation>
    </message>
    <message>
        <source>Waiting for the reply to %1</source>
        <translation>%1 への応答の待機</translation>
    </message>
    <message>
        <source>Opening the data connection</source>
        <translation>データ接続の確立</translation>
    </message>
    <message>
        <source>Waiting for the data connection</source>
        <translation>データ接続の待機</translation>
    </message>
    <message>
        <source>Waiting for data</source>
        <translation>データの待機</translation>
    </message>
    <message>
        <source>Sending data</source>
        <translation>データの送信</translation>
    </message>
    <message>
        <source>opening the data connection to %1 port %2 (%3)</source>
        <translation>%1 のポート %2 へのデータ接続 (%3)</translation>
    </message>
    <message>
        <source>upload</source>
        <translation>アップロード</translation>
    </message>
    <message>
        <source>directory listing</source>
        <translation>ディレクトリの一覧</translation>
    </message>
    <message>
        <source>download</source>
        <translation>ダウンロード</translation>
    </message>
    <message>
        <source>The %1 holds a line break (CR or LF); nothing was sent to the server</source>
        <translation>%1に改行 (CR か LF) があります。サーバーには何も送っていません</translation>
    </message>
    <message>
        <source>user name</source>
        <translation>ユーザー名</translation>
    </message>
    <message>
        <source>password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>directory name</source>
        <translation>ディレクトリ名</translation>
    </message>
    <message>
        <source>The server sent a reply line longer than %1 bytes; the connection was closed</source>
        <translation>サーバーが %1 バイトより長い応答の行を送りました。接続を閉じました</translation>
    </message>
    <message>
        <source>The reply to EPSV names no port: %1</source>
        <translation>EPSV への応答にポートがありません: %1</translation>
    </message>
    <message>
        <source>The listing is longer than %1 bytes (MaxListingBytes); the connection was closed</source>
        <translation>一覧が %1 バイト (MaxListingBytes) より長いため、接続を閉じました</translation>
    </message>
    <message>
        <source>Not enough memory for the %1 (%2 bytes moved); the connection was closed</source>
        <translation>%1のためのメモリが足りません (%2 バイト転送済み)。接続を閉じました</translation>
    </message>
    <message>
        <source>file name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>file mask</source>
        <translation>ファイルのマスク</translation>
    </message>
    <message>
        <source>The %1 is empty; nothing was sent to the server</source>
        <translation>%1が空です。サーバーには何も送っていません</translation>
    </message>
    <message>
        <source>%1 refused: %2</source>
        <translation>%1 を拒否されました: %2</translation>
    </message>
    <message>
        <source>Unexpected reply to %1: %2</source>
        <translation>%1 への予期しない応答: %2</translation>
    </message>
    <message>
        <source>new file name</source>
        <translation>新しいファイル名</translation>
    </message>
    <message>
        <source>The download of %1 ended after %2 of the %3 bytes that SIZE announced, without TLS&apos;s close_notify: it was cut off</source>
        <translation>%1 のダウンロードは SIZE が示した %3 バイトのうち %2 バイトで、TLS の close_notify なしに終わりました: 途中で切られています</translation>
    </message>
</context>
<context>
    <name>T_TcpIp</name>
    <message>
        <source>connecting to %1 port %2</source>
        <translation>%1 のポート %2 への接続</translation>
    </message>
</context>
<context>
    <name>address_watch</name>
    <message>
        <source>could not start the unattended run: %1</source>
        <translation>自動転送を開始できません: %1</translation>
    </message>
    <message>
        <source>the address is %1; publishing the open page</source>
        <translation>アドレスは %1 です。接続開始のページを転送します</translation>
    </message>
    <message>
        <source>the address is %1 (published: %2); publishing the open page</source>
        <translation>アドレスは %1 です (転送済み: %2)。接続開始のページを転送します</translation>
    </message>
    <message>
        <source>published %1</source>
        <translation>%1 を転送しました</translation>
    </message>
    <message>
        <source>the server refused the log-in; the watch stops, since retrying would only lock the account. Correct the user name or password (設定) and start the watch again.</source>
        <translation>サーバーがログインを拒否しました。再試行はアカウントをロックさせるだけなので、監視を終了します。ユーザー名かパスワードを直して (設定)、監視をもう一度開始してください。</translation>
    </message>
    <message>
        <source>the publish failed (status %1); next try in %2 seconds</source>
        <translation>転送に失敗しました (終了ステータス %1)。%2 秒後に再試行します</translation>
    </message>
    <message>
        <source>watching every %1 seconds, in %2</source>
        <translation>%1 秒ごとに監視します (%2)</translation>
    </message>
    <message>
        <source>Next try in %1 seconds.</source>
        <translation>%1 秒後に再試行します。</translation>
    </message>
    <message>
        <source>The open page is published again</source>
        <translation>接続開始のページをまた転送できました</translation>
    </message>
    <message>
        <source>%1 is published, after 1 failed try.</source>
        <translation>%1 を転送しました (失敗 1 回の後)。</translation>
    </message>
    <message>
        <source>%1 is published, after %2 failed tries.</source>
        <translation>%1 を転送しました (失敗 %2 回の後)。</translation>
    </message>
    <message>
        <source>The watch has stopped: check the user name and password in 設定</source>
        <translation>監視を終了しました: 設定のユーザー名とパスワードを確かめてください</translation>
    </message>
    <message>
        <source>The server refused the log-in; start the watch again once they are corrected.</source>
        <translation>サーバーがログインを拒否しました。直したら監視をもう一度開始してください。</translation>
    </message>
    <message>
        <source>not configured yet; the watch stops. Open 設定 in the window, name the FTP server and start the watch again.</source>
        <translation>まだ設定されていません。監視を終了します。ウィンドウで設定を開き、FTP サーバーを入力してから監視をもう一度開始してください。</translation>
    </message>
    <message>
        <source>The open page went out, but the run did not end cleanly</source>
        <translation>接続開始のページを転送しましたが、実行はきれいに終わりませんでした</translation>
    </message>
    <message>
        <source>The watch publishes again when the address changes.</source>
        <translation>アドレスが変わったときにまた転送します。</translation>
    </message>
    <message>
        <source>the open page with %1 went out, but the server does not serve it as sent (status %2); the watch publishes again when the address changes</source>
        <translation>%1 で接続開始のページを転送しましたが、サーバーは送ったとおりに公開していません (終了ステータス %2)。アドレスが変わったときにまた転送します</translation>
    </message>
    <message>
        <source>the open page with %1 went out, but the run did not end cleanly (status %2); the watch publishes again when the address changes</source>
        <translation>%1 で接続開始のページを転送しましたが、実行はきれいに終わりませんでした (終了ステータス %2)。アドレスが変わったときにまた転送します</translation>
    </message>
</context>
<context>
    <name>after_publish</name>
    <message>
        <source>the AfterPublish command has an open quote or a trailing backslash: %1</source>
        <translation>AfterPublish のコマンドの引用符が閉じていないか、末尾にバックスラッシュがあります: %1</translation>
    </message>
    <message>
        <source>%1 is named by a relative path, which depends on the folder Orvane was started in; name it by its absolute path. It was not run</source>
        <translation>%1 は相対パスで指定されていて、Orvane を起動したフォルダに左右されます。絶対パスで指定してください。実行していません</translation>
    </message>
    <message>
        <source>%1 can be changed by others than its owner and root (%2, mode %3); it was not run</source>
        <translation>%1 は所有者と root 以外も変更できます (%2、モード %3)。実行していません</translation>
    </message>
    <message>
        <source>%1 lies in a folder that others than its owner and root can change (%2, mode %3); it was not run</source>
        <translation>%1 は所有者と root 以外も変更できるフォルダにあります (%2、モード %3)。実行していません</translation>
    </message>
    <message>
        <source>the AfterPublish command (%1)</source>
        <translation>AfterPublish のコマンド (%1)</translation>
    </message>
    <message>
        <source>%1 could not be started: %2</source>
        <translation>%1 を開始できません: %2</translation>
    </message>
    <message>
        <source>%1 did not finish within %2 seconds and was stopped</source>
        <translation>%1 が %2 秒以内に終わらないため停止しました</translation>
    </message>
    <message>
        <source>%1 ended with status %2</source>
        <translation>%1 が終了ステータス %2 で終わりました</translation>
    </message>
    <message>
        <source>%1 was ended by signal %2</source>
        <translation>%1 がシグナル %2 で終了しました</translation>
    </message>
    <message>
        <source>%1 could not be waited for</source>
        <translation>%1 の終了を待てません</translation>
    </message>
</context>
<context>
    <name>command_line</name>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>不明なオプション &apos;%1&apos;</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos; (did you mean &apos;watch&apos;?)</source>
        <translation>不明なコマンド &apos;%1&apos; (&apos;watch&apos; のことですか?)</translation>
    </message>
    <message>
        <source>Usage: orvane            open the window
       orvane o | c     publish the open or the close page and exit
       orvane watch     publish the open page whenever the address changes
       orvane --set-password
                        store the FTP password read from standard input
       orvane --help | --version
</source>
        <translation>使い方: orvane            ウィンドウを開く
        orvane o | c     接続開始か接続終了のページを転送して終了する
        orvane watch     アドレスが変わるたびに接続開始のページを転送する
        orvane --set-password
                         標準入力から読んだ FTP のパスワードを保存する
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
Orvane は選んだインターネットのアドレス、日付、時刻と自由な文字列を HTML の
テンプレートに埋め込み、ip.html を書いて FTP、FTPS か SFTP で転送します。

引数:
  &quot;-&quot; で始まる引数はオプションです: 下のどれか、またはページのオプション
  (&quot;-&quot; の後に o、c、open を大文字小文字を問わず: -o、-C、-open) で、
  ページのオプションはダッシュの後の語と同じ意味です。ほかのオプションは
  使い方の誤りです (終了ステータス 2、この使い方を標準エラー出力に)。
  最初の語が何をするかを選びます: &quot;watch&quot; はアドレスの監視を始めます。
  それに似た語 (&quot;watchx&quot;、&quot;WATCH&quot;) は使い方の誤りです。ほかの語は、O を
  含めば (o、/o、open) 接続開始のページを、そうでなく C を含めば (c、/c、C)
  接続終了のページを転送します (&quot;close&quot; は O を含むので接続開始のページを
  転送します)。どちらも含まない語はウィンドウを開きます。後の語は無視します。

アドレスの監視 (orvane watch、systemd のユーザーユニット orvane-watch.service):
  [Watch] IntervalMinutes (既定 5) ごとにウィンドウが選ぶアドレスを調べ、
  前回転送したアドレスと違えば orvane o を実行します。失敗したときは 30 秒後に
  再試行し、待ち時間を間隔まで倍にしていきます。終了ステータス 3 か 4 で
  送ったページは転送したものとみなし、アドレスが変わるまで再試行しません。
  サーバーがログインを拒否 (530) すると終了ステータス 77 で止まります。
  前回の転送の記録はアプリケーションのフォルダの LastPublish.txt です。

自動転送のたびに、Orvane.INI の [Unattended] AfterPublish が指すコマンドを
実行します (シェルなし: 空白で区切り、&apos;...&apos; と &quot;...&quot; で囲めます)。環境変数
ORVANE_RESULT (published | failed、終了ステータス 4 も failed)、
ORVANE_ADDRESS、ORVANE_PAGE (open | close)、ORVANE_MESSAGE を渡します。
ディスプレイなしで失敗した実行は、セッションバスが応えればデスクトップ通知も
出します。orvane watch は障害ごとに一つ出し、試すたびに置き換え、終われば
「また転送できました」の通知で置き換えます。

オプション:
  -h, --help      この説明を表示して終了する
  -V, --version   バージョンを表示して終了する
  --set-password  FTP のパスワードを標準入力から (最初の改行まで、最大 4096
                  バイト) 読み、ダイアログの OK と同じように保存する:
                  キーリングが応えればそこに、そして必ず暗号化したコピーに

自動転送の終了ステータス:
  0    ページを転送した (または転送後のファイル名が空)。ディスプレイがなければ、
       どのページをどのアドレスでどのサーバーに転送したかを標準エラー出力に一行で
  1    失敗した。理由は標準エラー出力に (ディスプレイがあればエラーの
       ボックスに出て、ウィンドウは開いたまま)
  2    使い方の誤り (理由と使い方を標準エラー出力に)、またはディスプレイが
       なく、引数が自動転送を求めていない
  3    ページは転送したが、その後が失敗した (ログアウト、テンプレートの
       保存、実行できない PublicUrl の確認)。理由は標準エラー出力に
  4    ページは送ったが、サーバーは送ったとおりに公開していない (FTP での
       読み返しか公開アドレスからの取得が異なる)
  77   サーバーがログインを拒否した (530)。orvane watch もこれで止まる
  78   まだ設定されていない: Orvane.INI がないか、ホストがまだ仮の
       ftp.example.com のまま。何も転送も問い合わせもしていない (先に
       ウィンドウで設定を開く)。orvane watch もこれで止まる
  124  ディスプレイがなく、期限内に終わらなかった
       (Orvane.INI の [Unattended] DeadlineSeconds、既定 120)

環境変数:
  ORVANE_DIR       アプリケーションのフォルダ: Orvane.INI、open.html、
                   close.html、ip.html、LastPublish.txt (既定: インストールした
                   プログラムは $XDG_DATA_HOME/orvane、つまり
                   ~/.local/share/orvane。ビルドや展開したフォルダから動かす
                   コピーは実行ファイルのフォルダ)
  DISPLAY, WAYLAND_DISPLAY
                   どちらもなければ自動転送だけがウィンドウなしで動き、
                   エラーは標準エラー出力に出る
  DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR
                   FTP のパスワードを持つデスクトップのキーリングのセッション
                   バス。なければ、またはキーリングがロックされていて解除を
                   求めるディスプレイがなければ、パスワードは
                   $XDG_CONFIG_HOME/orvane/ の暗号化したコピーから読む
  XDG_CONFIG_HOME  既定 ~/.config
  ORVANE_DEBUG=1   Qt と GLib 自身の診断メッセージを標準エラー出力に通す
  LANGUAGE, LC_ALL, LC_MESSAGES, LANG
                   実行の言語 (日本語か英語)。Orvane.INI の [UI] Language=ja|en
                   がこれより優先する (この説明を除く)

orvane(1) も参照してください。
</translation>
    </message>
</context>
<context>
    <name>desktop_notification</name>
    <message>
        <source>No desktop notification: %1</source>
        <translation>デスクトップ通知なし: %1</translation>
    </message>
    <message>
        <source>The open page went out, but the server does not serve it as sent</source>
        <translation>接続開始のページを転送しましたが、サーバーは送ったとおりに公開していません</translation>
    </message>
    <message>
        <source>The close page went out, but the server does not serve it as sent</source>
        <translation>接続終了のページを転送しましたが、サーバーは送ったとおりに公開していません</translation>
    </message>
    <message>
        <source>The open page was not published</source>
        <translation>接続開始のページを転送できませんでした</translation>
    </message>
    <message>
        <source>The close page was not published</source>
        <translation>接続終了のページを転送できませんでした</translation>
    </message>
</context>
<context>
    <name>headless</name>
    <message>
        <source>the unattended run did not finish within %1 seconds (Unattended/DeadlineSeconds in Orvane.INI); giving up.</source>
        <translation>自動転送が %1 秒以内に終わりませんでした (Orvane.INI の Unattended/DeadlineSeconds)。中止します。</translation>
    </message>
    <message>
        <source>no display (DISPLAY and WAYLAND_DISPLAY are unset). Without one, only unattended runs work: orvane o (open page) or orvane c (close page); orvane --help tells more.</source>
        <translation>ディスプレイがありません (DISPLAY も WAYLAND_DISPLAY も未設定)。ディスプレイなしでは自動転送だけが動きます: orvane o (接続開始のページ) または orvane c (接続終了のページ)。詳しくは orvane --help。</translation>
    </message>
    <message>
        <source>nothing was sent (the remote file name is empty)</source>
        <translation>何も送っていません (転送後のファイル名が空です)</translation>
    </message>
    <message>
        <source>published the open page to %2</source>
        <translation>接続開始のページを %2 に転送しました</translation>
    </message>
    <message>
        <source>published the close page to %2</source>
        <translation>接続終了のページを %2 に転送しました</translation>
    </message>
    <message>
        <source>published the open page (%1) to %2</source>
        <translation>接続開始のページ (%1) を %2 に転送しました</translation>
    </message>
    <message>
        <source>published the close page (%1) to %2</source>
        <translation>接続終了のページ (%1) を %2 に転送しました</translation>
    </message>
</context>
<context>
    <name>set_password</name>
    <message>
        <source>FTP password: </source>
        <translation>FTP のパスワード: </translation>
    </message>
    <message>
        <source>no password on standard input; nothing was stored.</source>
        <translation>標準入力にパスワードがありません。何も保存していません。</translation>
    </message>
    <message>
        <source>the FTP password for %1 is stored.</source>
        <translation>%1 の FTP のパスワードを保存しました。</translation>
    </message>
    <message>
        <source>the password on standard input is longer than %1 bytes; nothing was stored.</source>
        <translation>標準入力のパスワードが %1 バイトより長いので、何も保存していません。</translation>
    </message>
</context>
<context>
    <name>window_launch</name>
    <message>
        <source>the window program %1 cannot be started: %2</source>
        <translation>ウィンドウのプログラム %1 を開始できません: %2</translation>
    </message>
</context>
</TS>
