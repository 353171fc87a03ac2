#include "settings/secret_service_store.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <libsecret/secret.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// A locked keyring asks the user to unlock it; a user who walks away must not block the
// window thread for ever. D-Bus itself bounds the plain calls to 25 seconds.
constexpr std::chrono::seconds CallLimit{60};

const SecretSchema* PasswordSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = TSecretServiceStore::SchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = TSecretServiceStore::PathAttribute;
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// Cancels the libsecret call in progress when it outlives the limit.
class TCallWatchdog {
public:
    TCallWatchdog() : cancellable_(g_cancellable_new()) {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!finished_.wait_for(lock, CallLimit, [this] { return done_; }))
                g_cancellable_cancel(cancellable_);
        });
    }
    ~TCallWatchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_one();
        thread_.join();
        g_object_unref(cancellable_);
    }
    TCallWatchdog(const TCallWatchdog&) = delete;
    TCallWatchdog& operator=(const TCallWatchdog&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    std::thread thread_;
};

[[noreturn]] void RaiseFrom(GError* error, const char* what) {
    std::string message = std::string("Secret Service: ") + what;
    if (error) {
        message += ": ";
        message += error->message;
        g_error_free(error);
    }
    throw ECredentialStoreError(message);
}

std::string ItemLabel(const std::string& settingsPath) {
    return "Orvane FTP password (" + settingsPath + ")";
}

} // namespace

bool TSecretServiceStore::SessionBusConfigured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    // Without the variable GLib looks for the user's bus at $XDG_RUNTIME_DIR/bus, and only
    // when that is missing falls back to autolaunching one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return false;
    struct stat info {};
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::optional<std::string> TSecretServiceStore::Read(const std::string& settingsPath) {
    if (!SessionBusConfigured())
        throw ECredentialStoreError("Secret Service: no session bus");
    TCallWatchdog watchdog;
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        PasswordSchema(), watchdog.Cancellable(), &error, PathAttribute, settingsPath.c_str(),
        static_cast<const char*>(nullptr));
    if (error)
        RaiseFrom(error, "lookup failed");
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string password(bytes, length);
    secret_value_unref(value);
    return password;
}

void TSecretServiceStore::Write(const std::string& settingsPath, const std::string& password) {
    if (!SessionBusConfigured())
        throw ECredentialStoreError("Secret Service: no session bus");
    TCallWatchdog watchdog;
    GError* error = nullptr;
    SecretValue* value =
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    const gboolean stored = secret_password_store_binary_sync(
        PasswordSchema(), SECRET_COLLECTION_DEFAULT, ItemLabel(settingsPath).c_str(), value,
        watchdog.Cancellable(), &error, PathAttribute, settingsPath.c_str(),
        static_cast<const char*>(nullptr));
    secret_value_unref(value);
    if (!stored || error)
        RaiseFrom(error, "the password could not be stored");
}

void TSecretServiceStore::Remove(const std::string& settingsPath) {
    if (!SessionBusConfigured())
        throw ECredentialStoreError("Secret Service: no session bus");
    TCallWatchdog watchdog;
    GError* error = nullptr;
    secret_password_clear_sync(PasswordSchema(), watchdog.Cancellable(), &error, PathAttribute,
                               settingsPath.c_str(), static_cast<const char*>(nullptr));
    if (error)
        RaiseFrom(error, "the password could not be removed");
}
