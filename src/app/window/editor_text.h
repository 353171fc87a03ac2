#pragma once

#include <QString>

class QPlainTextEdit;

// The editor separates lines by paragraphs; templates separate them by CR LF. These keep
// every other character as it is (a no-break space stays one, unlike toPlainText()).

// The template text of the editor: its lines joined by CR LF, whether the editor separates
// them as paragraphs (Enter) or as lines within one (Shift+Enter).
QString EditorText(const QPlainTextEdit& editor);

// Replaces the editor's text by a template text whose lines are separated by CR LF.
void SetEditorText(QPlainTextEdit& editor, const QString& templateText);
