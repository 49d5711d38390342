#pragma once
// The HUD's picture of the game state, collected once per rendered frame:
// the local player's heroes, the selected units, what the selection can
// be ordered to do (per command code) and the tools and ammunition it
// carries, and the mission objectives. The collection only reads the
// lock-step state; its one write is clearing the mission's
// objectives-changed flag once the list is rebuilt, which no state hash
// folds in.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/StoreInfo.h"
#include "game/view/mission/Purchases.h"
#include "platform/Types.h"

class GGameLogic;
class GUnit;
class GWorld;

// One HUD row: a selected unit, a hero or a carried item.
struct GUnitGUIStat
{
    enum Kind : int32
    {
        KindUnit = 1,
        KindHero = 2,
        KindItem = 3,
    };
    // One of the four weapon categories the info panel shows.
    struct GWeapon
    {
        // 0 none, below 0 unlimited.
        int32 MaxAmmo = 0;
        int32 Ammo = 0;
        // Set while the weapon can fire (ready to shoot, ammunition in hand).
        uint8 Flags = 0;
        // One damage value per weapon of the category, with its bonus
        // factor (the extra share the unit's level adds).
        GArray<float> Damage;
        GArray<float> DamageBonus;
    };

    int32 StatKind = KindUnit;
    GBaseString<GWChar> Name;
    GBaseString<GWChar> SecondName;
    int32 Level = 0;
    int32 Rank = 0;
    int32 Unit = -1;
    int32 Icon = -1;
    float Health = 0.0f; // 0 to 1
    float MaxHitPoints = 0.0f;
    GBaseString<char> PrototypeName;
    // The carried item's prototype (the equipment slot).
    GBaseString<char> LinkedItem;
    int32 SkillPoints = 0;
    GWeapon Weapons[4];
    int32 MaxSupply = 0;
    int32 Supply = 0;
    int32 ArmourType = 0;
    float Experience = 0.0f;
    // The hero sort's keys.
    GBaseString<char> ScriptID;
    bool KeyFigure = false;
    // The carried equipment's prototype names (infantry).
    GArray<GBaseString<char>> EquipmentNames;
    // A container's seats; the rows of their occupants follow this row.
    GArray<GStoreInfo> Seats;
};
G_RELOCATABLE(GUnitGUIStat)

// A world objective as the objectives list shows it.
struct GMissionObjectiveInfo
{
    GBaseString<GWChar> Name;
    GBaseString<GWChar> Description;
    int32 State = 0;
    bool Primary = false;
    bool Secondary = false;
};
G_RELOCATABLE(GMissionObjectiveInfo)

// The skill record of the one selected hero: his world index (-1 none), a
// copy of his skill tree, his unspent points and his hero level.
struct GSkillInfo
{
    int32 Hero = -1;
    GSkillTree Tree;
    int32 Points = 0;
    int32 Level = 0;
};

// The command codes whose availability the collection decides.
namespace HudCommand
{
constexpr int32 kMove = 1, kMoveBack = 2, kStop = 3, kUnloadPassengers = 4, kUnloadAll = 5, kDropGear = 6,
                kAttack = 7, kAttackGround = 8, kTreat = 9, kSupply = 10, kHoldMove = 11, kHoldFire = 12,
                kProne = 13, kLearnSkills = 14, kLand = 16, kReinforcements = 20, kSmoke = 23,
                kHandGrenade = 24, kAntiTank = 25, kAntiAircraft = 26, kGrenadeLauncher = 28, kC4 = 29,
                kThermite = 30, kGasGrenade = 32, kMolotov = 33, kTankMine = 35, kNotify = 47;
// The info panel's formation buttons: line (formation 2), block (1), free (0).
constexpr int32 kFormationLine = 37, kFormationBlock = 38, kFormationFree = 39;
} // namespace HudCommand

