#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

constexpr uint32_t WM_USER = 0x0400;

// A window message as the components' handlers receive it.
struct TMessage {
    uint32_t Msg = 0;
    uint32_t WParam = 0;
    uint32_t LParam = 0;
    uint32_t Result = 0;
};

// The hidden window of a component: messages posted to it are delivered, one at a time and
// in posting order, to the handler on the thread that owns the window, whenever that
// thread's event loop runs (including inside ProcessMessages()).
class TNotifyWindow : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(TMessage&)>;

    explicit TNotifyWindow(Handler handler);
    ~TNotifyWindow() override;

    // Queues a message; safe from any thread. Messages still queued when the window is
    // destroyed are dropped.
    void PostMessage(uint32_t msg, uint32_t wParam, uint32_t lParam);

    // Delivers a message at once, on the calling thread.
    void SendMessage(TMessage& message);

protected:
    bool event(QEvent* event) override;

private:
    Handler handler_;
};
