/*
 * Maps a Windows font name to a QFont of the given pixel size. "Terminal" becomes the system's
 * fixed-pitch font, four Japanese names become an IPA family with a Noto CJK fallback, and any
 * other name keeps Qt's default family.
 */
#include "app/font_mapping.h"

#include <QFontDatabase>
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

} // namespace

QFont MappedFont(const QString& windowsName, int pixelSize) {
    QFont font;
    if (windowsName == QStringLiteral("Terminal")) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        for (const TFontMapping& mapping : Mappings) {
            if (windowsName == QString::fromUtf16(mapping.WindowsName)) {
                // Both families are listed, so Qt can use the Noto family when the IPA one is not
                // installed.
                font.setFamilies(QStringList{QString::fromLatin1(mapping.Family),
                                             QString::fromLatin1(mapping.Fallback)});
                break;
            }
        }
    }
    font.setPixelSize(pixelSize);
    return font;
}
