#pragma once
// The game services' answer for a map's settings record: read from the
// map's archive for real; every other operation is the stand-in's until
// its subsystem installs its own.

#include "game/GameServices.h"

class GMapRecordServices : public GGameServicesStandIn
{
public:
    bool LoadMapWorldRecord(const char* mapName) override;
};
