// The set-up of a skirmish or multiplayer game that is not co-operative:
// the host's slots become the world's players on the map's start
// positions, with their armies, computer players, money, colours, heroes,
// support kinds and rules. Every value from the host is checked first.

#include <cstdio>
#include <string>

#include "core/base/Logger.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/MutatorSupport.h"
#include "game/logic/frame/UnplayedSlots.h"
#include "game/logic/frame/Mutators.h"
#include "game/logic/frame/UnitTreeHelpers.h"
#include "game/network/FrameExchange.h"
#include "game/network/GameSetup.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/Camera.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
constexpr int32 kSlots = GMultiplayerSetup::kSlotCount;
constexpr int32 kSides = 3;
constexpr int32 kColours = 12;

// Number keeps the position's original index, because the list closes up as positions are taken
// and the array index then no longer tells it.
struct GStartPosition
{
    int32 Number = 0;
    GVector2 Point{0.0f, 0.0f};
};

// Side 0 plays race 1, side 1 race 2, side 2 race 0.
int32 RaceOfSide(int32 side, int32 race)
{
    static const int32 races[kSides] = {1, 2, 0};
    // A side outside the table leaves the race as it was. This matters for empty slots, whose
    // settings CheckSetup skips although InitMultiplayer still passes their side here.
    return side >= 0 && side < kSides ? races[side] : race;
}

// Both ends belong to the range.
bool InRange(int32 value, int32 low, int32 high) { return value >= low && value <= high; }

// The host's settings against the tables they index and the limits of the
// rule defaults; the reason of the first refusal in why.
bool CheckSetup(const GMultiplayerSetup& setup, const GIFrameExchange& exchange, std::string& why)
{
    // Stops at the first bad value and changes nothing but why, so InitMultiplayer can refuse the
    // game before it has touched the world.
    char text[160];
    const GGameVariables& variables = GetGameVariables();
    if (!InRange(exchange.GetLocalSlot(), 0, kSlots - 1))
    {
        std::snprintf(text, sizeof text, "local slot %d", exchange.GetLocalSlot());
        why = text;
        return false;
    }
    for (int32 i = 0; i < kSlots; ++i)
    {
        const uint8 flags = exchange.GetSlotFlags(i);
        // A slot with neither a human nor a computer player may hold any values.
        if ((flags & (GIFrameExchange::kSlotInGame | GIFrameExchange::kSlotComputer)) == 0)
            continue;
        const GMultiplayerSlot& slot = setup.Slots[i];
        const char* bad = nullptr;
        // The side has to be tested first, since the later branches use it as an index into
        // MultiArmies. Team 0 means no team, so the teams run from 0 up to and including the slot
        // count. The army is checked for human slots only, because a computer player draws its own
        // in PlaceStartupUnits; for that draw the list must not be empty.
        if (!InRange(slot.Side, 0, kSides - 1))
            bad = "side";
        else if (!InRange(slot.Team, 0, kSlots))
            bad = "team";
        else if (!InRange(slot.Colour, 0, kColours - 1))
            bad = "colour";
        else if (variables.MultiArmies[slot.Side].Armies.IsEmpty())
            bad = "side without armies";
        else if ((flags & GIFrameExchange::kSlotInGame) != 0 &&
                 !InRange(slot.Army, 0, variables.MultiArmies[slot.Side].Armies.GetCount() - 1))
            bad = "army";
        if (bad != nullptr)
        {
            std::snprintf(text, sizeof text, "slot %d: %s", i, bad);
            why = text;
            return false;
        }
    }
    for (int32 k = 0; k < GMultiplayerSetup::kRuleCount; ++k)
    {
        const GMultiplayerRule& rule = setup.Rules[k];
        // A rule that is off has its parameters ignored. The default rule is checked even when
        // off, because InitMultiplayer takes the starting money and the basic mutator's parameter
        // from it without asking.
        if (k != MUTATOR_DEFAULT && rule.On == 0)
            continue;
        const GMutatorDefault& limits = variables.MutatorDefaults[k];
        if (!InRange(rule.Param1, limits.MinParam1, limits.MaxParam1) ||
            !InRange(rule.Param2, limits.MinParam2, limits.MaxParam2))
        {
            std::snprintf(text, sizeof text, "rule %d: parameters %d, %d outside [%d, %d], [%d, %d]", k,
                          rule.Param1, rule.Param2, limits.MinParam1, limits.MaxParam1, limits.MinParam2,
                          limits.MaxParam2);
            why = text;
            return false;
        }
    }
    return true;
}
} // namespace

