#pragma once

#include "net/ftp.h"

#include <optional>
#include <string_view>

// The names of the FTP component's encryption choices as Orvane.INI spells them
// ([FTP] Encryption): "Required", "IfOffered" and "None".

// The choice that `name` names, whatever the case of its letters; nothing for any other
// text, the empty one included. Blanks are not trimmed here (the INI layer already does).
std::optional<TFtpEncryption> EncryptionFromName(std::string_view name);

// The name of `encryption` in the spelling above, as the settings save writes it.
const char* EncryptionName(TFtpEncryption encryption);
