// A module for the loader's tests: one entry, which names itself.
extern "C" __attribute__((visibility("default"))) const char* OrvaneProbeEntry() {
    return "probe";
}
