#pragma once

#include <optional>
#include <string_view>

// What a connection script asks for with the program's first argument.

// The two pages an unattended run publishes: tab "接続開始" (open.html) and tab "接続終了"
// (close.html).
enum class TPublishedPage { Open, Close };

// The page the first argument asks for: upper-cased letter by letter (a to z only), it
// contains "O" (the open page) or else "C" (the close page); any other argument asks for no
// unattended run. So "o", "/O", "open" and "-C" all count. The window and the run without a
// display both decide by this rule.
std::optional<TPublishedPage> UnattendedPage(std::string_view firstArgument);
