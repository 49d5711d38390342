#pragma once
// The start-up settings, read from the start-up file ("v7local.ini" in the
// working directory, else "v7.ini" in the per-user configuration folder).

#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"

class GCoreProperties
{
public:
    // Directories and ".pak" archives to search, in order; a '$' in an
    // entry stands for the language folder.
    GArray<GBaseString<char>> SearchPaths;
    // Relative names the search list does not resolve, and every written file.
    GBaseString<char> HomePath = "C:/Home";
    GBaseString<char> CachePath = "cache";
    int DebugLevel = 1;
    GBaseString<char> Language = "en";
    // The UDP port of network games.
    int NetworkPort = 7901;
    // Where a hosted local-network game is announced: "a.b.c.d" or
    // "a.b.c.d:port"; empty, every interface's broadcast address on the
    // game's port.
    GBaseString<char> LanAddress;
    // The internet lobby's server (a host name or dotted address) and port;
    // an empty server switches the lobby off.
    GBaseString<char> LobbyServer;
    int LobbyPort = 7001;

    // The process-wide instance.
    static GCoreProperties& Get();

    // Reads the start-up file; false when it does not exist (the values are
    // then kept). Sets the localizer's language and substitutes the
    // language folder for the first '$' of every search path.
    bool Load(const char* fileName);
};
G_RTTI_CLASS(GCoreProperties)
