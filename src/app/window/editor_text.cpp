#include "app/window/editor_text.h"

#include <QPlainTextEdit>
#include <QTextDocument>

QString EditorText(const QPlainTextEdit& editor) {
    QString text = editor.document()->toRawText();
    // Paragraphs, and the line separators that Shift+Enter inserts within one, are lines.
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

void SetEditorText(QPlainTextEdit& editor, const QString& templateText) {
    QString text = templateText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    editor.setPlainText(text);
}
