#pragma once
// The rules of a multiplayer game that is not co-operative: small rule
// objects the set-up creates from the host's rule entries, starts once and
// refreshes once a second. The basic rules (unit count, defeat, victory,
// flag income) are in every such game; the others are chosen by the host.
// All of them read only the shared game state and the world's generator,
// so every machine reaches the same decisions.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GGameLogic;
class GStream;
class GWorld;

// What the rules show and switch outside the logic: the message log, the
// information bar and banner, and the support kinds. The running mission
// implements it; without one the logic logs once that they are missing.
class GIRuleServices
{
public:
    virtual ~GIRuleServices() = default;
    virtual void AddRuleMessage(const GBaseString<GWChar>& text, int32 colour) = 0;
    virtual void SetRuleInfoText(const GBaseString<GWChar>& text) = 0;
    virtual void SetBannerLines(const GBaseString<GWChar>& line1, const GBaseString<GWChar>& line2, int32 colour1,
                                int32 colour2) = 0;
    // A number, or seconds as minutes and seconds.
    virtual GBaseString<GWChar> FormatNumberOrTimeText(int32 number, bool asTime) = 0;
    // Disabling empties the kind's allowed and denied lists.
    virtual void EnableSupport(int32 kind, bool enabled) = 0;
    virtual void AllowSupportUnit(const char* name, int32 kind, bool allowed) = 0;
};

// End reasons of a player's outcome.
enum GEndReason : int32
{
    END_MAIN_HERO_LOST = -1,
    END_ALL_OBJECTIVES = -2,
    END_ALL_UNITS_LOST = -3,
    END_FLAGS_LOST = -4,
    END_FEWER_POINTS = -5,
    END_ENEMIES_DEFEATED = -6,
    END_ALL_FLAGS_HELD = -7,
    END_MOST_POINTS = -8,
};

// The message key shown for an end reason (0 and above: a failed
// objective); null for a reason outside the table.
const char* EndReasonKey(int32 reason);

class GMutator
{
public:
    GMutator(GGameLogic& logic, GWorld& world) : Logic(logic), World(world) {}
    virtual ~GMutator() = default;
    GMutator(const GMutator&) = delete;
    GMutator& operator=(const GMutator&) = delete;
    // The rule entry (GMutatorType) that made it; the basic rules are 0.
    virtual int32 GetType() const = 0;
    // Once, after every rule has been made.
    virtual void Start() {}
    // Once a second.
    virtual void Refresh() = 0;
    // The state that changes while the game runs (saved games and the
    // state hash). Load throws GError on damaged data.
    virtual void Save(GStream& stream) const = 0;
    virtual void Load(GStream& stream) = 0;
    virtual uint64 Hash(uint64 hash) const = 0;

protected:
    GGameLogic& Logic;
    GWorld& World;
};

// A tile of the world's tile grid.
struct GSectorPoint
{
    int32 x = 0;
    int32 y = 0;
};

// One line of the countdown's ranking.
struct PlayerCTDRank
{
    int32 Player = 0;
    int32 Team = 0;
    int32 Score = 0;
};

class GBasicMutator : public GMutator
{
public:
    GBasicMutator(GGameLogic& logic, GWorld& world, uint8 permFlags, int32 flagIncome);
    int32 GetType() const override { return 0; }
    void Start() override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    uint8 PermFlags = 0;
    int32 FlagIncome = 0;
    GArray<int32> Flags;

private:
    void CountUnits();
    void Defeat();
    void Victory();
    void PayFlags();
};

class GSponsorship : public GMutator
{
public:
    GSponsorship(GGameLogic& logic, GWorld& world, int32 minutes, int32 amount);
    int32 GetType() const override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    int64 LastPayment = 0;
    int64 Interval = 0;
    int32 Amount = 0;
};

class GContainerDrop : public GMutator
{
public:
    // The drop point is drawn at most this many times; a drop that finds no
    // free point is skipped (the turn passes on).
    static constexpr int32 kMaxDropPointDraws = 64;
    GContainerDrop(GGameLogic& logic, GWorld& world, int32 minutes);
    int32 GetType() const override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    int64 LastDrop = 0;
    int64 Interval = 0;
    int32 Recipient = 0;

private:
    bool FindDropPoint(float boxSize, float heliSize, float& x, float& z);
    void NextRecipient();
};

// Armageddon and sudden death: from a frame on, every second.
class GArmageddon : public GMutator
{
public:
    GArmageddon(GGameLogic& logic, GWorld& world, int32 minutes, uint8 permFlags);
    int32 GetType() const override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    int64 StartFrame = 0;
    uint8 First = 1;
    uint8 PermFlags = 0;
};

class GSuddenDeath : public GMutator
{
public:
    GSuddenDeath(GGameLogic& logic, GWorld& world, int32 minutes, int32 healthPercent, uint8 permFlags);
    int32 GetType() const override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    int64 StartFrame = 0;
    uint8 First = 1;
    uint8 PermFlags = 0;
    float HealthCap = 1.0f;
};

class GCountdown : public GMutator
{
public:
    GCountdown(GGameLogic& logic, GWorld& world, int32 minutes);
    int32 GetType() const override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    int64 EndFrame = 0;
    uint8 Active = 1;

    // The ranking of this second: one entry per side in play, best first,
    // equal scores in player order.
    void Rank(GArray<PlayerCTDRank>& ranking) const;
};

// Capture the flag and clairvoyance: once one side (one player) holds
// every flag listed at start.
class GCTF : public GMutator
{
public:
    GCTF(GGameLogic& logic, GWorld& world) : GMutator(logic, world) {}
    int32 GetType() const override;
    void Start() override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    GArray<int32> Flags;
    uint8 Active = 1;
};

class GClairvoyance : public GMutator
{
public:
    GClairvoyance(GGameLogic& logic, GWorld& world) : GMutator(logic, world) {}
    int32 GetType() const override;
    void Start() override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    GArray<int32> Flags;
    uint8 Active = 1;
};

// Heroes order units only near a flag of their side.
class GVietnam : public GMutator
{
public:
    GVietnam(GGameLogic& logic, GWorld& world) : GMutator(logic, world) {}
    int32 GetType() const override;
    void Start() override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    GArray<int32> Flags;
};

// The danger zone: a disabled sector growing ring by ring from the closed
// ground into the open ground, killing what stands outside the open tiles.
class GBlackHole : public GMutator
{
public:
    GBlackHole(GGameLogic& logic, GWorld& world, int32 seconds);
    int32 GetType() const override;
    void Start() override;
    void Refresh() override;
    void Save(GStream& stream) const override;
    void Load(GStream& stream) override;
    uint64 Hash(uint64 hash) const override;

    int64 Interval = 0;
    int64 LastStep = 0;
    uint8 WarningPending = 1;
    uint8 CanSpread = 1;
    int32 Width = 0;
    int32 Height = 0;
    int32 DangerSector = -1;
    GArray<GSectorPoint> Frontier;
    int32 Pick = -1;

private:
    void RebuildFrontier();
    void KillOutsideOpenGround();
};
