// The sight of the game logic frame by frame: a fire fight replayed alike,
// and the fog's pass through the perceiver grid against the heap walk.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "SightTestSupport.h"

// --- Lock step -------------------------------------------------------------------------------------

TEST_F(SightTest, FireFightOfTwoSquadsAndATankReplaysFrameByFrame)
{
    auto run = [this](int frames) {
        // The old logic refers to the old world, so it has to go before FreshWorld replaces that
        // world. The route blocks are reset too, so the second run starts without traces of the
        // first.
        Game.reset();
        Routes.Blocks.Reset(256, 256);
        FreshWorld();
        Teams({1, 2});
        std::vector<GUnit*> units;
        for (int i = 0; i < 4; ++i)
        {
            // The squads stand 28 apart in four facing pairs. A soldier sees standing infantry up
            // to 30 away, so the two sides can fight from the start without having to find each
            // other.
            units.push_back(&Put("units/Squaddie.unit", 60.0f, 40.0f + 4.0f * float(i), 0));
            units.push_back(&Put("units/Squaddie.unit", 88.0f, 40.0f + 4.0f * float(i), 1));
        }
        GUnit& tank = Put("units/Battle Tank.unit", 95.0f, 50.0f, 1);
        tank.Behavior = UNIT_BEHAVIOR_FREEMOVE;
        units.push_back(&tank);
        for (GUnit* unit : units)
            Unseen(*unit);
        GGameLogic& logic = StartLogic();
        logic.Smokes.Add({75.0f, 60.0f, 3.0f, 4.0f});
        std::vector<uint64> hashes;
        for (int frame = 0; frame < frames; ++frame)
        {
            logic.RefreshLogic();
            hashes.push_back(logic.HashState());
        }
        int32 hurt = 0, seenByEnemy = 0;
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        {
            const GUnit* unit = World().GetUnit(i);
            hurt += unit->HP < 1.0f || unit->Dying;
            // Picks the other one of players 0 and 1: player 0 gives index 1, player 1 gives index
            // 0.
            seenByEnemy += unit->SeenByPlayer[1 - (unit->Player & 1)];
        }
        EXPECT_GT(hurt, 0) << "the sides fought";
        EXPECT_GT(seenByEnemy, 0) << "and saw each other";
        return hashes;
    };
    const std::vector<uint64> first = run(120);
    const std::vector<uint64> second = run(120);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

// --- The fog's pass through the perceiver grid -------------------------------------------

namespace
{
// Records the sightings in the order they are raised; every fifth one is
// answered by moving a unit, as a script might.
class RecordedSightings : public GILogicMission
{
public:
    void RefreshDialogQueue() override {}
    void UpdateMusicFade() override {}
    void OnSecond() override {}
    // Passes the hash through unchanged, so the recorder adds nothing to the state hash.
    uint64 HashState(uint64 hash) const override { return hash; }
    void RefreshCampaignObjectives(int32) override {}
    // The sighting is recorded before it is counted, so the fifth, tenth and so on are answered;
    // true is returned just for those. Clearing Seen restarts the count, which makes two passes
    // answer the same sightings as long as they raise them in the same order. A different order
    // would move other units and show in the marks as well.
    bool OnEnemySpotted(int32 spotted, int32 spotter) override
    {
        Seen.emplace_back(spotted, spotter);
        if (!Answer || Seen.size() % 5 != 0)
            return false;
        Answer(spotted, spotter);
        return true;
    }
    std::vector<std::pair<int32, int32>> Seen;
    std::function<void(int32, int32)> Answer;
};

// What a fog pass may write, for every unit slot.
struct FogMarks
{
    struct Unit
    {
        bool Seen[kPlayerCount];
        bool SeemsCivil[kPlayerCount];
        int32 Heard[kPlayerCount];
        int32 Radar[kPlayerCount];
        bool Shooted, Noise, RadarNoise;
        // The position is among the marks because an answer to a sighting can move a unit.
        float X, Y, Z;
        bool operator==(const Unit&) const = default;
    };
    std::vector<Unit> Units;
    bool operator==(const FogMarks&) const = default;
    static FogMarks Take(GWorld& world)
    {
        FogMarks marks;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit& u = *world.GetUnit(i);
            Unit m{};
            for (int32 p = 0; p < kPlayerCount; ++p)
            {
                m.Seen[p] = u.SeenByPlayer[p];
                m.SeemsCivil[p] = u.SeemsToBeCivilByPlayer[p];
                m.Heard[p] = u.LastHeardFrame[p];
                m.Radar[p] = u.LastSpottedByRadarFrame[p];
            }
            m.Shooted = u.HasShooted;
            m.Noise = u.MadeNoise;
            m.RadarNoise = u.MadeNoiseForRadars;
            m.X = u.Pos.x;
            m.Y = u.Pos.y;
            m.Z = u.Pos.z;
            marks.Units.push_back(m);
        }
        return marks;
    }
    // Walks the used slots in the same rising order as Take and pairs them by count, not by index.
    // No unit may be added or removed between the two, or the marks would go to the wrong units.
    void Restore(GWorld& world) const
    {
        size_t k = 0;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            GUnit& u = *world.GetUnit(i);
            const Unit& m = Units[k++];
            for (int32 p = 0; p < kPlayerCount; ++p)
            {
                u.SeenByPlayer[p] = m.Seen[p];
                u.SeemsToBeCivilByPlayer[p] = m.SeemsCivil[p];
                u.LastHeardFrame[p] = m.Heard[p];
                u.LastSpottedByRadarFrame[p] = m.Radar[p];
            }
            u.HasShooted = m.Shooted;
            u.MadeNoise = m.Noise;
            u.MadeNoiseForRadars = m.RadarNoise;
            u.Pos = GPoint3(m.X, m.Y, m.Z);
        }
    }
};
} // namespace

