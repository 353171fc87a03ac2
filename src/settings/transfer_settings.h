#pragma once

#include <cstdint>
#include <string>

// The three values of an upload that are not the FTP component's own. The main window
// holds them; the settings load, save and dialog read and write them directly.
struct TTransferSettings {
    std::string RemoteDirectory;
    std::string RemoteFileName;
    int32_t AddressIndex = 0;
    // Why the FTP password could not be read from the credential store (a damaged entry, a
    // wrong key); empty when it was read or none was kept. While it is set, no transfer may
    // log in: the password would go out empty. A password saved anew clears it.
    std::string PasswordError;
};
