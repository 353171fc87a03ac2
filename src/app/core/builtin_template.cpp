#include "app/core/builtin_template.h"

std::string_view BuiltinTemplate() {
    static constexpr std::string_view text =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        "<html>\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
        "<title>ホストの接続先</title>\r\n"
        "</head>\r\n"
        "<body bgcolor=\"#E0FFFF\">\r\n"
        "<h1><font color=\"#FF8C00\">ホストへの接続案内</font></h1>\r\n"
        "<center><font color=\"#006666\">\r\n"
        "\t<b>現在のIPアドレスは <font size=\"7\" color=\"#FF0000\">%I</font> "
        "です。</b><br>\r\n"
        "\t<a href=\"telnet://%I/\">telnet://%I/</a><br>\r\n"
        "\t<b>ポート 23 番で telnet による接続を受け付けています。</b>\r\n"
        "</font></center>\r\n"
        "<hr>\r\n"
        "<address>\r\n"
        "ご連絡はホストの管理者までお願いします。\r\n"
        "</address>\r\n"
        "</body>\r\n"
        "</html>\r\n";
    return text;
}

std::string_view BuiltinCloseTemplate() {
    static constexpr std::string_view text =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
        "<html>\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
        "<title>ホストの接続先</title>\r\n"
        "</head>\r\n"
        "<body bgcolor=\"#E0FFFF\">\r\n"
        "<h1><font color=\"#FF8C00\">ホストへの接続案内</font></h1>\r\n"
        "<center><font color=\"#006666\">\r\n"
        "\t<b>ホストは %D %T から接続できません。</b><br>\r\n"
        "\t<b>接続が戻りしだい、このページに新しいアドレスを掲載します。</b>\r\n"
        "</font></center>\r\n"
        "<hr>\r\n"
        "<address>\r\n"
        "ご連絡はホストの管理者までお願いします。\r\n"
        "</address>\r\n"
        "</body>\r\n"
        "</html>\r\n";
    return text;
}

std::string_view BuiltinTemplateOf(int tabIndex) {
    return tabIndex == 1 ? BuiltinCloseTemplate() : BuiltinTemplate();
}
