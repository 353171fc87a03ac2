#include "app/window/font_mapping.h"

#include <QFontMetrics>
#include <QStringList>

namespace {

struct TFontMapping {
    const char16_t* WindowsName;
    const char* Family;
    const char* Fallback; // a CJK family that Debian also ships
};

constexpr TFontMapping Mappings[] = {
    {u"ＭＳ Ｐ明朝", "IPAPMincho", "Noto Serif CJK JP"},
    {u"ＭＳ 明朝", "IPAMincho", "Noto Serif CJK JP"},
    {u"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"},
    {u"ＭＳ ゴシック", "IPAGothic", "Noto Sans CJK JP"},
};

// "Terminal" is a raster font whose size is its character cell; DejaVu Sans Mono (Debian's
// fonts-dejavu-core) stands in for it, IPAGothic draws the Japanese text in the same cells.
const char* const TerminalFamily = "DejaVu Sans Mono";
const char* const TerminalFallback = "IPAGothic";

// The largest pixel size whose line height fits the raster font's cell, so that a memo sized
// for so many lines of the raster font shows them all.
QFont TerminalFont(int cellHeight) {
    QFont font;
    font.setFamilies(
        QStringList{QString::fromLatin1(TerminalFamily), QString::fromLatin1(TerminalFallback)});
    font.setStyleHint(QFont::TypeWriter);
    for (int pixelSize = cellHeight; pixelSize > 1; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).height() <= cellHeight)
            break;
    }
    return font;
}

} // namespace

QFont MappedFont(const QString& windowsName, int pixelSize) {
    if (windowsName == QStringLiteral("Terminal"))
        return TerminalFont(pixelSize);
    QFont font;
    for (const TFontMapping& mapping : Mappings) {
        if (windowsName == QString::fromUtf16(mapping.WindowsName)) {
            font.setFamilies(QStringList{QString::fromLatin1(mapping.Family),
                                         QString::fromLatin1(mapping.Fallback)});
            break;
        }
    }
    font.setPixelSize(pixelSize);
    return font;
}
