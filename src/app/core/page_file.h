#pragma once

#include "app/core/template_encoding.h"

#include <QString>
#include <memory>
#include <string>
#include <string_view>

class TStringList;

// What a page is made of: the template's bytes and encoding, the address and the free text.
struct TPageInput {
    std::string_view TemplateBytes; // up to the template's first zero byte
    TTemplateEncoding Encoding = TTemplateEncoding::Utf8;
    std::string Address; // %I: "???" when no address is chosen
    QString FreeText;    // %S, encoded in the template's encoding
};

// Generates the page (ip.html) from the input, writes it to path and returns its bytes: the
// placeholders expanded (%D and %T in the regional short date and long time, from one
// reading of the clock; each value made only when the template uses it) into one buffer,
// made CR LF lines, which `lines` then hold (sharing the page's bytes, not split), and
// written from that buffer. An inserted value that has no code in the template's encoding
// raises the file-creation error naming the character; EFCreateError when the file cannot
// be written (`lines` then hold the new page).
std::shared_ptr<const std::string> GeneratePageFile(const std::string& path,
                                                    const TPageInput& input, TStringList& lines);
