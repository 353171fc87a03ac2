#include "settings/secret_service_store.h"

#include "framework/translated_text.h"
#include "framework/watchdog.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <libsecret/secret.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <type_traits>

namespace {

// A locked keyring asks the user to unlock it; a user who walks away must not block the
// window thread for ever. D-Bus itself bounds the plain calls to 25 seconds.
constexpr std::chrono::seconds CallLimit{60};

// Only a run with a display may ask to unlock the keyring: without one nobody sees the
// prompt, and the run would wait the whole CallLimit for it.
bool MayPromptToUnlock() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return true;
    return false;
}

// libsecret and the GLib object and I/O libraries under it, loaded on the first call that
// needs them. A run without a session bus never gets this far, and so never pays for
// loading them (they are a good part of a short run's start-up).
struct TLibSecret {
    decltype(&secret_password_lookup_binary_sync) LookupBinary = nullptr;
    decltype(&secret_password_store_binary_sync) StoreBinary = nullptr;
    decltype(&secret_password_clear_sync) Clear = nullptr;
    decltype(&secret_value_new) ValueNew = nullptr;
    decltype(&secret_value_get) ValueGet = nullptr;
    decltype(&secret_value_unref) ValueUnref = nullptr;
    decltype(&g_cancellable_new) CancellableNew = nullptr;
    decltype(&g_cancellable_cancel) CancellableCancel = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
    decltype(&g_error_free) ErrorFree = nullptr;
    // For the runs that must not prompt: a search that unlocks nothing, and the default
    // collection's lock state.
    decltype(&secret_service_get_sync) ServiceGet = nullptr;
    decltype(&secret_service_search_sync) Search = nullptr;
    decltype(&secret_attributes_build) AttributesBuild = nullptr;
    decltype(&secret_item_get_locked) ItemLocked = nullptr;
    decltype(&secret_item_get_secret) ItemSecret = nullptr;
    decltype(&secret_collection_for_alias_sync) CollectionForAlias = nullptr;
    decltype(&secret_collection_get_locked) CollectionLocked = nullptr;
    decltype(&g_hash_table_unref) HashTableUnref = nullptr;
    decltype(&g_list_free_full) ListFreeFull = nullptr;
    decltype(&g_log_set_default_handler) LogSetDefaultHandler = nullptr;
};

// GLib's own messages (a libsecret assertion after a cancelled call, say) stay off stderr,
// which a connection script reads for Orvane's errors, unless ORVANE_DEBUG asks for them.
void DropGLibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void QuietenGLibMessages(const TLibSecret& library) {
    if (const char* debug = std::getenv("ORVANE_DEBUG"); debug != nullptr && *debug != '\0')
        return;
    library.LogSetDefaultHandler(DropGLibMessage, nullptr);
}

// The loaded library, or nullptr with the reason when it or one of its functions is missing.
const TLibSecret* LibSecret(std::string& reason) {
    static std::string loadError;
    static const TLibSecret* const library = []() -> const TLibSecret* {
        // Never unloaded: GLib's type system does not survive an unload.
        void* handle = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = ::dlerror();
            loadError = error ? error : "libsecret-1.so.0 cannot be loaded";
            return nullptr;
        }
        static TLibSecret functions;
        bool complete = true;
        const auto bind = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(handle, name));
            if (function == nullptr && complete) {
                complete = false;
                loadError = std::string("libsecret-1.so.0 lacks ") + name;
            }
        };
        bind(functions.LookupBinary, "secret_password_lookup_binary_sync");
        bind(functions.StoreBinary, "secret_password_store_binary_sync");
        bind(functions.Clear, "secret_password_clear_sync");
        bind(functions.ValueNew, "secret_value_new");
        bind(functions.ValueGet, "secret_value_get");
        bind(functions.ValueUnref, "secret_value_unref");
        bind(functions.CancellableNew, "g_cancellable_new");
        bind(functions.CancellableCancel, "g_cancellable_cancel");
        bind(functions.ObjectUnref, "g_object_unref");
        bind(functions.ErrorFree, "g_error_free");
        bind(functions.ServiceGet, "secret_service_get_sync");
        bind(functions.Search, "secret_service_search_sync");
        bind(functions.AttributesBuild, "secret_attributes_build");
        bind(functions.ItemLocked, "secret_item_get_locked");
        bind(functions.ItemSecret, "secret_item_get_secret");
        bind(functions.CollectionForAlias, "secret_collection_for_alias_sync");
        bind(functions.CollectionLocked, "secret_collection_get_locked");
        bind(functions.HashTableUnref, "g_hash_table_unref");
        bind(functions.ListFreeFull, "g_list_free_full");
        bind(functions.LogSetDefaultHandler, "g_log_set_default_handler");
        if (!complete)
            return nullptr;
        QuietenGLibMessages(functions);
        return &functions;
    }();
    reason = loadError;
    return library;
}