const GMultiplayerSetup* GGameLogic::GetGameSetup() const
{
    // Null without an exchange, so a setup that was found also proves that Exchange is there.
    return Exchange != nullptr ? Exchange->GetGameSetup() : nullptr;
}

bool GGameLogic::IsSkirmish() const
{
    const GMultiplayerSetup* setup = IsMultiplayer() ? GetGameSetup() : nullptr;
    return setup != nullptr && setup->Skirmish != 0;
}

GBaseString<GWChar> GGameLogic::GetPlayerDisplayName(int32 player) const
{
    // Numbers start at 1 for the reader: player 2 is shown as computer number 3.
    if (World.GetPlayer(player).ControllerType == CONTROLLER_COMPUTER)
        return Rules::Numbered("KEY_GUI_ComputerNo", player + 1);
    const GMultiplayerSetup* setup = GetGameSetup();
    return setup != nullptr && player >= 0 && player < kSlots ? setup->Slots[player].Name : GBaseString<GWChar>();
}

// Hands every other human slot to a computer player, apart from the local player's and the
// partner's.
void TakeUnplayedHumanSlots(GGameLogic& logic, GWorld& world)
{
    // Nobody plays these sides: without a computer player they would stand
    // still for the whole game. The co-operative partner's slot keeps its
    // units as they are in single player.
    constexpr int32 kCooperativePartnerSlot = 7;
    const int32 local = world.GetLocalPlayer();
    for (int32 p = 0; p < kSlots; ++p)
    {
        GPlayer& player = world.GetPlayer(p);
        if (p == local || p == kCooperativePartnerSlot || player.ControllerType != CONTROLLER_HUMAN)
            continue;
        player.ControllerType = CONTROLLER_COMPUTER;
        player.Name = Rules::Numbered("KEY_GUI_ComputerNo", p + 1);
        // When no computer player can be made, the slot still counts as computer controlled.
        if (GIComputerPlayer* computer = MakeComputerPlayer(p))
            logic.SkirmishAIs.Add(computer);
    }
    // Initialisation waits until all slots are converted, so no computer player starts while a
    // later slot still counts as human. The loop covers the whole list, including entries that
    // were there before this call.
    for (GIComputerPlayer* computer : logic.SkirmishAIs)
        computer->Initialize();
}

