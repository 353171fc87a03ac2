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

std::shared_ptr<const std::string> GeneratePageFile(const std::string& path,
                                                    const TPageInput& input, TStringList& lines) {
    // One reading of the clock for the whole page; each value is made only when the
    // template uses it.
    const QDateTime now = QDateTime::currentDateTime();
    TPlaceholderValues values;
    values.Date = [&] { return Encode(RegionalShortDate(now.date()), path, input.Encoding); };
    values.Time = [&] { return Encode(RegionalLongTime(now.time()), path, input.Encoding); };
    values.Address = [&] { return input.Address; };
    values.FreeText = [&] { return Encode(input.FreeText, path, input.Encoding); };

    // One buffer of the page: the lines share it (they hold the new page even when the
    // file cannot be written), the file is written from it, and the publish sends it.
    auto page = std::make_shared<const std::string>(
        AsCrLfLines(ExpandTemplate(input.TemplateBytes, values)));
    lines.ShareText(page);
    // Every generation writes it anew: replaced whole by a rename, without the flushes.
    ReplaceFileByRename(path, *page);
    return page;
}