// The library, once a session bus is there to answer; ECredentialStoreError otherwise.
const TLibSecret& RequireLibSecret() {
    if (!TSecretServiceStore::SessionBusConfigured())
        throw ECredentialStoreError("Secret Service: " +
                                    TrText("TSecretServiceStore", "no session bus"));
    std::string reason;
    const TLibSecret* library = LibSecret(reason);
    if (library == nullptr)
        throw ECredentialStoreError("Secret Service: " + reason);
    return *library;
}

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

// A cancellable for one libsecret call, cancelled when the call outlives the limit.
class TCallLimit {
public:
    explicit TCallLimit(const TLibSecret& library)
        : library_(library), cancellable_(library.CancellableNew()),
          watchdog_(std::in_place, CallLimit,
                    [this] { library_.CancellableCancel(cancellable_); }) {}
    ~TCallLimit() {
        watchdog_.reset(); // no cancel can come after this

        library_.ObjectUnref(cancellable_);
    }
    TCallLimit(const TCallLimit&) = delete;
    TCallLimit& operator=(const TCallLimit&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }

private:
    const TLibSecret& library_;
    GCancellable* cancellable_;
    std::optional<TWatchdog> watchdog_;
};

// `what` is a text of the context TSecretServiceStore, shown in the run's language.
[[noreturn]] void RaiseFrom(const TLibSecret& library, GError* error, const char* what) {
    std::string message = "Secret Service: " + TrText("TSecretServiceStore", what);
    if (error) {
        message += ": ";
        message += error->message;
        library.ErrorFree(error);
    }
    throw ECredentialStoreError(message);
}

std::string ItemLabel(const std::string& settingsPath) {
    return "Orvane FTP password (" + settingsPath + ")";
}

[[noreturn]] void RaiseLocked() {
    throw ECredentialStoreLocked("Secret Service: " + TrText("TSecretServiceStore",
                                                             "the keyring is locked, and without "
                                                             "a display nobody can be asked to "
                                                             "unlock it"));
}

// The Secret Service connection with a session for secrets; a reference to release.
class TService {
public:
    TService(const TLibSecret& library, const TCallLimit& limit) : library_(library) {
        GError* error = nullptr;
        service_ = library.ServiceGet(SECRET_SERVICE_OPEN_SESSION, limit.Cancellable(), &error);
        if (service_ == nullptr || error) {
            if (service_ != nullptr)
                library.ObjectUnref(service_); // the destructor of a failed constructor never runs
            RaiseFrom(library, error, "no connection");
        }
    }
    ~TService() { library_.ObjectUnref(service_); }
    TService(const TService&) = delete;
    TService& operator=(const TService&) = delete;

    SecretService* Get() const { return service_; }

private:
    const TLibSecret& library_;
    SecretService* service_ = nullptr;
};

// The items of the settings file, found without unlocking anything (SECRET_SEARCH_UNLOCK
// left out), with the secrets of the unlocked ones loaded. Calls `visit` for each item
// while the list is alive.
template <typename Visit>
void SearchWithoutUnlocking(const TLibSecret& library, const std::string& settingsPath,
                            SecretSearchFlags flags, const Visit& visit) {
    const TCallLimit limit(library);
    const TService service(library, limit);
    GHashTable* attributes =
        library.AttributesBuild(PasswordSchema(), TSecretServiceStore::PathAttribute,
                                settingsPath.c_str(), static_cast<const char*>(nullptr));
    GError* error = nullptr;
    GList* items = library.Search(service.Get(), PasswordSchema(), attributes, flags,
                                  limit.Cancellable(), &error);
    library.HashTableUnref(attributes);
    if (error)
        RaiseFrom(library, error, "search failed");
    struct TListRelease {
        const TLibSecret& library;
        GList* items;
        ~TListRelease() { library.ListFreeFull(items, library.ObjectUnref); }
    } release{library, items};
    for (GList* item = items; item != nullptr; item = item->next)
        visit(static_cast<SecretItem*>(item->data));
}

