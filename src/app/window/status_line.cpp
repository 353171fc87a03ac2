/*
 * Draws the label's text itself: ShownText() cuts it with "…" at the right to the contents width
 * less both margins, and paintEvent draws that text with the label's alignment, palette and
 * enabled state.
 */
#include "app/window/status_line.h"

#include <QPainter>
#include <QStyle>

QString TStatusLine::ShownText() const {
    // The margin is taken off each side, matching the rectangle paintEvent draws into.
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

void TStatusLine::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // the frame, if any
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                          ShownText(), foregroundRole());
}
