#pragma once

#include <QLabel>

// The window's status line (Panel1): a label that keeps its alignment while the text fits and
// elides a longer text at its end, so that the beginning (the address, the step) stays in
// sight. The whole text is its tooltip (TMainForm::SetStatus).
class TStatusLine : public QLabel {
public:
    using QLabel::QLabel;

    // The text as drawn: the whole text when it fits the line, else its beginning with "…".
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
