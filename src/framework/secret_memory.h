#pragma once

#include <string>

// Keeping the password out of places it does not belong: core dumps and freed memory.

// Overwrites the string's bytes (its whole capacity) with zeros in a way the compiler keeps,
// then empties it.
void WipeSecret(std::string& secret);

// Wipes the string it watches when the scope ends, however it ends.
struct TWipeOnExit {
    std::string& secret;
    ~TWipeOnExit() { WipeSecret(secret); }
};

// Sets the process's soft core size limit to 0, so that a crash of a run that holds the
// password leaves no core file with it (systemd-coredump and apport honour the limit too).
// Children inherit the limit and may raise it again up to the hard limit, which stays.
void RefuseCoreDumps();
