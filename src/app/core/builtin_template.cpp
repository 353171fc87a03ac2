/*
 * Supplies the two built-in page templates as translatable text under the "BuiltinTemplate"
 * context, keyed by their Japanese source. Each template has its LF line ends turned into CR LF
 * before it is returned. BuiltinTemplateOf picks one of them by the editor's tab index.
 */
#include "app/core/builtin_template.h"

#include "framework/translated_text.h"

namespace {

// The templates are written with LF alone, which a translation file keeps as it is; the
// page gets CR LF.
std::string WithCrLf(const std::string& lines) {
    // Expects text with LF alone: every LF gets a CR in front of it, whatever byte comes before.
    // For example, "a\nb\n" (4 bytes) becomes "a\r\nb\r\n" (6 bytes).
    std::string text;
    // The 32 extra bytes are only a first guess; a longer result simply reallocates.
    text.reserve(lines.size() + 32);
    for (const char c : lines) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

} // namespace

std::string BuiltinTemplate() {
    return WithCrLf(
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
               "</html>\n"));
}

// The close page uses %D and %T and no %I, since it is published while no address is reachable.
std::string BuiltinCloseTemplate() {
    return WithCrLf(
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
               "\t<b>ホストは %D %T から接続できません。</b><br>\n"
               "\t<b>接続が戻りしだい、このページに新しいアドレスを掲載します。</b>\n"
               "</font></center>\n"
               "<hr>\n"
               "<address>\n"
               "ご連絡はホストの管理者までお願いします。\n"
               "</address>\n"
               "</body>\n"
               "</html>\n"));
}

// Every index other than 1 gives the open page's template, out-of-range values included.
std::string BuiltinTemplateOf(int tabIndex) {
    return tabIndex == 1 ? BuiltinCloseTemplate() : BuiltinTemplate();
}
