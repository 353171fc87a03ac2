#pragma once

#include "app/template_encoding.h"

#include <QString>
#include <optional>
#include <string>

// The template files of the two tabs, in the application directory.
// Tab 0 ("接続開始") is open.html, tab 1 ("接続終了") close.html; other indexes have none.
std::string TemplateFileName(int tabIndex);

// Where the editor's text came from: the template as loaded, so that a save of unchanged
// text gives back the loaded bytes exactly and an edited text is written in the file's own
// encoding.
struct TTemplateDocument {
    TTemplateEncoding Encoding = TTemplateEncoding::Utf8;
    std::string Bytes; // the file's bytes with every line break made CR LF
    QString Text;      // the editor's text right after the load (CR LF breaks)

    // The bytes to write for the editor's text: the loaded bytes when the text is unchanged,
    // otherwise the text in the document's encoding; nothing when a character of the text
    // has no code in that encoding.
    std::optional<std::string> BytesToSave(const QString& editorText) const;

    // The bytes the page generator expands: as BytesToSave, but never beyond a zero byte,
    // since the editor ends its text there.
    std::optional<std::string> BytesToExpand(const QString& editorText) const;
};

// The largest template the editor takes, in bytes after line-break normalisation.
constexpr size_t MaxTemplateBytes = 16 * 1024 * 1024;

// A template file as the editor shows it: read, line breaks made CR LF, decoded.
// EFOpenError when the file cannot be read, EMemoLimitError above MaxTemplateBytes.
struct TLoadedTemplate {
    TTemplateEncoding Encoding;
    std::string Bytes;
    QString Text; // the decoded text up to its first zero character
};
TLoadedTemplate LoadTemplateFile(const std::string& path);

// The error for a text that cannot be written in the encoding: the file-creation message
// with the offending character and the encoding's name.
[[noreturn]] void ThrowUnrepresentable(const std::string& path, const QString& text,
                                       TTemplateEncoding encoding);