// The order matters throughout: the seed before the first random draw, the controllers and teams
// before placement, placement before the search for heroes, and money and support before the
// mutators and computer players start.
void GGameLogic::InitMultiplayer()
{
    const GMultiplayerSetup* found = GetGameSetup();
    if (found == nullptr)
        return;
    const GMultiplayerSetup& setup = *found;
    if (!CheckSetup(setup, *Exchange, SetupRefusal))
    {
        GLogger::Warning("Multiplayer settings refused: %s", SetupRefusal.c_str());
        // After a refusal no player has a state and none is marked present, and the reason stays
        // in SetupRefusal.
        for (int32 p = 0; p < kPlayerCount; ++p)
        {
            World.GetPlayer(p).SlotState = 0;
            Present[p] = 0;
        }
        return;
    }
    // Start positions and computer armies are drawn from this generator, so the same setup leads
    // to the same draws only if their order is kept as well.
    World.SetRandomSeed(setup.Seed);

    // Start positions: "Player 1", "Player 2", ... up to the first missing.
    GStartPosition positions[kSlots];
    int32 positionCount = 0;
    // A gap ends the search: a map with "Player 1", "Player 2" and "Player 4" has two start
    // positions.
    while (positionCount < kSlots)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Player %d", positionCount + 1);
        GVector2 point(0.0f, 0.0f);
        if (!FindFirstPathPoint(name, point))
            break;
        positions[positionCount].Number = positionCount;
        positions[positionCount].Point = point;
        ++positionCount;
    }
    // Kept apart because positionCount shrinks with each placement, while the full count is still
    // needed as a bound below.
    const int32 startPositions = positionCount;
    GLogger::Message(0, "Found %d start positions", startPositions);

    // Units already on the map for players 0 to 7 are only reported, not removed.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit != nullptr && !unit->Abandoned && unit->Player >= 0 && unit->Player < kSlots)
            GLogger::Warning("Critter unit %s with player %d", unit->GetPrototype()->FileName.CStr(), unit->Player);
    }

    World.SetLocalPlayer(Exchange->GetLocalSlot());
    for (int32 p = kSlots; p < kPlayerCount; ++p)
    {
        World.GetPlayer(p).SlotState = 0;
        Present[p] = 0;
    }
    int32 toPlace = 0;
    for (int32 i = 0; i < kSlots; ++i)
    {
        GPlayer& player = World.GetPlayer(i);
        const GMultiplayerSlot& slot = setup.Slots[i];
        const uint8 flags = Exchange->GetSlotFlags(i);
        player.Colour = slot.Colour;
        // Only connected machines send frames; a computer or empty slot
        // never "leaves" the game.
        Present[i] = (flags & GIFrameExchange::kSlotConnected) != 0 ? 1 : 0;
        // The human flag is tested first and wins over the computer flag for the controller.
        if ((flags & GIFrameExchange::kSlotInGame) != 0)
        {
            player.ControllerType = CONTROLLER_HUMAN;
            player.Participant = 1;
            player.Name = slot.Name;
        }
        else if ((flags & GIFrameExchange::kSlotComputer) == 0)
        {
            player.ControllerType = CONTROLLER_NONE;
            player.SlotState = 0;
        }
        else
        {
            player.ControllerType = CONTROLLER_COMPUTER;
            player.Name = Rules::Numbered("KEY_GUI_ComputerNo", i + 1);
        }
        player.Race = RaceOfSide(slot.Side, player.Race);
        player.Team = slot.Team;
        if (player.ControllerType != CONTROLLER_NONE && i < startPositions)
        {
            // Minus one marks a player who waits for a position; place() replaces it with the
            // position's number.
            player.StartSlot = -1;
            ++toPlace;
        }
    }
    GLogger::Message(0, "Need to place %d players", toPlace);
    // State 4 is provisional: place() turns it into 1. A slot that still has 4 at the end got no
    // position, which the last step of this function reads for the local player.
    for (int32 p = 0; p < kSlots; ++p)
        if (World.GetPlayer(p).SlotState != 0)
            World.GetPlayer(p).SlotState = 4;

    // Slots without a controller are never waiting, whatever their StartSlot holds.
    auto unplaced = [this](int32 p) {
        const GPlayer& player = World.GetPlayer(p);
        return player.ControllerType != CONTROLLER_NONE && player.StartSlot == -1;
    };
    GVector2 placedAt[kSlots];
    // Gives player p the free position at this index, makes the army there and takes the position
    // off the list. The rest moves up in order: taking index 1 from 0, 1, 2, 3 leaves 0, 2, 3.
    // Both counters drop here, and the loops below rely on that to end.
    auto place = [&](int32 p, int32 position) {
        GPlayer& player = World.GetPlayer(p);
        player.StartSlot = positions[position].Number;
        placedAt[p] = positions[position].Point;
        player.SlotState = 1;
        const GPoint2 point(placedAt[p].x, placedAt[p].y);
        // Reads the controller type and may draw a random army, so it needs the slots set up and
        // adds to the sequence of draws.
        PlaceStartupUnits(&point, p);
        for (int32 j = position; j + 1 < positionCount; ++j)
            positions[j] = positions[j + 1];
        --positionCount;
        --toPlace;
    };
    while (toPlace > 0 && positionCount > 0)
    {
        // The lowest waiting player goes next and gets a random free position; only the mates that
        // follow are placed by distance.
        int32 p = 0;
        while (p < kSlots && !unplaced(p))
            ++p;
        if (p == kSlots)
            break;
        place(p, int32(World.Random(uint16(positionCount))));
        const int32 team = World.GetPlayer(p).Team;
        // Without a team there are no mates to gather.
        if (team == 0)
            continue;
        // Team mates next, each on the free position nearest to a placed
        // mate (the first found on ties).
        while (positionCount > 0)
        {
            int32 q = 0;
            while (q < kSlots && !(unplaced(q) && World.GetPlayer(q).Team == team))
                ++q;
            if (q == kSlots)
                break;
            // Each free position is compared with each placed mate, and the pair with the smallest
            // distance decides. Mates placed in earlier rounds count too, so a team spreads
            // outwards from all its members. For squared distances of 900 and 400 from the first
            // position and 400 from the second, the first is kept.
            int32 best = -1;
            float bestDistance = 0.0f;
            for (int32 r = 0; r < positionCount; ++r)
                for (int32 j = 0; j < startPositions; ++j)
                {
                    const GPlayer& mate = World.GetPlayer(j);
                    if (mate.ControllerType == CONTROLLER_NONE || mate.StartSlot == -1 || mate.Team != team)
                        continue;
                    // Squared distances are enough for a comparison and save the root.
                    const float d = (positions[r].Point - placedAt[j]).LengthSquared();
                    if (best < 0 || d < bestDistance)
                    {
                        best = r;
                        bestDistance = d;
                    }
                }
            // No placed mate was found to measure from, so the team's turn ends.
            if (best < 0)
                break;
            place(q, best);
        }
    }

    // The computer players are only made here; they are initialised at the end, when the rules are
    // in force.
    for (int32 i = 0; i < kSlots; ++i)
        if ((Exchange->GetSlotFlags(i) & GIFrameExchange::kSlotComputer) != 0)
            if (GIComputerPlayer* computer = MakeComputerPlayer(i))
                SkirmishAIs.Add(computer);

    // Players 8 to 11 take the first colour after their own that no other
    // player has; with every colour taken they keep theirs.
    for (int32 p = kSlots; p < kPlayerCount; ++p)
    {
        GPlayer& player = World.GetPlayer(p);
        for (int32 step = 1; step <= kColours; ++step)
        {
            // Wraps around the table: colour 11 tries 0 first. The last step comes back to the
            // player's own colour.
            const int32 colour = (player.Colour + step) % kColours;
            bool taken = false;
            // A player without a controller doesn't block a colour.
            for (int32 q = 0; q < kPlayerCount && !taken; ++q)
                taken = q != p && World.GetPlayer(q).ControllerType != CONTROLLER_NONE &&
                        World.GetPlayer(q).Colour == colour;
            if (!taken)
            {
                player.Colour = colour;
                break;
            }
        }
    }

    // Runs after placement, because the heroes of the starting armies exist only then. With
    // several heroes for one player, the one with the highest unit index stays recorded.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit != nullptr && unit->GetPrototype()->IsHero() && unit->Player >= 0 && unit->Player < kPlayerCount)
            World.GetPlayer(unit->Player).HeroUnit = i;
    }

    const GMultiplayerRule* rules = setup.Rules;
    // Passed on to the basic, Armageddon and sudden death mutators, which are built with the same
    // value.
    const uint8 permFlags = rules[MUTATOR_PERM_FLAGS].On != 0 ? 1 : 0;
    // This mutator is added in every game, whatever rules are on, and comes first in the list if
    // that was empty.
    Mutators.Add(new GBasicMutator(*this, World, permFlags, rules[MUTATOR_DEFAULT].Param2));
    // Earnings rank the sides at the countdown's end: a map's player
    // records must not give some slots a head start.
    for (int32 p = 0; p < kSlots; ++p)
    {
        World.GetPlayer(p).Money = rules[MUTATOR_DEFAULT].Param1;
        World.GetPlayer(p).TotalEarned = 0;
    }
    // The parameter is a percentage: 50 gives a factor of 0.5.
    if (rules[MUTATOR_BOUNTY].On)
        BountyFactor = float(rules[MUTATOR_BOUNTY].Param1) * 0.01f;
    if (rules[MUTATOR_CASH_FLOW].On)
        Mutators.Add(new GSponsorship(*this, World, rules[MUTATOR_CASH_FLOW].Param1, rules[MUTATOR_CASH_FLOW].Param2));
    const GArray<GBaseString<char>>& carriers = GetGameVariables().MultiTCSs;
    // The support rules work in reverse: a rule that is on leaves its kinds alone, and one that is
    // off switches them off.
    if (!rules[MUTATOR_RF_AIRCRAFT].On)
        SwitchSupport(2, nullptr, false);
    if (!rules[MUTATOR_RF_HELIDROP].On)
        for (int32 kind : {8, 9, 0, 1})
            SwitchSupport(kind, nullptr, false);
    // Kind 3 is switched off without a name and then back on for the names in MultiTCSs, so those
    // carriers survive this rule. The rule for the carriers themselves has to come later: with
    // both rules off, it takes away again what was just restored.
    if (!rules[MUTATOR_RF_LZ].On)
    {
        SwitchSupport(3, nullptr, false);
        for (const GBaseString<char>& name : carriers)
            SwitchSupport(3, name.CStr(), true);
    }
    if (!rules[MUTATOR_RF_STRIKE].On)
        for (int32 kind : {5, 6, 7, 4, 10})
            SwitchSupport(kind, nullptr, false);
    if (!rules[MUTATOR_RF_TCS].On)
        for (const GBaseString<char>& name : carriers)
            SwitchSupport(3, name.CStr(), false);
    if (rules[MUTATOR_SUPPLY].On)
        Mutators.Add(new GContainerDrop(*this, World, rules[MUTATOR_SUPPLY].Param1));
    if (rules[MUTATOR_ARMAGEDDON].On)
        Mutators.Add(new GArmageddon(*this, World, rules[MUTATOR_ARMAGEDDON].Param1, permFlags));
    if (rules[MUTATOR_SUDDEN_DEATH].On)
        Mutators.Add(new GSuddenDeath(*this, World, rules[MUTATOR_SUDDEN_DEATH].Param1,
                                      rules[MUTATOR_SUDDEN_DEATH].Param2, permFlags));
    if (rules[MUTATOR_DANGER_ZONE].On)
        Mutators.Add(new GBlackHole(*this, World, rules[MUTATOR_DANGER_ZONE].Param1));
    if (rules[MUTATOR_VIETNAM].On)
        Mutators.Add(new GVietnam(*this, World));
    if (rules[MUTATOR_CLAIRVOYANCE].On)
        Mutators.Add(new GClairvoyance(*this, World));
    if (rules[MUTATOR_COUNTDOWN].On)
        Mutators.Add(new GCountdown(*this, World, rules[MUTATOR_COUNTDOWN].Param1));
    if (rules[MUTATOR_CTF].On)
        Mutators.Add(new GCTF(*this, World));

    // Starting waits until the list is complete, and follows the order in which the mutators were
    // added.
    for (GMutator* mutator : Mutators)
        mutator->Start();
    // By now the units, money, support kinds and mutators are in place for the computer players to
    // find.
    for (GIComputerPlayer* computer : SkirmishAIs)
        computer->Initialize();
    // A local player left without a start position sees the whole map.
    if (World.GetPlayer(World.GetLocalPlayer()).SlotState == 4)
        World.RevealAll = true;
}

