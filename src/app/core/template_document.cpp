/*
 * Loads a tab's template and prepares its bytes for saving and for expansion. A file is read up to
 * a size limit, its encoding is detected, and its line breaks are made CR LF before the bytes are
 * held as a shared, immutable string in a TTemplateDocument. The document decodes its text only
 * when first asked for it. The save and expand paths compare the editor's text with that decoded
 * text, so unchanged text gives back the loaded bytes themselves. A missing file yields the tab's
 * built-in template, and the first start writes each missing template file from those same
 * built-ins.
 */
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
        // Any other index has no file, and the caller gets an empty name.
        return {};
    }
}

namespace {

// The editor's text for a template's bytes: decoded, up to the first zero character.
QString TemplateText(std::string_view bytes, TTemplateEncoding encoding) {
    QString text = DecodeText(bytes, encoding);
    // Text after the first U+0000 is dropped: bytes decoding to "ab\0cd" give the editor "ab".
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

} // namespace

TTemplateDocument::TTemplateDocument(TTemplateOrigin origin, TTemplateEncoding encoding,
                                     std::string bytes, std::optional<QString> text,
                                     std::string loadError)
    : Origin(origin), Encoding(encoding),
      Bytes(std::make_shared<const std::string>(std::move(bytes))), LoadError(std::move(loadError)),
      text_(std::move(text)) {}

const QString& TTemplateDocument::Text() const {
    // The text is decoded once and cached in the mutable text_, so a const document can still fill
    // it. A document given its text at construction or by SetText never decodes.
    if (!text_)
        text_ = TemplateText(*Bytes, Encoding);
    return *text_;
}

bool TTemplateDocument::MaySave(const std::optional<QString>& editorText) const {
    // For example, an Unloadable document with no editor, or with editor text equal to Text(),
    // refuses to save. A File or Builtin document may always save.
    return Origin != TTemplateOrigin::Unloadable || (editorText && *editorText != Text());
}

std::shared_ptr<const std::string>
TTemplateDocument::BytesToSave(const std::optional<QString>& editorText) const {
    // Unchanged or absent editor text shares the loaded Bytes pointer, so a save writes them back
    // byte for byte without re-encoding.
    if (!editorText || *editorText == Text())
        return Bytes;
    std::optional<std::string> encoded = EncodeText(*editorText, Encoding);
    // EncodeText gives nothing when a character has no code in the encoding, and the caller then
    // gets null.
    return encoded ? std::make_shared<const std::string>(std::move(*encoded)) : nullptr;
}

std::shared_ptr<const std::string>
TTemplateDocument::BytesToExpand(const std::optional<QString>& editorText) const {
    std::shared_ptr<const std::string> bytes = BytesToSave(editorText);
    if (bytes) {
        // The bytes are cut at the first zero byte into a new string, leaving the shared Bytes
        // untouched: "ab\0cd" expands as "ab". A null from BytesToSave passes through unchanged.
        const size_t zero = bytes->find('\0');
        if (zero != std::string::npos)
            bytes = std::make_shared<const std::string>(*bytes, 0, zero);
    }
    return bytes;
}

namespace {

EMemoLimitError TooLarge(const std::string& path) {
    return EMemoLimitError(FillIn(TrText("TTemplateDocument", "%1: more than %2 bytes"),
                                  {path, std::to_string(MaxTemplateBytes)}));
}

} // namespace

namespace {

// The file's bytes with every line break made CR LF, and their encoding; raises as
// LoadTemplateFile.
std::string ReadTemplateBytes(const std::string& path, TTemplateEncoding& encoding,
                              TFileStamp* stamp = nullptr) {
    // Line breaks only grow in the normalisation, so a file above the limit is too large
    // whatever it holds.
    std::optional<std::string> read = ReadWholeFileUpTo(path, MaxTemplateBytes, stamp);
    // ReadWholeFileUpTo gives nothing for a file above the limit, before its content is read.
    if (!read)
        throw TooLarge(path);
    encoding = DetectEncoding(*read);
    std::string bytes = NormaliseLineBreaks(std::move(*read), encoding);
    // Normalisation can push a file over the limit. A file of exactly MaxTemplateBytes with one
    // bare LF grows by one byte and is refused here.
    if (bytes.size() > MaxTemplateBytes)
        throw TooLarge(path);
    return bytes;
}

} // namespace

TLoadedTemplate LoadTemplateFile(const std::string& path) {
    TLoadedTemplate loaded;
    loaded.Bytes = ReadTemplateBytes(path, loaded.Encoding);
    loaded.Text = TemplateText(loaded.Bytes, loaded.Encoding);
    return loaded;
}

TTemplateDocument LoadTemplateDocument(const std::string& path, int tabIndex) {
    // No file exists yet, so the tab's built-in template is used, with no stamp.
    if (!PathExists(path))
        return BuiltinTemplateDocument(tabIndex);
    TTemplateEncoding encoding = TTemplateEncoding::Utf8;
    TFileStamp stamp;
    std::string bytes = ReadTemplateBytes(path, encoding, &stamp);
    TTemplateDocument document(TTemplateOrigin::File, encoding, std::move(bytes));
    // Bytes that the normalisation changed are not the file's.
    if (static_cast<int64_t>(document.Bytes->size()) == stamp.Size)
        document.Stamp = stamp;
    return document;
}

TTemplateDocument BuiltinTemplateDocument(int tabIndex) {
    return TTemplateDocument(TTemplateOrigin::Builtin, TTemplateEncoding::Utf8,
                             BuiltinTemplateOf(tabIndex));
}

void WriteMissingTemplates(const std::string& applicationDirectory) {
    // Only tabs 0 and 1 have file names. A failed write is ignored here.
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
