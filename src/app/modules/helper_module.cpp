/*
 * Finds helper modules beside the program and takes one entry from them with dlopen and dlsym:
 * HelperFolder gives the installed place, and HelperModuleEntry falls back to the executable's own
 * folder.
 */
#include "app/modules/helper_module.h"

#include "framework/application_dir.h"

#include <dlfcn.h>
#include <unistd.h>

std::string HelperFolder() {
    return ExecutableDirectory() + ORVANE_HELPER_DIR_FROM_BIN;
}

void* HelperModuleEntry(const std::string& moduleName, const char* entryName, std::string& reason) {
    const std::string folder = ExecutableDirectory();
    // bin/orvane's place for it first; a module in neither place is reported there.
    std::string path = HelperFolder() + moduleName;
    // The executable's own folder wins only when the helper folder lacks the file and the own
    // folder has it.
    if (const std::string own = folder + moduleName;
        ::access(path.c_str(), F_OK) != 0 && ::access(own.c_str(), F_OK) == 0)
        path = own;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        reason = error ? error : path + " cannot be loaded";
        return nullptr;
    }
    void* entry = ::dlsym(handle, entryName);
    if (entry == nullptr)
        reason = path + " lacks " + entryName;
    return entry;
}