struct GHudState
{
    static constexpr int32 kCommandCount = 48;
    static constexpr int32 kToggleCount = 36;
    static constexpr int32 kToolCount = 17; // by gunner type
    // 0 unusable, 1-99 a count to show, 255 usable without one.
    uint8 Availability[kCommandCount] = {};
    uint8 ActiveOrder[kCommandCount] = {};
    uint8 SecondState[kToggleCount] = {};
    // 1 when every selected unit that has the command's automatic mode (a
    // unit option) has it on.
    uint8 AutoMode[kToggleCount] = {};
    // 0 hides an available command (drop gear while passengers unload).
    uint8 Shown[kCommandCount] = {};
    // Per gunner type, the selection's sum, at most 255.
    uint8 Tools[kToolCount] = {};
    uint16 MovementMask = 0x0FFF;
    int32 SelectedCount = 0;
    int32 GroupMemberCount = 0;
    // The one selected unit; -1 unless exactly one.
    int32 SelectedUnit = -1;
    bool SingleSelection = false;
    bool SelectedHero = false;
    // The local player's directly controlled unit found in the pass.
    int32 SpecialUnit = -1;
    int32 SkillPoints = 0;
    GSkillInfo Skills;
    // The readiness of the readiest selected unit that can cast smoke, 0
    // to 1 (1 without one).
    float SmokeRecharge = 1.0f;
    int32 Money = 0;
    // The local player's group: its formation (-1 none) when it has two
    // members or more.
    bool GroupFormation = false;
    int32 Formation = -1;
    // A multiplayer game that is neither co-operative nor a skirmish.
    bool Versus = false;
    // The unit under the pointer (the one unit with the name mark, bit 1 of
    // its client selection) when the local player knows it: its range
    // circles and name are shown.
    bool RangeFlag = false;
    int32 RangeUnit = -1;
    GArray<GUnitGUIStat> Heroes;
    GArray<GUnitGUIStat> Selection;
    // What the local player's heroes offer: reinforcements and supports.
    GArray<GReinforcement> Reinforcements;
    GArray<GSupport> Supports;
    // Round the offering hero with the widest order range (x, z): where an
    // order may land and supports be called.
    float PlacementCenter[2] = {};
    float DropRadius = 0.0f;
    // The lowest discounts those heroes grant: the delivery cost's and the
    // equipment price's factors (the latter is the purchase record's price
    // factor).
    float DeliveryDiscount = 1.0f;
    float EquipmentDiscount = 1.0f;
    // A selected building of the local player's side that sells: its buy
    // list is the offer instead, bought at once there (purchase mode 1,
    // GPurchaseRecord::ModeBuying) or the waiting hero (2); mode 0 and -1
    // otherwise.
    int32 PurchaseMode = 0;
    int32 BuyingAt = -1;

    // The defaults every collection starts from.
    void Reset();
};

// The mission's pieces the collection reads; logic and the flag may be
// null (no running game logic, no mission script).
struct GHudSources
{
    const GWorld* World = nullptr;
    const GGameLogic* Logic = nullptr;
    // The mission's objectives-changed flag.
    uint8* ObjectivesChanged = nullptr;
    // A skirmish counts as single player for the versus flag.
    bool Skirmish = false;
    // The view's purchase record, or null: its chosen equipment prices the
    // offers' equipment, and the collection sets its price factor and
    // equipment price.
    GPurchaseRecord* Purchase = nullptr;
};

// Fills state for the local player; rebuilds objectives only when the
// mission flagged a change (then clears the flag). count receives the
// number of selected units. With a purchase record, an order's infantry
// offers count the units that take its chosen equipment.
void CollectHudData(const GHudSources& sources, GHudState& state, GArray<GMissionObjectiveInfo>& objectives,
                    int32& count);

// The hero order: the unit whose script id is "hero 0" (any case) first,
// then key figures before the others. True when a goes before b.
bool CompareStatsUnits(const GUnitGUIStat& a, const GUnitGUIStat& b);
