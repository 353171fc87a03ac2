#pragma once

#include <string>
#include <string_view>

// Text from outside (a server's reply, a certificate's name, a web server's reason) on its
// way out of the process: to a terminal, a log, the publish record, a hook's environment or
// a notification. Control characters there could move the cursor, recolour or rewrite a
// terminal, or forge lines of a log: each one is replaced by a visible escape.
//
// Escaped: the C0 controls but tab (and line feed, when line breaks are kept), DEL, and the
// C1 controls U+0080 to U+009F in their UTF-8 form, as "\x1B", "\x7F" and "\u009B". Every
// other byte, a backslash included, stays as it is (pure).
std::string VisibleText(std::string_view text, bool keepLineBreaks = true);