// A pass over many units finds each one's spotters through a grid of the
// perceivers; a single unit's update walks the whole heap. Both give the
// same marks and raise the same sightings in the same order, also when the
// answer to a sighting moves units, with far-seeing and off-map perceivers,
// mine detectors, hearing and radar.
TEST_F(SightTest, APassThroughThePerceiverGridMarksAsTheHeapWalk)
{
    Teams({1, 2, 3, 4, 1});
    GetGameVariables().VisibilityRelaxMultiplier = 1.5f;
    GetGameVariables().MinedetectorRange = 12.0f;
    // Put at the middle of the map later on, this unit has every other one in reach: the farthest
    // corner at (-12, -12) is 198 away, well inside 300.
    Walker("units/Spotter.unit", UNITTYPE_RANGER, false).Sight = 300.0f;
    Put("units/Squaddie.unit", 1, 1, 0).GetPrototype()->HearingRange = 35.0f;
    Put("units/Battle Tank.unit", 255, 1, 1).GetPrototype()->RadarRange = 90.0f;
    std::mt19937 random(20261216);
    std::uniform_real_distribution<float> along(-12.0f, 268.0f);
    const char* kinds[] = {"units/Squaddie.unit", "units/Squaddie.unit", "units/Battle Tank.unit",
                           "units/Mine.unit",     "units/Militia.unit",  "units/Van.unit"};
    for (int32 n = 0; n < 400; ++n)
    {
        // Places run from -12 to 268, so some units stand up to 12 beyond the edges of the map.
        // The fixed seed gives the same crowd on each run.
        GUnit& unit = Put(kinds[random() % 6], along(random), along(random), int32(random() % 5));
        unit.IsRelaxing = random() % 4 == 0;
        unit.Hidden = random() % 40 == 0;
        unit.PassiveEquipments.MineDetector = random() % 3 == 0;
        unit.MadeNoise = random() % 2 == 0;
        unit.MadeNoiseForRadars = random() % 3 == 0;
        // Each militia man starts as a civilian in everyone's eyes with his weapon out, so the
        // passes have marks to take away.
        if (unit.GetPrototype()->UnitType == UNITTYPE_MILITIA)
        {
            unit.MainGunner = 0;
            for (bool& civil : unit.SeemsToBeCivilByPlayer)
                civil = true;
        }
    }
    Put("units/Spotter.unit", 128, 128, 2);
    World().WeatherEffective.Values[GWeatherState::kRain] = 10.0f;
    GGameLogic& logic = StartLogic();
    RecordedSightings sightings;
    logic.SetMission(&sightings);
    // The logic's start has already marked who sees whom. The marks are cleared after it, or there
    // would be few new sightings left to raise.
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        Unseen(*World().GetUnit(i));
    const FogMarks start = FogMarks::Take(World());

    for (bool answered : {false, true})
    {
        // The answer brings the unit after the spotter next to the spotted
        // one: a perceiver the pass would not have found where it stood.
        sightings.Answer = nullptr;
        if (answered)
            sightings.Answer = [this](int32 spotted, int32 spotter) {
                // The result is negative when the spotter is in the last used slot; then nobody is
                // moved.
                const int32 next = World().UnitHeap.FindNextUsed(spotter);
                if (next >= 0)
                    {
                    const GPoint3& at = World().GetUnit(spotted)->Pos;
                    World().GetUnit(next)->Pos = GPoint3(at.x + 3.0f, at.y, at.z);
                }
            };
        // Both ways must begin from the same marks and the same places. Clearing the sightings
        // also restarts the count that picks which ones are answered.
        start.Restore(World());
        sightings.Seen.clear();
        logic.RefreshVisibilityAll();
        const FogMarks byGrid = FogMarks::Take(World());
        const auto gridSightings = sightings.Seen;

        start.Restore(World());
        sightings.Seen.clear();
        // Goes by rising index, the order in which the pass has to raise its sightings for the two
        // lists to be equal.
        for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
            logic.UpdateUnitVisibility(i);
        EXPECT_TRUE(FogMarks::Take(World()) == byGrid) << "answered " << answered;
        EXPECT_EQ(sightings.Seen, gridSightings) << "answered " << answered;
        EXPECT_GT(gridSightings.size(), 100u);

        // The per-frame pass with hearing and radar.
        start.Restore(World());
        sightings.Seen.clear();
        logic.RefreshVisibilityPartial();
        const FogMarks partialByGrid = FogMarks::Take(World());
        const auto partialSightings = sightings.Seen;
        start.Restore(World());
        sightings.Seen.clear();
        // Repeats the partial pass by hand: every tenth slot from the frame's remainder, sight
        // before hearing for each unit. GetCount covers free slots too, so these are skipped.
        for (int32 i = logic.GetFrame() % 10; i < World().UnitHeap.GetCount(); i += 10)
            if (World().UnitHeap.IsValidIndex(i))
            {
                logic.UpdateUnitVisibility(i);
                logic.UpdateUnitHearing(i);
            }
        EXPECT_TRUE(FogMarks::Take(World()) == partialByGrid) << "answered " << answered;
        EXPECT_EQ(sightings.Seen, partialSightings) << "answered " << answered;
    }
    int32 heard = 0, radar = 0;
    for (int32 i = World().UnitHeap.FindNextUsed(-1); i >= 0; i = World().UnitHeap.FindNextUsed(i))
        for (int32 p = 0; p < kPlayerCount; ++p)
        {
            heard += World().GetUnit(i)->LastHeardFrame[p] == logic.GetFrame();
            radar += World().GetUnit(i)->LastSpottedByRadarFrame[p] == logic.GetFrame();
        }
    EXPECT_GT(heard, 0) << "the case hears something";
    EXPECT_GT(radar, 0) << "the case spots something by radar";
    // The recorder is a local and ends with this test, while the logic lives on until TearDown. It
    // must not be left holding a pointer to it.
    logic.SetMission(nullptr);
}
