// The computer player's state in a saved game and in the state hash: its
// groups and pending purchases, hero, stamps and site lists. Without it a
// loaded game would rebind nothing and part from the one never saved.

#include <cmath>
#include <cstring>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/ai/SkirmishAI.h"
#include "game/logic/rules/MutatorSupport.h"

namespace
{
// A map holds far fewer flags and landing zones.
constexpr uint32 kMaxSites = 4096;

// Writes, reads back and hashes the computer player's lasting state. Save and Load must handle the
// same fields in the same order, since the stream carries no field names. Load passes values
// through checking readers that throw GError on damage, and Hash folds the same fields that Save
// writes, so state left out of the save cannot make a loaded game's hash differ.
float ReadFinite(GStream& stream)
{
    const float value = stream.ReadFloat();
    if (!std::isfinite(value))
        throw GError("Saved game: damaged computer player");
    return value;
}

int32 ReadIndex(GStream& stream)
{
    // An index of -1, meaning none, is stored as 0xFFFFFFFF and turns back into -1 in this cast;
    // anything lower is damage.
    const int32 value = int32(stream.ReadU32());
    if (value < -1)
        throw GError("Saved game: damaged computer player");
    return value;
}

uint64 FoldFloat(uint64 hash, float value)
{
    // The raw bits are folded, not a rounded number, so even 0.0 and -0.0, which compare equal,
    // enter the hash as different values.
    uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Rules::Fold(hash, int64(bits));
}

void WriteSites(GStream& stream, const GArray<GSkirmishAI::GSiteInfo>& sites)
{
    stream.WriteU32(uint32(sites.GetCount()));
    for (const GSkirmishAI::GSiteInfo& site : sites)
    {
        stream.WriteU32(uint32(site.unit));
        stream.WriteU32(site.abandoned ? 1u : 0u);
        stream.WriteU32(uint32(site.owner));
        for (float value : {site.value, site.delta, site.x, site.z, site.rangeSq})
            stream.WriteFloat(value);
    }
}

void ReadSites(GStream& stream, GArray<GSkirmishAI::GSiteInfo>& sites)
{
    const uint32 count = stream.ReadU32();
    // Checked before the loop, so a damaged count cannot make the list grow without bound.
    if (count > kMaxSites)
        throw GError("Saved game: damaged computer player");
    sites.Clear();
    for (uint32 i = 0; i < count; ++i)
    {
        GSkirmishAI::GSiteInfo& site = sites[sites.AddEmpty()];
        site.unit = ReadIndex(stream);
        site.abandoned = stream.ReadU32() != 0;
        site.owner = ReadIndex(stream);
        for (float* value : {&site.value, &site.delta, &site.x, &site.z, &site.rangeSq})
            *value = ReadFinite(stream);
    }
}

uint64 HashSites(uint64 hash, const GArray<GSkirmishAI::GSiteInfo>& sites)
{
    // Folding the count first marks where one list ends, so a site moved from the flags to the
    // landing zones alters what is hashed.
    hash = Rules::Fold(hash, sites.GetCount());
    for (const GSkirmishAI::GSiteInfo& site : sites)
    {
        // The unit fills the high 32 bits and the owner the low ones. The uint32 cast stops an
        // owner of -1 from spreading its sign over the unit: unit 5 with owner -1 gives
        // 0x5FFFFFFFF.
        hash = Rules::Fold(hash, int64(site.unit) << 32 | uint32(site.owner));
        hash = Rules::Fold(hash, site.abandoned ? 1 : 0);
        for (float value : {site.value, site.delta, site.x, site.z, site.rangeSq})
            hash = FoldFloat(hash, value);
    }
    return hash;
}
} // namespace

void GSkirmishAI::Save(GStream& stream) const
{
    stream.WriteU32(uint32(Player));
    stream.WriteU32(uint32(AlliedPlayers));
    stream.WriteFloat(IncomePerAlly);
    WriteSites(stream, CaptureFlags);
    WriteSites(stream, LandingZones);
    // The nearest-site fields are refreshed by every second's orders stage
    // before they are read.
    for (const Slot& slot : Slots)
    {
        stream.WriteU32(uint32(slot.group));
        stream.WriteU32(uint32(slot.pending));
    }
    stream.WriteU32(TCSAtLandingZone ? 1u : 0u);
    stream.WriteU32(uint32(Hero));
    stream.WriteU32(SavingMoney ? 1u : 0u);
    Rules::WriteI64(stream, LastSupportFrame);
    Rules::WriteI64(stream, LastPurchaseFrame);
}

void GSkirmishAI::Load(GStream& stream)
{
    // Compared before any member is assigned, so a record of another player is refused with this
    // one unchanged.
    if (int32(stream.ReadU32()) != Player)
        throw GError("Saved game: the computer players differ from the game's settings");
    const int32 allies = int32(stream.ReadU32());
    if (allies < 0 || allies > 12)
        throw GError("Saved game: damaged computer player");
    AlliedPlayers = allies;
    IncomePerAlly = ReadFinite(stream);
    ReadSites(stream, CaptureFlags);
    ReadSites(stream, LandingZones);
    for (Slot& slot : Slots)
    {
        // Only group and pending come from the stream; the reset keeps older enabled, idle and
        // nearest-site values from lingering.
        slot = Slot();
        slot.group = ReadIndex(stream);
        slot.pending = ReadIndex(stream);
    }
    TCSAtLandingZone = stream.ReadU32() != 0;
    // Read without ReadIndex because Hero may also be -2, which that helper would reject.
    Hero = int32(stream.ReadU32());
    if (Hero < -2)
        throw GError("Saved game: damaged computer player");
    SavingMoney = stream.ReadU32() != 0;
    LastSupportFrame = Rules::ReadI64(stream);
    LastPurchaseFrame = Rules::ReadI64(stream);
}

uint64 GSkirmishAI::Hash(uint64 hash) const
{
    hash = Rules::Fold(hash, int64(Player) << 32 | uint32(AlliedPlayers));
    hash = FoldFloat(hash, IncomePerAlly);
    hash = HashSites(HashSites(hash, CaptureFlags), LandingZones);
    for (const Slot& slot : Slots)
        hash = Rules::Fold(hash, int64(slot.group) << 32 | uint32(slot.pending));
    // Shifting Hero by 8 leaves the low bits free for the two flags: hero 5 with both set gives
    // 1280 + 1 + 2 = 1283.
    hash = Rules::Fold(hash, int64(Hero) << 8 | (TCSAtLandingZone ? 1 : 0) | (SavingMoney ? 2 : 0));
    return Rules::Fold(Rules::Fold(hash, LastSupportFrame), LastPurchaseFrame);
}
