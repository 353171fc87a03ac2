/*
 * Shows a desktop notification through a helper module loaded at run time, and builds the summary
 * line for a failed unattended run. Notify returns 0 without trying when no session bus is named,
 * and also when the module's entry cannot be found. Otherwise it returns whatever the entry
 * returns.
 */
#include "app/cli/desktop_notification.h"

#include "framework/application.h"
#include "framework/helper_module.h"
#include "framework/translated_text.h"
#include "framework/visible_text.h"

#include <cstdlib>

namespace desktop_notification {

namespace {

// A session bus can answer only when its address is named or a runtime folder holds it.
bool SessionBusNamed() {
    // Checks only that a variable is set and not empty; whether a bus answers is left to the
    // module.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return (address != nullptr && *address != '\0') || (runtime != nullptr && *runtime != '\0');
}

} // namespace

std::string FailureSummary(const std::string& page, bool pageWentOut) {
    // Any page text other than exactly "open" gets the close-page wording.
    const bool open = page == "open";
    if (pageWentOut)
        return open ? TrText("desktop_notification",
                             "The open page went out, but the server does not serve it as sent")
                    : TrText("desktop_notification",
                             "The close page went out, but the server does not serve it as sent");
    return open ? TrText("desktop_notification", "The open page was not published")
                : TrText("desktop_notification", "The close page was not published");
}

uint32_t Notify(const std::string& summary, const std::string& body, uint32_t replacesId,
                std::chrono::milliseconds timeLimit) {
    if (!SessionBusNamed())
        return 0;
    std::string loadError;
    const auto entry =
        reinterpret_cast<TEntry>(HelperModuleEntry(ModuleName, EntryName, loadError));
    if (entry == nullptr) {
        WriteWarningToStandardError(
            FillIn(TrText("desktop_notification", "No desktop notification: %1"), {loadError}));
        return 0;
    }
    // Both texts pass through VisibleText before the call; the expiry and the time limit go as
    // counts narrowed to int.
    return entry(VisibleText(summary), VisibleText(body), replacesId,
                 static_cast<int>(ExpiryTime.count()), static_cast<int>(timeLimit.count()));
}

} // namespace desktop_notification
