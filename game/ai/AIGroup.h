#pragma once
// An AI group: units a mission places together and the game commands as
// one body. GAAIGroup holds the designer's properties; GWAIGroup adds the
// run-time state (task, status, memory of enemies, help lists, members sent
// for service) and the behaviour: the once-a-second update, the six orders,
// vehicle and building usage, help and fall-back.
//
// Groups and units refer to each other by index only: a group's index in
// the AI-group heap is its WorldIndex, a unit's AIGroup names its group.
// Members are never stored; they are rebuilt from the units' AIGroup.

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "game/entities/Descriptors.h"
#include "game/world/base/CombatLogic.h"
#include "platform/Types.h"

class GStream;
class GTarget;
class GUnit;
class GWorld;

enum GAICommand : int32
{
    AIC_NONE = 0,
    AIC_MOVE = 1,
    AIC_ATTACK_MOVE = 2,
    AIC_SET_BASE = 3,
    AIC_SET_BASE_COMBAT = 4,
};
G_RTTI_ENUM(GAICommand)

enum GAIStatus : int32
{
    AIS_EASE = 0,
    AIS_MOVE = 1,
    AIS_FIGHT = 2,
    AIS_BOARD = 3,
    AIS_REGROUP = 4,
};
G_RTTI_ENUM(GAIStatus)

enum GSupplyState : int32
{
    GSS_WAITING = 0,
    GSS_UNDER_SERVICE = 1,
    GSS_FINISHED = 2,
};
G_RTTI_ENUM(GSupplyState)

struct GAITask
{
    GAICommand task = AIC_NONE;
    int32 targetpath = -1;
    // Position in the path's node list where the members join it; -1: they
    // first regroup at the node nearest to them.
    int32 startnode = -1;
    GPoint2 target{0.0f, 0.0f};
};
G_RTTI_STRUCT(GAITask)

// An order received while the group could not act.
struct GAIMemory
{
    GAICommand cmd = AIC_NONE;
    int32 intvar = -1;
    GPoint2 pointvar{0.0f, 0.0f};
};
G_RTTI_STRUCT(GAIMemory)

// A member sent for service: Idx is its position in Members when sent.
struct GUnitBackup
{
    int32 Idx = -1;
    int32 SupplyIdx = -1;
    GSupplyState State = GSS_WAITING;
    float HP = 0.0f;
    GArray<float> Ammo;
    GPoint2 PosBackup{0.0f, 0.0f};
};
G_RTTI_STRUCT(GUnitBackup)
G_RELOCATABLE(GUnitBackup)

// Working records of vehicle and building usage (rebuilt at every call).
struct GAIGroupMember
{
    int32 idx = -1;
    bool inbuilding = false;
    float efficiency = 0.0f;
    float efficiency2 = 0.0f;
};
G_RTTI_STRUCT(GAIGroupMember)

struct GAIGroupVehicle : GAIGroupMember
{
    int32 crewcount = 0;
    int32 gunnercount = 0;
    int32 passengercount = 0;
    bool canheal = false;
    GArray<GAIGroupMember> walkersinside;
};
G_RTTI_STRUCT(GAIGroupVehicle)
G_RELOCATABLE(GAIGroupVehicle)

constexpr int32 kAICategories = 8;

class GWAIGroup : public GAAIGroup
{
public:
    enum : uint32
    {
        kWaitingForHelpers = 0x01,
        kHelping = 0x02,
        kReported = 0x04,
        kFallingBack = 0x08,
        kNoFallback = 0x10,
    };
    enum : uint32
    {
        kHelpFromGroups = 0x01,
        kHelpService = 0x02,
        kHelpCounterFire = 0x04,
        kHelpAirSupport = 0x20,
        kHelpRecon = 0x40,
    };

    // --- Record and membership ----
    void InitializeInternal(int32 slot) override;
    void InitStartPosition(int32 worldIndex);
    void AddMember(int32 unitIdx);
    // A member read from a saved game takes its place and may be the
    // supply member again, but orders nobody: the game never saved gave
    // no order then.
    void RestoreMember(int32 unitIdx);
    void RemoveMember(int32 unitIdx);
    void CheckIntegrityAndFix();
    // The Player of the first member; -1 without a live first member.
    int32 GetPlayer() const;
    void Save(GStream& stream) const;
    void Load(GStream& stream);
    // One record of the legacy map sections "AIGP", "AIG2", "AIG3".
    void LoadOld(GStream& stream);
    void LoadOld2(GStream& stream);
    void LoadOld3(GStream& stream);
    uint64 Hash(uint64 hash) const;

    // --- Update ----
    void Update();
    bool IsDisabled() const;
    void AssessEnemies();
    void MarkEnemiesNear(int32 unitIdx);
    static void CompareStrengths(const float strength[kAICategories], GBattleEstimate& estimate,
                                 const float firepower[kAICategories]);
    float GetAggression() const;
    float GetTacticFactor() const;
    void StopMembers(bool onlyBusy);
    void TurnAround();
    void UpdateMembersMovementGroup();
    float GetNearestAttackerDistanceSq(const GVector2& point) const;

