#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

// The byte encodings a template file may come in. Files written on Linux are UTF-8;
// templates brought over from Windows are usually Shift-JIS (code page 932); a few are in
// a Western code page. Whatever a file holds, it must open readable and save back
// byte for byte.
enum class TTemplateEncoding {
    Utf8,
    ShiftJis,    // Windows code page 932 (Shift-JIS with the NEC and IBM extensions)
    Windows1252, // Western Windows code page
    Latin1,      // every byte one character; decodes anything, so it comes last
};

// A short name for messages ("UTF-8", "Shift-JIS", ...).
const char* EncodingName(TTemplateEncoding encoding);

// The encoding of a template file's bytes: UTF-8 when they are valid UTF-8, else code page
// 932 when they decode as such, else Windows-1252 when every byte is defined there, else
// Latin-1.
TTemplateEncoding DetectEncoding(std::string_view bytes);

// The text the bytes stand for. Latin-1 and UTF-8 keep every byte (a byte-order mark stays
// in the text); for the other encodings the bytes are expected to be valid.
QString DecodeText(std::string_view bytes, TTemplateEncoding encoding);

// The bytes of the text in the encoding, or nothing when a character of the text has no
// code there (never a replacement character).
std::optional<std::string> EncodeText(const QString& text, TTemplateEncoding encoding);

// The first character of the text that the encoding cannot represent (for messages), or an
// empty string when there is none.
QString FirstUnrepresentable(const QString& text, TTemplateEncoding encoding);

// Whether the byte opens a double-byte character in the encoding (Shift-JIS lead bytes
// 0x81-0x9F and 0xE0-0xFC); never true in the other encodings.
bool IsLeadByte(unsigned char byte, TTemplateEncoding encoding);
