/*
 * Loads helper modules on demand: HelperModuleEntry keeps one cache entry per module name under
 * one mutex, fills it through Load on the first mention, and resolves entries with dlsym. A failed
 * load is cached too, so later calls repeat its reason without trying again.
 */
#include "framework/helper_module.h"

#include "framework/application_dir.h"
#include "framework/translated_text.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unistd.h>

std::string HelperFolder() {
    return ExecutableDirectory() + ORVANE_HELPER_DIR_FROM_BIN;
}

namespace {

// A module's handle, or nullptr with the reason it could not be loaded.
struct TLoadedModule {
    void* handle = nullptr;
    std::string path;
    std::string reason;
};

TLoadedModule Load(const std::string& moduleName) {
    TLoadedModule module;
    // bin/orvane's place for it first; a module in neither place is reported there.
    module.path = HelperFolder() + moduleName;
    // The executable's own folder is used only when the helper folder lacks the file and the own
    // folder has it, so a module found in neither place is reported under the helper path.
    if (const std::string own = ExecutableDirectory() + moduleName;
        ::access(module.path.c_str(), F_OK) != 0 && ::access(own.c_str(), F_OK) == 0)
        module.path = own;
    module.handle = ::dlopen(module.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle == nullptr) {
        // dlerror may give null, hence the translated fallback that names the path.
        const char* error = ::dlerror();
        module.reason =
            error ? error : FillIn(TrText("HelperModule", "%1 cannot be loaded"), {module.path});
    }
    return module;
}

} // namespace

void* HelperModuleEntry(const std::string& moduleName, const char* entryName, std::string& reason) {
    static std::mutex mutex;
    static std::map<std::string, TLoadedModule, std::less<>> modules;
    const std::lock_guard lock(mutex);
    auto found = modules.find(moduleName);
    if (found == modules.end())
        found = modules.emplace(moduleName, Load(moduleName)).first;
    const TLoadedModule& module = found->second;
    if (module.handle == nullptr) {
        reason = module.reason;
        return nullptr;
    }
    void* entry = ::dlsym(module.handle, entryName);
    if (entry == nullptr)
        reason = FillIn(TrText("HelperModule", "%1 lacks %2"), {module.path, entryName});
    return entry;
}
