#include "app/core/page_file.h"

#include "app/core/line_breaks.h"
#include "app/core/page_generator.h"
#include "app/core/regional_format.h"
#include "app/core/template_document.h"
#include "framework/file_io.h"
#include "framework/string_list.h"

#include <QDateTime>

namespace {

std::string Encode(const QString& value, const std::string& path, TTemplateEncoding encoding) {
    std::optional<std::string> bytes = EncodeText(value, encoding);
    if (!bytes)
        ThrowUnrepresentable(path, value, encoding);
    return std::move(*bytes);
}

} // namespace

void GeneratePageFile(const std::string& path, const TPageInput& input, TStringList& lines) {
    // One reading of the clock for the whole page; each value is made only when the
    // template uses it.
    const QDateTime now = QDateTime::currentDateTime();
    TPlaceholderValues values;
    values.Date = [&] { return Encode(RegionalShortDate(now.date()), path, input.Encoding); };
    values.Time = [&] { return Encode(RegionalLongTime(now.time()), path, input.Encoding); };
    values.Address = [&] { return input.Address; };
    values.FreeText = [&] { return Encode(input.FreeText, path, input.Encoding); };

    // The page's bytes are written as they are made; the lines are split off them (they
    // hold the new page even when the file cannot be written), not joined again for it.
    const std::string page = AsCrLfLines(ExpandTemplate(input.TemplateBytes, values));
    lines.SetText(page);
    // Every generation writes it anew: replaced whole by a rename, without the flushes.
    ReplaceFileByRename(path, page);
}
