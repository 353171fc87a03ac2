/*
 * Carries posted messages through Qt's event queue: PostMessage wraps a copy of the message in a
 * MessageEvent of a type registered once per process. event() unwraps it into SendMessage, and the
 * destructor drops this window's events that are still queued.
 */
#include "framework/notify_window.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(const TMessage& message) : QEvent(MessageEventType), message(message) {}
    TMessage message;
};

} // namespace

TNotifyWindow::TNotifyWindow(Handler handler) : handler_(std::move(handler)) {}

TNotifyWindow::~TNotifyWindow() {
    QCoreApplication::removePostedEvents(this, MessageEventType);
}

void TNotifyWindow::PostMessage(uint32_t msg, uint32_t wParam, uint32_t lParam) {
    QCoreApplication::postEvent(this, new MessageEvent(TMessage{msg, wParam, lParam, 0}));
}

void TNotifyWindow::SendMessage(TMessage& message) {
    if (handler_)
        handler_(message);
}

bool TNotifyWindow::event(QEvent* event) {
    if (event->type() != MessageEventType)
        return QObject::event(event);
    // The handler works on the event's copy, so a Result it sets for a posted message goes
    // nowhere.
    SendMessage(static_cast<MessageEvent*>(event)->message);
    return true;
}
