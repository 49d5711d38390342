#pragma once
// The computer player of a skirmish or multiplayer slot. It commands its
// player's units through five AI groups of its own (the main group with
// the starting army and the hero, a supply base, an artillery group kept
// switched off, two follow-up groups), knows the map's capture flags and
// landing zones, buys units with the player's money, keeps a hero and
// calls supports. Its stages run once a second in the lock-step logic and
// draw only from the world's generator. It is not saved: a saved game of a
// skirmish restores the groups, not their computer player.

#include "core/templates/Array.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "platform/Types.h"

class GUnit;
struct GVector2;

class GSkirmishAI : public GIComputerPlayer
{
public:
    // A capture flag or a landing zone as last seen.
    struct GSiteInfo
    {
        int32 unit = -1;
        bool abandoned = false;
        int32 owner = -1;
        // The building's FlagHeight (1: fully raised) and its change since
        // the previous second (below 0: being lowered).
        float value = 0.0f;
        float delta = 0.0f;
        float x = 0.0f;
        float z = 0.0f;
        float rangeSq = 0.0f;
    };
    using GFlagInfo = GSiteInfo;
    using GLZInfo = GSiteInfo;

    struct Slot
    {
        int32 group = -1;
        bool enabled = false;
        bool idle = false;
        int32 nearestFlag = -1;
        int32 nearestOpenFlag = -1;
        float nearestFlagSq = 0.0f;
        float nearestOpenFlagSq = 0.0f;
        int32 nearestLZ = -1;
        int32 nearestOpenLZ = -1;
        float nearestLZSq = 0.0f;
        float nearestOpenLZSq = 0.0f;
        // A unit bought for the slot and not handed over yet.
        int32 pending = -1;
    };

    static constexpr int32 kSlots = 5;
    enum : int32
    {
        kMainSlot = 0,
        kSupplySlot = 1,
        kArtillerySlot = 2,
        kFollowUpSlot = 3,
        kLastFollowUpSlot = 4,
    };

    explicit GSkirmishAI(int32 player);

    int32 GetPlayer() const override { return Player; }
    void Initialize() override;
    void RunStages() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    // The six stages, in the order RunStages runs them.
    void GatherState();
    void UpdateReinforcements();
    void UpdateOrders();
    void UpdateMainGroup();
    void UpdateFollowUpGroups();
    void UpdateUnits();

    void UpdateGroupSlot(int32 slot);
    void CallSupports(int32 slot, const GVector2& point);

    int32 Player = 0;
    int32 AlliedPlayers = 0;
    float IncomePerAlly = 0.0f;
    GArray<GFlagInfo> CaptureFlags;
    GArray<GLZInfo> LandingZones;
    Slot Slots[kSlots];
    bool TCSAtLandingZone = false;
    int32 Hero = -1;
    // Purchases other than the hero wait until a hero has been bought.
    bool SavingMoney = false;
    int64 LastSupportFrame = 0;
    int64 LastPurchaseFrame = 0;

private:
    bool IsSameTeam(int32 player) const;
    int32 CountAlliedPlayers() const;
    // The hero unit when it is a live hero that is not dying, else null.
    GUnit* LiveHero() const;
    // Drops the entries whose building is gone (flags also when their fuel
    // is spent), refreshes the rest and each enabled slot's nearest and
    // nearest open entry; flags of the team add their income.
    void RefreshSites(GArray<GSiteInfo>& sites, bool flags);
    // The landing zone nearest to the slot's base whose building belongs to
    // an ally; -1 for none.
    int32 FindAlliedLandingZone(int32 slot) const;
    void OrderGroupTo(int32 slot, float x, float z);
    // A delivered unit: out of its transport with no order left.
    static bool IsDelivered(const GUnit& unit);
    void BuyThroughHero(int32 slot);
};

// The maker the AI installs for the game logic's computer players.
GIComputerPlayer* MakeSkirmishAI(int32 player);
