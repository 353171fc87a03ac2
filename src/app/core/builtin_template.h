#pragma once

#include <string>

// The built-in page templates, each an HTML page in UTF-8 whose lines end with CR LF, their
// words in the run's language. The first start writes them as open.html and close.html; the
// editor holds them while no file of its tab can be loaded.

// The open page's template, which the editor holds until a template file is loaded over
// it: 19 lines that publish the address twice (%I).
std::string BuiltinTemplate();

// The close page's template: says that the host is not reachable since the date and time
// of the publish (%D %T).
std::string BuiltinCloseTemplate();

// The built-in template of a tab: 0 ("接続開始") the open page's, 1 ("接続終了") the close
// page's.
std::string BuiltinTemplateOf(int tabIndex);
