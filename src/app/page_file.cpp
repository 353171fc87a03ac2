/*
 * Writes a page file: the template's placeholders are filled with values in the template's
 * encoding, and the lines are saved to path.
 */
#include "app/page_file.h"

#include "app/page_generator.h"
#include "app/regional_format.h"
#include "app/template_document.h"
#include "framework/string_list.h"

#include <QDate>
#include <QTime>

namespace {

std::string Encode(const QString& value, const std::string& path, TTemplateEncoding encoding) {
    std::optional<std::string> bytes = EncodeText(value, encoding);
    if (!bytes)
        ThrowUnrepresentable(path, value, encoding);
    return std::move(*bytes);
}

} // namespace

void GeneratePageFile(const std::string& path, const TPageInput& input, TStringList& lines) {
    TPlaceholderValues values;
    values.Date = [&] {
        return Encode(RegionalShortDate(QDate::currentDate()), path, input.Encoding);
    };
    values.Time = [&] {
        return Encode(RegionalLongTime(QTime::currentTime()), path, input.Encoding);
    };
    values.Address = input.Address;
    // The free text is encoded even when the template has no %S, so text that the encoding cannot
    // hold fails every page; date and time are encoded only where they appear.
    values.FreeText = Encode(input.FreeText, path, input.Encoding);

    lines.SetText(ExpandTemplate(input.TemplateBytes, values));
    lines.SaveToFile(path);
}
