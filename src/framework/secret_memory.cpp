/*
 * Wipes a secret string's full buffer and stops this process from writing core files.
 */
#include "framework/secret_memory.h"

#include <cstring>
#include <sys/resource.h>

void WipeSecret(std::string& secret) {
    // Growing to capacity reaches bytes past the current size that earlier, longer content may
    // have left.
    secret.resize(secret.capacity());
    ::explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

void RefuseCoreDumps() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_CORE, &limit) != 0)
        return;
    limit.rlim_cur = 0;
    (void)::setrlimit(RLIMIT_CORE, &limit);
}
