#pragma once

#include "app/core/template_encoding.h"
#include "framework/file_io.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

// The template files of the two tabs, in the application directory.
// Tab 0 ("接続開始") is open.html, tab 1 ("接続終了") close.html; other indexes have none.
std::string TemplateFileName(int tabIndex);

// What the editor's text is, for the template file of its tab.
enum class TTemplateOrigin {
    File,       // the file's content, loaded
    Builtin,    // the built-in template: no file exists yet, and the first save creates it
    Unloadable, // a file exists but could not be loaded: the editor does not hold its content
};

// Where the editor's text came from: the template as loaded, so that a save of unchanged
// text gives back the loaded bytes exactly and an edited text is written in the file's own
// encoding.
//
// The methods take the editor's text as an optional: nothing when there is no editor (a run
// without a window), whose text is then the document's own. Such a run never decodes the
// bytes, and its template is held once, in its encoding; the publish shares the bytes.
struct TTemplateDocument {
    TTemplateDocument() = default;
    // `text`: the editor's text right after the load; nothing: decoded from the bytes when
    // first asked for.
    TTemplateDocument(TTemplateOrigin origin, TTemplateEncoding encoding, std::string bytes,
                      std::optional<QString> text = std::nullopt, std::string loadError = {});

    TTemplateOrigin Origin = TTemplateOrigin::Builtin;
    TTemplateEncoding Encoding = TTemplateEncoding::Utf8;
    // The file's bytes with every line break made CR LF; never null.
    std::shared_ptr<const std::string> Bytes = std::make_shared<const std::string>();
    std::string LoadError; // why the file could not be loaded (Unloadable only)
    // The file's stamp when Bytes were read from it or written to it; nothing when unknown.
    // A file with this stamp still holds Bytes, so a save of them need not read it. (A write
    // in place of the same size within the clock tick of the read keeps the stamp: the save
    // then leaves that newer content as it is.)
    std::optional<TFileStamp> Stamp;

    // The editor's text right after the load (CR LF breaks, up to the first zero character):
    // the bytes decoded on the first call, unless SetText gave it.
    const QString& Text() const;
    void SetText(QString text) { text_ = std::move(text); }

    // Whether a save may write the editor's text to the file. Never over a file that exists
    // but could not be loaded: the editor holds something else, unless the user has typed a
    // new text since, and then writing it is what the user asked for.
    bool MaySave(const std::optional<QString>& editorText) const;

    // The bytes to write for the editor's text: the loaded bytes themselves when the text is
    // unchanged, otherwise the text in the document's encoding; null when a character of the
    // text has no code in that encoding.
    std::shared_ptr<const std::string> BytesToSave(const std::optional<QString>& editorText) const;

    // The bytes the page generator expands: as BytesToSave, but never beyond a zero byte,
    // since the editor ends its text there.
    std::shared_ptr<const std::string>
    BytesToExpand(const std::optional<QString>& editorText) const;

private:
    mutable std::optional<QString> text_;
};

// The largest template the editor takes, in bytes after line-break normalisation.
constexpr size_t MaxTemplateBytes = 16 * 1024 * 1024;

// A template file as the editor shows it: read, line breaks made CR LF, decoded.
// EFOpenError when the file cannot be read, EMemoLimitError above MaxTemplateBytes (a size
// checked before the file is read, so a huge file costs no memory).
struct TLoadedTemplate {
    TTemplateEncoding Encoding;
    std::string Bytes;
    QString Text; // the decoded text up to its first zero character
};
TLoadedTemplate LoadTemplateFile(const std::string& path);

// The template for a tab: the file's when one is at the path (raising as LoadTemplateFile),
// the tab's built-in template when none exists.
TTemplateDocument LoadTemplateDocument(const std::string& path, int tabIndex = 0);

// The document of a tab's built-in template, as the editor holds it before any file is
// loaded.
TTemplateDocument BuiltinTemplateDocument(int tabIndex = 0);

// The first start: writes each template file of the application directory (ending with
// "/") that does not exist yet with its tab's built-in template, so that both pages can be
// published from then on. A file that cannot be written is left missing: the save at the
// close and the close page's run report that in their own words.
void WriteMissingTemplates(const std::string& applicationDirectory);

// The error for a text that cannot be written in the encoding: the file-creation message
// with the offending character and the encoding's name.
[[noreturn]] void ThrowUnrepresentable(const std::string& path, const QString& text,
                                       TTemplateEncoding encoding);
