/*
 * Reads the [Address] keys and [Def] SetIpEntry from the settings file, and writes single keys
 * back. Each call opens the file through TIniFile at SettingsFilePath().
 */
#include "settings/address_settings.h"

#include "settings/ini_file.h"
#include "settings/settings.h"

TAddressSettings LoadAddressSettings() {
    const TIniFile ini(SettingsFilePath());
    constexpr const char* Section = "Address";
    TAddressSettings settings;
    // Each flag is read as an integer, and any non-zero value sets it. PublicAddress and Router
    // default to 1; the other flags default to 0.
    settings.Discovery = ini.ReadInteger(Section, "PublicAddress", 1) != 0;
    settings.SelectPublic = ini.ReadInteger(Section, "SelectPublic", 0) != 0;
    settings.RefuseUnreachable = ini.ReadInteger(Section, "RefuseUnreachable", 0) != 0;
    settings.Router = ini.ReadInteger(Section, "Router", 1) != 0;
    settings.IgdUrl = ini.ReadString(Section, "IgdUrl", "");
    settings.StunServer = ini.ReadString(Section, "StunServer", "");
    settings.LookupUrl = ini.ReadString(Section, "LookupUrl", "");
    // This key is read from [Def], not [Address].
    settings.ChosenEntry = ini.ReadString("Def", "SetIpEntry", "");
    return settings;
}

void SaveChosenEntry(const std::string& identity) {
    TIniFile(SettingsFilePath()).WriteString("Def", "SetIpEntry", identity);
}

TPublicAddressQuery PublicAddressQueryFor(const TAddressSettings& settings) {
    TPublicAddressQuery query;
    query.IgdDescriptionUrl = settings.IgdUrl;
    query.StunServer = settings.StunServer;
    query.LookupUrl = settings.LookupUrl;
    // The router is asked whenever no third party is named. For example, Router=0 with both
    // StunServer and LookupUrl empty still gives AskRouter true.
    query.AskRouter = settings.Router || (query.StunServer.empty() && query.LookupUrl.empty());
    return query;
}

void SaveSelectPublic(bool selectPublic) {
    TIniFile(SettingsFilePath()).WriteInteger("Address", "SelectPublic", selectPublic ? 1 : 0);
}
