#pragma once

#include "settings/transfer_settings.h"

#include <optional>
#include <string_view>

// The names of the transfer protocols as Orvane.INI spells them ([FTP] Protocol): "FTP" and
// "SFTP".

// The protocol that `name` names, whatever the case of its letters; nothing for any other
// text, the empty one included.
std::optional<TTransferProtocol> ProtocolFromName(std::string_view name);

// The name of `protocol` in the spelling above, as the settings save writes it.
const char* ProtocolName(TTransferProtocol protocol);