// Makes the army of one slot at the position, and for the local player also turns the camera
// there. Bad input or a side without armies returns quietly, before any unit is made and before
// the camera moves.
void GGameLogic::PlaceStartupUnits(const GPoint2* position, int32 player)
{
    const GMultiplayerSetup* setup = GetGameSetup();
    if (setup == nullptr || position == nullptr || player < 0 || player >= kSlots)
        return;
    const GMultiplayerSlot& slot = setup->Slots[player];
    if (slot.Side < 0 || slot.Side >= kSides)
        return;
    const GGameVariables& variables = GetGameVariables();
    const GArray<GMultiArmy>& armies = variables.MultiArmies[slot.Side].Armies;
    if (armies.IsEmpty())
        return;
    int32 armyIndex = slot.Army;
    // A computer player's army setting is ignored in favour of a random draw; the list was found
    // not empty above.
    if (World.GetPlayer(player).ControllerType == CONTROLLER_COMPUTER)
        armyIndex = int32(World.Random(uint16(armies.GetCount())));
    if (armyIndex < 0 || armyIndex >= armies.GetCount())
        return;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    // An empty name or a missing registry counts as no hero, so the look-up runs only with a real
    // name.
    auto isHero = [prototypes](const GBaseString<char>& name) {
        const GPUnit* kind = prototypes != nullptr && !name.IsEmpty()
                                 ? prototypes->FindPrototype(name.CStr(), false, false)
                                 : nullptr;
        return kind != nullptr && kind->IsHero();
    };
    for (const GMultiArmyUnit& entry : armies[armyIndex].Units)
    {
        // A name without a prototype would stop the world when it makes
        // the unit: the registry reports it and the unit is left out.
        if (prototypes == nullptr || prototypes->FindPrototype(entry.UnitName.CStr(), false, true) == nullptr)
            continue;
        GWTmpUnit t;
        t.Name = entry.UnitName;
        t.Player = player;
        t.Pos = *position;
        t.OwnedGear = entry.Gear;
        // The tree is created hidden, and PlaceNewUnit then receives its root together with the
        // start position.
        t.Hidden = true;
        if (isHero(entry.UnitName))
            t.XP = float(variables.HeroXpLevel_1);
        // Stored units become children of this entry's tree and belong to the same player. One
        // with an unknown name is dropped alone; its carrier and the others stay.
        for (const GMultiArmyUnit& stored : entry.StoredUnits)
        {
            if (prototypes->FindPrototype(stored.UnitName.CStr(), false, true) == nullptr)
                continue;
            GWTmpUnit& s = UnitTrees::AddStored(t, stored.UnitName, player);
            s.OwnedGear = stored.Gear;
            if (isHero(stored.UnitName))
                s.XP = float(variables.HeroXpLevel_1);
        }
        const int32 index = CreateUnitTree(t);
        // The index may lead to no unit, and then there is nothing to place.
        if (GUnit* unit = World.GetUnit(index))
            PlaceNewUnit(*unit, t, *position, 1);
    }
    if (player == World.GetLocalPlayer())
    {
        // Starts from the current state so that the fields not set here keep their values.
        GCameraState camera = World.GetCameraState();
        camera.TargetX = position->x;
        // The position is a flat point, so its y is the world's z.
        camera.TargetZ = position->y;
        const GVector3 from(position->x, 0.0f, position->y);
        const GVector3 centre(float(World.GetWidth()) * 0.5f, 0.0f, float(World.GetHeight()) * 0.5f);
        // Fills in yaw and pitch for the view from the start position towards the middle of the
        // map. Both points have height 0.
        GetDirectionAngles(from, centre, camera.Yaw, camera.Pitch);
        World.SetCameraState(camera);
    }
}
