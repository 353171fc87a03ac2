#pragma once

#include <cstdint>
#include <string>

// The three values of an upload that are not the FTP component's own. The main window
// holds them; the settings load, save and dialog read and write them directly.
struct TTransferSettings {
    std::string RemoteDirectory;
    std::string RemoteFileName;
    int32_t AddressIndex = 0;
};
