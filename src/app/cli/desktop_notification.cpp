#include "app/cli/desktop_notification.h"

#include "app/modules/helper_module.h"
#include "framework/application.h"
#include "framework/translated_text.h"

#include <cstdlib>

namespace desktop_notification {

namespace {

// A session bus can answer only when its address is named or a runtime folder holds it.
bool SessionBusNamed() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return (address != nullptr && *address != '\0') || (runtime != nullptr && *runtime != '\0');
}

} // namespace

bool Notify(const std::string& summary, const std::string& body,
            std::chrono::milliseconds timeLimit) {
    if (!SessionBusNamed())
        return false;
    static std::string loadError;
    static const auto entry =
        reinterpret_cast<TEntry>(HelperModuleEntry(ModuleName, EntryName, loadError));
    if (entry == nullptr) {
        WriteWarningToStandardError(
            FillIn(TrText("desktop_notification", "No desktop notification: %1"), {loadError}));
        return false;
    }
    return entry(summary, body, static_cast<int>(timeLimit.count()));
}

} // namespace desktop_notification
