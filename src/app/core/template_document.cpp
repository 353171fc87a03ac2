#include "app/core/template_document.h"

#include "app/core/builtin_template.h"
#include "app/core/line_breaks.h"
#include "framework/exception.h"
#include "framework/file_io.h"
#include "framework/translated_text.h"

std::string TemplateFileName(int tabIndex) {
    switch (tabIndex) {
    case 0:
        return "open.html";
    case 1:
        return "close.html";
    default:
        return {};
    }
}

bool TTemplateDocument::MaySave(const QString& editorText) const {
    return Origin != TTemplateOrigin::Unloadable || editorText != Text;
}

std::optional<std::string> TTemplateDocument::BytesToSave(const QString& editorText) const {
    if (editorText == Text)
        return Bytes;
    return EncodeText(editorText, Encoding);
}

std::optional<std::string> TTemplateDocument::BytesToExpand(const QString& editorText) const {
    std::optional<std::string> bytes = BytesToSave(editorText);
    if (bytes) {
        const size_t zero = bytes->find('\0');
        if (zero != std::string::npos)
            bytes->resize(zero);
    }
    return bytes;
}

namespace {

EMemoLimitError TooLarge(const std::string& path) {
    return EMemoLimitError(FillIn(TrText("TTemplateDocument", "%1: more than %2 bytes"),
                                  {path, std::to_string(MaxTemplateBytes)}));
}

} // namespace

TLoadedTemplate LoadTemplateFile(const std::string& path) {
    // Line breaks only grow in the normalisation, so a file above the limit is too large
    // whatever it holds.
    const std::optional<std::string> read = ReadWholeFileUpTo(path, MaxTemplateBytes);
    if (!read)
        throw TooLarge(path);
    const std::string& raw = *read;
    TLoadedTemplate loaded;
    loaded.Encoding = DetectEncoding(raw);
    loaded.Bytes = NormaliseLineBreaks(raw, loaded.Encoding);
    if (loaded.Bytes.size() > MaxTemplateBytes)
        throw TooLarge(path);
    loaded.Text = DecodeText(loaded.Bytes, loaded.Encoding);
    const qsizetype zero = loaded.Text.indexOf(QChar(0));
    if (zero >= 0)
        loaded.Text.truncate(zero);
    return loaded;
}

TTemplateDocument LoadTemplateDocument(const std::string& path, int tabIndex) {
    if (!PathExists(path))
        return BuiltinTemplateDocument(tabIndex);
    TLoadedTemplate loaded = LoadTemplateFile(path);
    return TTemplateDocument{TTemplateOrigin::File,
                             loaded.Encoding,
                             std::move(loaded.Bytes),
                             std::move(loaded.Text),
                             {}};
}

TTemplateDocument BuiltinTemplateDocument(int tabIndex) {
    const std::string bytes = BuiltinTemplateOf(tabIndex);
    return TTemplateDocument{TTemplateOrigin::Builtin,
                             TTemplateEncoding::Utf8,
                             bytes,
                             QString::fromStdString(bytes),
                             {}};
}

void WriteMissingTemplates(const std::string& applicationDirectory) {
    for (const int tab : {0, 1}) {
        const std::string path = applicationDirectory + TemplateFileName(tab);
        if (!PathExists(path))
            (void)TryWriteFileAtomically(path, BuiltinTemplateOf(tab));
    }
}

void ThrowUnrepresentable(const std::string& path, const QString& text,
                          TTemplateEncoding encoding) {
    const QString character = FirstUnrepresentable(text, encoding);
    throw Exception(EFCreateError(path).Message + " " +
                    FillIn(TrText("TTemplateDocument", "(文字 \"%1\" は %2 で表せません)"),
                           {character.toStdString(), EncodingName(encoding)}));
}
