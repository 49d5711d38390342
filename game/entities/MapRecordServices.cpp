/*
 * Forwards the map record service to the free loader function.
 */
#include "game/entities/MapRecordServices.h"

#include "game/entities/WorldBuilder.h"

bool GMapRecordServices::LoadMapWorldRecord(const char* mapName)
{
    // Without the leading :: the member would call itself endlessly.
    return ::LoadMapWorldRecord(mapName);
}
