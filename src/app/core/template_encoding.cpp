/*
 * Detects, decodes and encodes the byte encodings a template may come in. Detection first checks
 * the bytes strictly as UTF-8. It then asks iconv whether the whole input converts from code page
 * 932, then from code page 1252, and otherwise falls back to Latin-1, which accepts any byte.
 * UTF-8 and Latin-1 use Qt's converters, while the two Windows code pages go through UTF-8 with
 * iconv. Encoding refuses a character that has no code rather than substituting one, and
 * FirstUnrepresentable finds that character for messages.
 */
#include "app/core/template_encoding.h"

#include "app/core/block_scan.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

// glibc's iconv holds the Windows code pages that Qt's own converters lack.
const char* IconvName(TTemplateEncoding encoding) {
    switch (encoding) {
    case TTemplateEncoding::ShiftJis:
        return "CP932";
    case TTemplateEncoding::Windows1252:
        return "CP1252";
    default:
        // UTF-8 and Latin-1 are handled through Qt and have no iconv name here.
        return nullptr;
    }
}

struct IconvCloser {
    void operator()(void* handle) const { ::iconv_close(static_cast<iconv_t>(handle)); }
};

// Converts the whole input or nothing: an invalid or unconvertible sequence fails the call.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input) {
    const iconv_t raw = ::iconv_open(to, from);
    if (raw == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // IconvCloser closes the handle on every return path.
    const std::unique_ptr<void, IconvCloser> handle(raw);

    std::string output;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char chunk[4096];
    for (;;) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        // A final call with no input flushes any shift state.
        const size_t result = inLeft > 0 ? ::iconv(raw, &in, &inLeft, &out, &outLeft)
                                         : ::iconv(raw, nullptr, nullptr, &out, &outLeft);
        // Output is appended before the result is checked, because a call that stops with E2BIG
        // has still written into the chunk.
        output.append(chunk, sizeof chunk - outLeft);
        if (result == static_cast<size_t>(-1)) {
            // E2BIG only means the 4096-byte chunk filled up, so the loop continues converting the
            // rest into a fresh chunk.
            if (errno == E2BIG)
                continue;
            return std::nullopt; // EILSEQ or EINVAL: not convertible
        }
        // The conversion ends when all input is consumed and a call wrote nothing. A short input
        // takes one converting call, then a flushing call that writes nothing.
        if (inLeft == 0 && out == chunk)
            return output;
    }
}

// Whether all of the bytes are UTF-8: every sequence complete (a text that ends inside one
// is no UTF-8, its last bytes would be lost), no overlong form, no surrogate, nothing above
// U+10FFFF.
bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    // ASCII bytes are skipped eight at a time, so only non-ASCII lead bytes are examined.
    while ((i = NextNonAsciiByte(bytes, i)) < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // 0xC0 and 0xC1 would only start overlong forms, and continuation bytes or leads above
        // 0xF4 cannot start a sequence, so all of these fall to the else and fail.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            // Only the second byte has the narrowed range, and later bytes must be 0x80-0xBF. For
            // example, E0 9F 80 fails because 0x9F is below 0xA0.
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

const char* EncodingName(TTemplateEncoding encoding) {
    switch (encoding) {
    case TTemplateEncoding::Utf8:
        return "UTF-8";
    case TTemplateEncoding::ShiftJis:
        return "Shift-JIS";
    case TTemplateEncoding::Windows1252:
        return "Windows-1252";
    case TTemplateEncoding::Latin1:
        return "Latin-1";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

TTemplateEncoding DetectEncoding(std::string_view bytes) {
    // Pure ASCII passes as UTF-8.
    if (IsValidUtf8(bytes))
        return TTemplateEncoding::Utf8;
    for (const TTemplateEncoding candidate :
         {TTemplateEncoding::ShiftJis, TTemplateEncoding::Windows1252}) {
        // Convert must succeed for the whole input, and its converted text is discarded.
        if (Convert("UTF-8", IconvName(candidate), bytes))
            return candidate;
    }
    // Latin-1 decodes every byte, so it is the last resort.
    return TTemplateEncoding::Latin1;
}

QString DecodeText(std::string_view bytes, TTemplateEncoding encoding) {
    const auto size = static_cast<qsizetype>(bytes.size());
    switch (encoding) {
    case TTemplateEncoding::Utf8: {
        // ConvertInitialBom keeps a leading byte-order mark in the text, so an edited text
        // re-encoded as UTF-8 still begins with it.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(bytes.data(), size));
    }
    case TTemplateEncoding::Latin1:
        return QString::fromLatin1(bytes.data(), size);
    default:
        break;
    }
    const std::optional<std::string> utf8 = Convert("UTF-8", IconvName(encoding), bytes);
    // Bytes that iconv rejects are shown as Latin-1 rather than lost.
    return utf8 ? QString::fromStdString(*utf8) : QString::fromLatin1(bytes.data(), size);
}

std::optional<std::string> EncodeText(const QString& text, TTemplateEncoding encoding) {
    if (encoding == TTemplateEncoding::Latin1) {
        // Latin-1 covers U+0000-U+00FF only, and any higher code unit, including a surrogate, has
        // no code. For example, "é" passes and "€" does not.
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return std::nullopt;
        }
        return text.toLatin1().toStdString();
    }
    QStringEncoder encoder(QStringConverter::Utf8);
    // UTF-8 is also iconv's input form, so an unpaired surrogate fails UTF-8 and both code pages
    // here.
    const QByteArray utf8 = encoder.encode(text);
    if (encoder.hasError()) // an unpaired surrogate
        return std::nullopt;
    if (encoding == TTemplateEncoding::Utf8)
        return utf8.toStdString();
    return Convert(IconvName(encoding), "UTF-8", std::string_view(utf8.data(), utf8.size()));
}

QString FirstUnrepresentable(const QString& text, TTemplateEncoding encoding) {
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate is taken together with the next unit, so a character outside the BMP is
        // tested whole.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        // Each character is encoded on its own, so the first failure is returned. For example,
        // "a€" in Latin-1 gives "€".
        if (!EncodeText(character, encoding))
            return character;
        i += length;
    }
    return {};
}

bool IsLeadByte(unsigned char byte, TTemplateEncoding encoding) {
    return encoding == TTemplateEncoding::ShiftJis &&
           ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
}
