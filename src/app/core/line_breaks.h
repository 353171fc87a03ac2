#pragma once

#include "app/core/template_encoding.h"

#include <string>
#include <string_view>

// Makes every line break of a template's bytes a CR LF: a CR LF pair stays, a lone CR and a
// lone LF each become CR LF. Both bytes of a double-byte character are stepped over, so a
// second byte is never taken for a break. Moves the bytes when nothing is to change.
std::string NormaliseLineBreaks(std::string bytes, TTemplateEncoding encoding);

// The page as lines: every CR, LF or CR LF (any byte, whatever the encoding) a CR LF, and a
// CR LF after a last line that has none; empty text stays empty. The same bytes as
// splitting into a TStringList and writing it, without the lines. Moves the text when
// nothing is to change.
std::string AsCrLfLines(std::string text);
