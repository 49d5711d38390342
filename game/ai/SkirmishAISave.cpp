// The computer player's running state in a saved game: a skirmish game
// loaded back must go on as the one that was saved, frame for frame, and
// the computer player's memory (its groups' pending purchases, the hero,
// the sites it watches, its purchase and support stamps) drives what it
// does next.

#include <initializer_list>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/ai/SkirmishAI.h"

namespace
{
// No map holds more units than the unit pool: a larger count is damage.
constexpr uint32 kMaxSites = 32768;

void WriteI64(GStream& stream, int64 value)
{
    stream.WriteU32(uint32(uint64(value)));
    stream.WriteU32(uint32(uint64(value) >> 32));
}

int64 ReadI64(GStream& stream)
{
    const uint64 low = stream.ReadU32();
    const uint64 high = stream.ReadU32();
    return int64(low | high << 32);
}

void WriteSites(GStream& stream, const GArray<GSkirmishAI::GSiteInfo>& sites)
{
    stream.WriteU32(uint32(sites.GetCount()));
    for (const GSkirmishAI::GSiteInfo& site : sites)
    {
        stream.WriteU32(uint32(site.unit));
        stream.WriteU32(site.abandoned ? 1u : 0u);
        stream.WriteU32(uint32(site.owner));
        for (const float value : {site.value, site.delta, site.x, site.z, site.rangeSq})
            stream.WriteFloat(value);
    }
}

void ReadSites(GStream& stream, GArray<GSkirmishAI::GSiteInfo>& sites)
{
    const uint32 count = stream.ReadU32();
    if (count > kMaxSites)
        throw GError("Saved game: damaged computer player");
    sites.Clear();
    for (uint32 i = 0; i < count; ++i)
    {
        GSkirmishAI::GSiteInfo site;
        site.unit = int32(stream.ReadU32());
        site.abandoned = stream.ReadU32() != 0;
        site.owner = int32(stream.ReadU32());
        for (float* value : {&site.value, &site.delta, &site.x, &site.z, &site.rangeSq})
            *value = stream.ReadFloat();
        sites.Add(site);
    }
}
} // namespace

void GSkirmishAI::Save(GStream& stream) const
{
    stream.WriteU32(uint32(Player));
    stream.WriteU32(uint32(AlliedPlayers));
    stream.WriteFloat(IncomePerAlly);
    WriteSites(stream, CaptureFlags);
    WriteSites(stream, LandingZones);
    for (const Slot& slot : Slots)
    {
        for (const int32 value : {slot.group, int32(slot.enabled), int32(slot.idle), slot.nearestFlag,
                                  slot.nearestOpenFlag, slot.nearestLZ, slot.nearestOpenLZ, slot.pending})
            stream.WriteU32(uint32(value));
        for (const float value : {slot.nearestFlagSq, slot.nearestOpenFlagSq, slot.nearestLZSq, slot.nearestOpenLZSq})
            stream.WriteFloat(value);
    }
    stream.WriteU32(TCSAtLandingZone ? 1u : 0u);
    stream.WriteU32(uint32(Hero));
    stream.WriteU32(SavingMoney ? 1u : 0u);
    WriteI64(stream, LastSupportFrame);
    WriteI64(stream, LastPurchaseFrame);
}

void GSkirmishAI::Load(GStream& stream)
{
    // Read whole before anything changes: a damaged record leaves the
    // computer player as it was.
    GSkirmishAI read(Player);
    if (int32(stream.ReadU32()) != Player)
        throw GError("Saved game: the computer players differ from the game's settings");
    read.AlliedPlayers = int32(stream.ReadU32());
    read.IncomePerAlly = stream.ReadFloat();
    ReadSites(stream, read.CaptureFlags);
    ReadSites(stream, read.LandingZones);
    for (Slot& slot : read.Slots)
    {
        int32 flags[2] = {};
        for (int32* value : {&slot.group, &flags[0], &flags[1], &slot.nearestFlag, &slot.nearestOpenFlag,
                             &slot.nearestLZ, &slot.nearestOpenLZ, &slot.pending})
            *value = int32(stream.ReadU32());
        slot.enabled = flags[0] != 0;
        slot.idle = flags[1] != 0;
        for (float* value : {&slot.nearestFlagSq, &slot.nearestOpenFlagSq, &slot.nearestLZSq, &slot.nearestOpenLZSq})
            *value = stream.ReadFloat();
    }
    read.TCSAtLandingZone = stream.ReadU32() != 0;
    read.Hero = int32(stream.ReadU32());
    read.SavingMoney = stream.ReadU32() != 0;
    read.LastSupportFrame = ReadI64(stream);
    read.LastPurchaseFrame = ReadI64(stream);
    *this = read;
}