    // --- Orders ----
    void OrderMoveAlongPath(int32 path, bool skipUsage);
    void OrderAttackMoveAlongPath(int32 path, bool skipUsage);
    void OrderMoveToPoint(const GVector2& point, bool skipUsage);
    void OrderAttackMoveToPoint(const GVector2& point, bool skipUsage);
    void OrderSetBasePath(int32 path, bool skipUsage);
    void OrderSetBasePoint(const GVector2& point, bool skipUsage);
    void OrderSetBaseCombat(const GVector2& point, bool skipUsage);
    bool ReplayMemory();
    void ReissueTask(bool skipUsage);
    void RegroupAt(const GVector2& point);
    void OrderMembersAsGroup(GTarget* target);

    // --- Usage and service ----
    bool RefreshUsage(bool allowBuildings);
    bool CrewVehicles(GArray<GAIGroupVehicle>& abandoned, GArray<GAIGroupVehicle>& vehicles,
                      GArray<GAIGroupMember>& infantry, bool silent);
    bool BoardVehicles(GArray<GAIGroupVehicle>& vehicles, GArray<GAIGroupMember>& infantry, bool silent);
    bool OccupyBuildings(GArray<GAIGroupMember>& listA, GArray<GAIGroupMember>& listB,
                         GArray<GAIGroupVehicle>& buildings, bool silent);
    void UnloadFromEmplacements();
    void FightUsage(float aggression);
    void RefreshTCS();
    // The last supply vehicle among the members, when the group's tactic
    // is to serve (false otherwise, TCSMember left as it was).
    bool FindTCSMember();
    void UpdateService();
    bool CanServe(uint32 helpTypes, int32 requesterIndex, GWAIGroup& requester);
    bool CanBiggestMemberReach(const GVector2& point) const;

    // --- Help and fall-back ----
    void RequestHelp();
    bool CanHelp(uint32 helpTypes, int32 requesterIndex, const GVector2& point);
    void HelpGroup(int32 requesterIndex, const GVector2& point);
    void RemoveHelper(int32 groupIndex);
    void ReleaseHelpers(bool keepHelpers);
    void Fallback();
    void CallSupportOnEnemy(int32 enemyIdx);
    void SpreadOut();

    // Stored after the designer properties, in this order.
    GPoint2 StartPos{0.0f, 0.0f};
    int32 BasePathIdx = -1;
    int32 WorldIndex = -1;
    GAITask Task;
    GAIStatus Status = AIS_EASE;
    uint32 Flags = 0;
    GAIMemory Memory;
    int32 HelpID = -1;
    GArray<int32> Helpers;
    GArray<int32> IgnoreList;
    GPoint2 HelpTarget{0.0f, 0.0f};
    GPoint2 CurrentPos{0.0f, 0.0f};
    GPoint2 EnemyPos{0.0f, 0.0f};
    uint32 WaitCounter = 0;
    uint32 CombatCounter = 0;
    GArray<bool> Enemies;
    GArray<int32> EnemyIndices;
    GArray<GUnitBackup> UnitBackups;
    bool Caps[4] = {true, true, true, true};
    int32 RefreshPhase = 0;
    int32 LoFreqPhase = 1;
    // The frames of the group's last air-support call and counter-fire: a
    // loaded game that forgot them called again too early.
    int32 LastReconFrame = -10000;
    int32 LastArtilleryFrame = -10000;

    // Not stored: rebuilt while the game runs.
    GArray<int32> Members;
    GBattleEstimate AttackEstimate;
    GBattleEstimate GroundAttackEstimate;
    float OwnArmorCounts[kAICategories] = {};
    float EnemyArmorCounts[kAICategories] = {};
    float EnemyFirepower[kAICategories] = {};
    int32 TCSMember = -1;

private:
    // The heap slot's group, or null when the index names no used group.
    static GWAIGroup* Other(int32 index);
    GUnit* Member(int32 position) const;
    void InsertMember(int32 unitIdx);
    bool IsSameTeam(int32 player) const;
    bool IsInsideContainer(const GUnit& unit) const;
    bool IsGroupMoving() const;
    void KeepNearBase();
    void SendJoiners(const GVector2& fightPoint);
    // Common start of every order; false when the order was remembered or
    // a boarding started.
    bool BeginOrder(GAICommand command, int32 path, const GVector2& point, bool skipUsage);
    void ContinuePathOrder(int32 task, bool setBase);
    void ContinuePointOrder(int32 task);
    void OrderOnGroundPoint(int32 task, const GVector2& point);
    // The first boarding order of a non-silent operation switches the
    // group to boarding.
    void SwitchToBoarding(bool silent);
    bool TryAirSupport();
    // True when the support was affordable and allowed and was called.
    bool CallSupport(int32 type, const GVector2& point);
};
G_RTTI_CLASS(GWAIGroup)
G_RELOCATABLE(GWAIGroup)
