#pragma once

#include "app/core/template_encoding.h"

#include <string>
#include <string_view>

// Makes every line break of a template's bytes a CR LF: a CR LF pair stays, a lone CR and a
// lone LF each become CR LF. Both bytes of a double-byte character are stepped over, so a
// second byte is never taken for a break.
std::string NormaliseLineBreaks(std::string_view bytes, TTemplateEncoding encoding);