// Raises when the collection that a store writes to is locked (or missing, which would
// prompt to create one).
void RequireUnlockedDefaultCollection(const TLibSecret& library) {
    const TCallLimit limit(library);
    const TService service(library, limit);
    GError* error = nullptr;
    SecretCollection* collection =
        library.CollectionForAlias(service.Get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                   limit.Cancellable(), &error);
    if (error)
        RaiseFrom(library, error, "no default collection");
    if (collection == nullptr)
        throw ECredentialStoreError("Secret Service: no default collection");
    const bool locked = library.CollectionLocked(collection) != FALSE;
    library.ObjectUnref(collection);
    if (locked)
        RaiseLocked();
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
    const TLibSecret& library = RequireLibSecret();
    if (!MayPromptToUnlock()) {
        std::optional<std::string> password;
        SearchWithoutUnlocking(
            library, settingsPath, SECRET_SEARCH_LOAD_SECRETS, [&](SecretItem* item) {
                if (library.ItemLocked(item))
                    RaiseLocked();
                SecretValue* value = library.ItemSecret(item);
                if (value == nullptr)
                    throw ECredentialStoreError("Secret Service: the password could not be read");
                gsize length = 0;
                const gchar* bytes = library.ValueGet(value, &length);
                password.emplace(bytes, length);
                library.ValueUnref(value);
            });
        return password;
    }
    const TCallLimit limit(library);
    GError* error = nullptr;
    SecretValue* value =
        library.LookupBinary(PasswordSchema(), limit.Cancellable(), &error, PathAttribute,
                             settingsPath.c_str(), static_cast<const char*>(nullptr));
    if (error)
        RaiseFrom(library, error, QT_TRANSLATE_NOOP("TSecretServiceStore", "lookup failed"));
    if (!value)
        return std::nullopt;
    gsize length = 0;
    const gchar* bytes = library.ValueGet(value, &length);
    std::string password(bytes, length);
    library.ValueUnref(value);
    return password;
}

void TSecretServiceStore::Write(const std::string& settingsPath, const std::string& password) {
    const TLibSecret& library = RequireLibSecret();
    if (!MayPromptToUnlock())
        RequireUnlockedDefaultCollection(library);
    const TCallLimit limit(library);
    GError* error = nullptr;
    SecretValue* value =
        library.ValueNew(password.data(), static_cast<gssize>(password.size()), "text/plain");
    const gboolean stored =
        library.StoreBinary(PasswordSchema(), SECRET_COLLECTION_DEFAULT,
                            ItemLabel(settingsPath).c_str(), value, limit.Cancellable(), &error,
                            PathAttribute, settingsPath.c_str(), static_cast<const char*>(nullptr));
    library.ValueUnref(value);
    if (!stored || error)
        RaiseFrom(library, error,
                  QT_TRANSLATE_NOOP("TSecretServiceStore", "the password could not be stored"));
}

void TSecretServiceStore::Remove(const std::string& settingsPath) {
    const TLibSecret& library = RequireLibSecret();
    if (!MayPromptToUnlock())
        SearchWithoutUnlocking(library, settingsPath, SECRET_SEARCH_ALL, [&](SecretItem* item) {
            if (library.ItemLocked(item))
                RaiseLocked();
        });
    const TCallLimit limit(library);
    GError* error = nullptr;
    library.Clear(PasswordSchema(), limit.Cancellable(), &error, PathAttribute,
                  settingsPath.c_str(), static_cast<const char*>(nullptr));
    if (error)
        RaiseFrom(library, error,
                  QT_TRANSLATE_NOOP("TSecretServiceStore", "the password could not be removed"));
}
