/*
 * Names the tabs' template files, loads a template into CR LF bytes plus decoded text, and picks
 * the bytes to save or expand for the editor's text. Keeping both forms lets unchanged text give
 * back its exact bytes, while edited text is re-encoded and yields nothing when a character has no
 * code.
 */
#include "app/template_document.h"

#include "app/line_breaks.h"
#include "framework/exception.h"
#include "framework/file_io.h"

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

std::optional<std::string> TTemplateDocument::BytesToSave(const QString& editorText) const {
    // Unchanged text returns the loaded bytes whole, including any past a zero, which the loaded
    // text drops.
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

TLoadedTemplate LoadTemplateFile(const std::string& path) {
    const std::string raw = ReadWholeFile(path);
    if (raw.size() > MaxTemplateBytes)
        throw EMemoLimitError();
    TLoadedTemplate loaded;
    loaded.Encoding = DetectEncoding(raw);
    loaded.Bytes = NormaliseLineBreaks(raw, loaded.Encoding);
    // Checked again because making every line break CR LF can grow the bytes past the limit.
    if (loaded.Bytes.size() > MaxTemplateBytes)
        throw EMemoLimitError();
    loaded.Text = DecodeText(loaded.Bytes, loaded.Encoding);
    const qsizetype zero = loaded.Text.indexOf(QChar(0));
    if (zero >= 0)
        loaded.Text.truncate(zero);
    return loaded;
}

void ThrowUnrepresentable(const std::string& path, const QString& text,
                          TTemplateEncoding encoding) {
    const QString character = FirstUnrepresentable(text, encoding);
    throw Exception(EFCreateError(path).Message + " (文字 \"" + character.toStdString() + "\" は " +
                    EncodingName(encoding) + " で表せません)");
}
