#include "game/world/base/WorldServices.h"

#include "core/base/Logger.h"

namespace
{
GIWorldServices* Current = nullptr;

void NotAvailable(const char* what)
{
    GLogger::Message(0, "%s: not available in this build", what);
}
} // namespace

GIWorldServices& GetWorldServices()
{
    static GWorldServicesStandIn standIn;
    return Current != nullptr ? *Current : standIn;
}

void SetWorldServices(GIWorldServices* services)
{
    Current = services;
}

void GWorldServicesStandIn::StampIncome(uint32)
{
    NotAvailable("Income time");
}
void GWorldServicesStandIn::PlayMoneySound()
{
    NotAvailable("Money sound");
}
void GWorldServicesStandIn::CreateWeather()
{
    NotAvailable("Weather objects");
}
void GWorldServicesStandIn::UpdateSearchGraph(GWorld&)
{
    NotAvailable("Search graph update");
}
void GWorldServicesStandIn::DeleteSearchGraph(GGraph*)
{
    NotAvailable("Search graph");
}
void GWorldServicesStandIn::StopMissionSounds()
{
    NotAvailable("Mission sounds");
}
bool GWorldServicesStandIn::IsCircleBlocked(float, float, float, uint16)
{
    NotAvailable("Obstacle test");
    return false;
}
int32 GWorldServicesStandIn::GetBuildingAt(float, float)
{
    NotAvailable("Building floors");
    return -1;
}
void GWorldServicesStandIn::PreloadStreamingSound(const char*)
{
    NotAvailable("Music preloading");
}
void GWorldServicesStandIn::SetSoundDeviceType(int32)
{
    NotAvailable("Sound device type");
}
