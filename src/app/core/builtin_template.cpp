#include "app/core/builtin_template.h"

#include "framework/translated_text.h"

std::string BuiltinTemplate() {
    // Written with LF alone, which a translation file keeps as it is; the page gets CR LF.
    const std::string lines =
        TrText("BuiltinTemplate",
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
               "<html>\n"
               "<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
               "<title>ホストの接続先</title>\n"
               "</head>\n"
               "<body bgcolor=\"#E0FFFF\">\n"
               "<h1><font color=\"#FF8C00\">ホストへの接続案内</font></h1>\n"
               "<center><font color=\"#006666\">\n"
               "\t<b>現在のIPアドレスは <font size=\"7\" color=\"#FF0000\">%I</font> "
               "です。</b><br>\n"
               "\t<a href=\"telnet://%I/\">telnet://%I/</a><br>\n"
               "\t<b>ポート 23 番で telnet による接続を受け付けています。</b>\n"
               "</font></center>\n"
               "<hr>\n"
               "<address>\n"
               "ご連絡はホストの管理者までお願いします。\n"
               "</address>\n"
               "</body>\n"
               "</html>\n");
    std::string text;
    text.reserve(lines.size() + 20);
    for (const char c : lines) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}
