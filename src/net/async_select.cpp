#include "net/async_select.h"

namespace winsock::async_select {

int Register(int, TNotifyWindow*, uint32_t, long) {
    return 0;
}
void Drop(int) {}
bool IsRegisteredFor(int, long) {
    return false;
}
void ConnectStarted(int) {}
void ListenStarted(int) {}
void Accepted(int, int) {}
void Received(int) {}
void SendBlocked(int) {}

} // namespace winsock::async_select
