// The game-state chunks: a whole mission saved, loaded into a fresh game
// logic and saved again gives the same bytes; damaged files are refused;
// the chunk rules of the reader.

#include "SaveGameTestSupport.h"

#include "game/entities/MapEntities.h"

#include <filesystem>

namespace
{
struct ChunkAt
{
    std::string Tag;
    size_t Start; // of the chunk header
    size_t Size;  // of the payload
};

// The state chunks of a file written with an empty roster.
std::vector<ChunkAt> StateChunks(const Bytes& file)
{
    size_t at = 32;
    at += 2 + (file[at] | file[at + 1] << 8);
    at += 2 + 2 * (file[at] | file[at + 1] << 8);
    at += 12;
    std::vector<ChunkAt> chunks;
    while (at + 8 <= file.size())
    {
        const std::string tag(reinterpret_cast<const char*>(file.data() + at), 4);
        const size_t size = Word(file, at + 4);
        chunks.push_back({tag, at, size});
        at += 8 + size;
    }
    return chunks;
}
} // namespace

class GameStateSaveTest : public SaveGameTest
{
protected:
    // A "TVTV" payload of one entry.
    static Bytes TVChunk(uint8 started, uint32 kind, int32 curve)
    {
        GStreamBuffer stream;
        GArray<GTVPool> pool;
        GTVPool& entry = pool[pool.Add(GTVPool())];
        entry.Started = started;
        entry.Kind = kind;
        entry.Curve = curve;
        WriteTVPool(stream, pool);
        Bytes bytes(stream.GetSize());
        stream.Rewind();
        stream.Read(bytes.data(), uint32(bytes.size()));
        return bytes;
    }
    // A mission with something in every part the build holds.
    void BuildState()
    {
        LoadMissionTable({{"KEY_A", "Alpha"}, {"KEY_B", "Bravo"}, {"KEY_C", "Charlie"}});
        Running();
        GWorld& world = World();
        const int32 location = world.Locations.Add();
        world.Locations[location].Name = "target";
        world.Locations[location].Centre[0] = 12.0f;
        world.Locations[location].Centre[1] = 34.0f;
        const int32 first = AddObjective(1, 0, 0);
        World().Objectives[first].Targets.Add(GAObjectiveTarget{location, 0, false});
        // Kinds 3 and 4 hold fixed statuses (a load sets them again).
        AddObjective(3, 0, 0);
        AddObjective(4, 0, 1);
        AddObjective(2, 0, 2);
        ASSERT_EQ(Mission->ActivateObjective(first, false), Script::OK);
        Logic->SetSpeed(2);
        for (int i = 0; i < 6; ++i)
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
        // Queued after the frames ran: a dialog that had started would be
        // shown again from its first line after a load.
        Mission->DialogQueue.push_back(GDialogPool{0, 0, "sounds/dialog/a.wav", "Kestrel", 1, 40, 40});
        Mission->DialogQueue.push_back(GDialogPool{1, 0, "", "", 2, 20, 20});
        Mission->SetInfoText(GMissionText(u"Hold the bridge"));
        Mission->SpeechLog.push_back(GSpeechLog{GMissionText(u"Kestrel: go"), 0xFF00FF00});
        GSpeechQueueItem item;
        item.Path = "sounds/speech/x.wav";
        item.Unit = 4;
        item.Priority = 3;
        item.Time = 1.5f;
        Mission->SpeechQueue.push_back(item);
        Mission->SupportEnabled[3] = 0;
        Mission->SupportAllowed[2] = {"units/plane.unit"};
        Mission->SupportDenied[5] = {"units/a.unit", "units/b.unit"};
        Mission->MusicMood = 2;
        Mission->MusicVolume = 0.5f;
        Logic->CiviliansKilled = 3;
        Logic->SupportLastUse[0][1] = 0x80000005LL;
        Logic->SupportLastUse[11][5] = 77;
        Logic->DeliveryCountdown[7] = 9;
        Logic->PilotHeroes[2].Hero.HeroName = GBaseString<GWChar>(u"KEY_Pilot");
        world.GetPlayer(3).Money = 1234;
        world.SetRandomSeed(4242);
        // Smoke clouds (one slot freed again) and a falling tree.
        Logic->Smokes.Add({10.0f, 20.0f, 3.0f, 4.0f});
        const int32 gone = Logic->Smokes.Add({1.0f, 2.0f, 3.0f, 4.0f});
        Logic->Smokes.Add({5.0f, 6.0f, 2.0f, 3.5f});
        Logic->Smokes.Remove(gone);
        GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
        const int32 tree = doodads.Add();
        doodads[tree].HeapIndex = tree;
        doodads[tree].Pos = GPoint2(4.0f, 4.0f);
        doodads[tree].Properties.Obstacle = OBSTACLE_HEAVY;
        doodads[tree].Properties.Demolish = DEMOLISH_POST;
        doodads[tree].Properties.Animation = ANIMATION_TREE;
        Logic->KnockDownDoodad(tree, 3.0f, 0.0f, 4.0f);
        Logic->RefreshDoodadAnimations();
        world.GetPlayer(5).IncomeFactor = 1.25f;
        // A script's cheats, read by every hit.
        Mission->Shield[1] = 1;
        Mission->OneShotKill[2] = 1;
        // A TV queue of a movie, a curve flight and a closing entry.
        world.CameraCurves.Add();
        GTVPool movie;
        movie.Kind = kTVMovie;
        movie.Video = "movies/TV/a.bik";
        movie.Sound = "sounds/TV/a.wav";
        movie.PlayingTime = movie.RemainingTime = 4000;
        GTVPool flight;
        flight.Kind = kTVCameraCurve;
        flight.Curve = 0;
        flight.PlayingTime = flight.RemainingTime = 3000;
        flight.CurveLength = 6000;
        GTVPool close;
        close.Kind = kTVClose;
        for (const GTVPool& entry : {movie, flight, close})
            Logic->TVPool.Add(entry);
    }
    // A fresh game logic and mission over the same world.
    void Fresh()
    {
        Mission.reset();
        Logic.reset();
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
    }
};

TEST_F(GameStateSaveTest, SaveLoadSaveGivesTheSameBytes)
{
    BuildState();
    const Bytes first = SaveState(true);
    const std::vector<ChunkAt> chunks = StateChunks(first);
    WriteFuzzSeed("SaveGameFuzz", "running.save", first);
    WriteFuzzSeed("SaveHeaderFuzz", "running.save", first);
    std::vector<std::string> tags;
    for (const ChunkAt& chunk : chunks)
        tags.push_back(chunk.Tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"PLY6", "AIG3", "UNIS", "CAM ", "DLGM", "STCM", "TVTV", "VARS", "VAR2",
                                              "ODDD", "WIR5", "MGRP", "WTH6", "OBJE", "OBJT", "SSEC", "SCRI", "MUS2",
                                              "CFLT", "CHTS", "SMOK", "SWEP"}));

    const int32 processed = Logic->GetProcessedFrames();
    const uint64 hash = Logic->HashState();
    Fresh();
    World().GetPlayer(3).Money = 0;
    World().SetRandomSeed(1);
    ASSERT_EQ(Load(first), "");
    // The applied command frames are not in the file but follow from the
    // frame (alone, the state hash leaves them out).
    EXPECT_EQ(Logic->GetProcessedFrames(), processed);
    EXPECT_EQ(Logic->HashState(), hash);
    EXPECT_EQ(GetCurrentCampaign()->MapState, GCampaign::MapRunning);
    EXPECT_EQ(Logic->GetFrame(), 12);
    EXPECT_EQ(Logic->GetSpeed(), 2);
    EXPECT_EQ(Logic->CiviliansKilled, 3);
    ASSERT_EQ(Logic->TVPool.GetCount(), 3);
    EXPECT_EQ(Logic->TVPool[0].Video, GBaseString<char>("movies/TV/a.bik"));
    EXPECT_EQ(Logic->TVPool[1].CurveLength, 6000u);
    // Only the low 32 bits of a support-use frame are kept.
    EXPECT_EQ(Logic->SupportLastUse[0][1], int64(int32(0x80000005u)));
    EXPECT_EQ(Logic->SupportLastUse[11][5], 77);
    EXPECT_EQ(Logic->DeliveryCountdown[7], 9);
    EXPECT_TRUE(Logic->PilotHeroes[2].Hero.HeroName == GBaseString<GWChar>(u"KEY_Pilot"));
    EXPECT_EQ(World().GetPlayer(3).Money, 1234);
    EXPECT_EQ(World().GetPlayer(0).SlotState, 1);
    EXPECT_EQ(World().GetRandomSeed(), 4242);
    EXPECT_EQ(Logic->Smokes.GetUsedCount(), 2);
    EXPECT_EQ(Logic->DoodadAnimations.GetUsedCount(), 1);
    EXPECT_EQ(World().GetPlayer(5).IncomeFactor, 1.25f);
    EXPECT_EQ(Mission->Shield[1], 1);
    EXPECT_EQ(Mission->OneShotKill[2], 1);
    EXPECT_EQ(Mission->Shield[2] + Mission->OneShotKill[1], 0);
    ASSERT_EQ(Mission->DialogQueue.size(), 2u);
    EXPECT_EQ(Mission->DialogQueue[1].TextRow, 2u);
    EXPECT_EQ(Narrow(Mission->InfoText), "Hold the bridge");
    ASSERT_EQ(Mission->SpeechQueue.size(), 1u);
    EXPECT_EQ(Mission->SpeechQueue[0].Path, "sounds/speech/x.wav");
    EXPECT_EQ(Mission->SpeechQueue[0].Time, 1.5f);
    EXPECT_EQ(Mission->SupportEnabled[3], 0);
    EXPECT_EQ(Mission->SupportDenied[5].size(), 2u);
    EXPECT_EQ(Mission->MusicMood, 2);
    ASSERT_EQ(Mission->ObjectiveMarkers.size(), 1u);
    EXPECT_TRUE(World().Objectives[0].Targets[0].Visible);
    EXPECT_EQ(World().Objectives[1].Status, 0);
    EXPECT_EQ(World().Objectives[2].Status, 1);
    EXPECT_EQ(World().Objectives[3].Status, 2);
    // No auto-save in the frame of the load.
    EXPECT_EQ(Logic->GetLastAutoSaveFrame(), Logic->GetFrame());

    const Bytes again = SaveState(true);
    ASSERT_EQ(again.size(), first.size());
    for (const ChunkAt& chunk : chunks)
        EXPECT_TRUE(std::equal(first.begin() + long(chunk.Start), first.begin() + long(chunk.Start + 8 + chunk.Size),
                               again.begin() + long(chunk.Start)))
            << chunk.Tag << " differs";
}

TEST_F(GameStateSaveTest, DamagedFilesAreRefused)
{
    BuildState();
    const Bytes good = SaveState(true);
    const std::vector<ChunkAt> chunks = StateChunks(good);
    Fresh();
    // Cut at every chunk boundary and inside every chunk header.
    for (const ChunkAt& chunk : chunks)
        for (size_t cut : {chunk.Start, chunk.Start + 4, chunk.Start + 8, chunk.Start + 8 + chunk.Size / 2})
        {
            SCOPED_TRACE(chunk.Tag + " cut at " + std::to_string(cut));
            EXPECT_NE(Load(Bytes(good.begin(), good.begin() + long(cut))), "");
        }
    // Inside each chunk, with the outer size made to agree: the chunk
    // claims more than is there.
    for (const ChunkAt& chunk : chunks)
    {
        if (chunk.Size == 0)
            continue;
        Bytes cut(good.begin(), good.begin() + long(chunk.Start + 8 + chunk.Size - 1));
        SetWord(cut, 16, uint32(cut.size() - 20));
        SCOPED_TRACE(chunk.Tag);
        EXPECT_NE(Load(cut), "");
    }
    // Every chunk size and every leading count raised by one.
    const std::vector<std::string> counted = {"AIG3", "UNIS", "DLGM", "TVTV", "ODDD", "WIR5",
                                              "MGRP", "OBJT", "SSEC", "SCRI", "SMOK"};
    for (const ChunkAt& chunk : chunks)
    {
        SCOPED_TRACE(chunk.Tag);
        Bytes raised = good;
        SetWord(raised, chunk.Start + 4, uint32(chunk.Size + 1));
        EXPECT_NE(Load(raised), "");
        if (std::find(counted.begin(), counted.end(), chunk.Tag) == counted.end())
            continue;
        raised = good;
        SetWord(raised, chunk.Start + 8, Word(good, chunk.Start + 8) + 1);
        EXPECT_NE(Load(raised), "");
    }
    // Any word raised or lowered: a refusal or a load, never a read
    // outside the file (the sanitizer build watches).
    for (size_t at = chunks.front().Start; at + 4 <= good.size(); at += 4)
        for (int32 step : {1, -1})
        {
            Bytes changed = good;
            SetWord(changed, at, Word(good, at) + uint32(step));
            Load(changed);
        }
    // The intact file still loads after all that.
    EXPECT_EQ(Load(good), "");
}

TEST_F(GameStateSaveTest, ChunkRules)
{
    BuildState();
    const Bytes good = SaveState(true);
    const std::vector<ChunkAt> chunks = StateChunks(good);
    auto payload = [&](const char* tag) {
        for (const ChunkAt& chunk : chunks)
            if (chunk.Tag == tag)
                return Bytes(good.begin() + long(chunk.Start + 8), good.begin() + long(chunk.Start + 8 + chunk.Size));
        return Bytes();
    };
    auto only = [](std::vector<std::pair<std::string, Bytes>> list) {
        HeaderSpec spec;
        spec.State = 1;
        spec.Chunks = std::move(list);
        return MakeSave(spec);
    };
    auto word = [](uint32 value) { return Bytes{uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)}; };
    Fresh();

    // "OBJE": kinds 3 and 4 take 0 and 1 without reading; the others read
    // their state in slot order; every marker flag is cleared.
    World().Objectives[0].Targets[0].Visible = true;
    Bytes states = word(7);
    const Bytes second = word(1);
    states.insert(states.end(), second.begin(), second.end());
    ASSERT_EQ(Load(only({{"OBJE", states}})), "");
    EXPECT_EQ(World().Objectives[0].Status, 7);
    EXPECT_EQ(World().Objectives[1].Status, 0);
    EXPECT_EQ(World().Objectives[2].Status, 1);
    EXPECT_EQ(World().Objectives[3].Status, 1);
    EXPECT_FALSE(World().Objectives[0].Targets[0].Visible);
    EXPECT_EQ(Mission->ObjectivesChanged, 1);

    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, Bytes>> chunks;
        const char* refusal;
    };
    Bytes vars = payload("VARS");
    Bytes speed3 = vars, frameBelow0 = vars, kinds12 = vars, orders = vars;
    SetWord(speed3, 0, 3);
    SetWord(frameBelow0, 4, uint32(-1));
    // After speed, frame, the empty text and the seed: player 0's orders.
    SetWord(orders, 14 + 7 * 4, 1);
    Bytes objt = payload("OBJT");
    Bytes markerOfNothing = objt;
    SetWord(markerOfNothing, 12, 99);
    Bytes markerAtNoNumber = objt;
    SetWord(markerAtNoNumber, 4, 0x7FC00000u);
    Bytes hugeHeap = word(16777217);
    const Bytes rest = word(uint32(-1));
    hugeHeap.insert(hugeHeap.end(), rest.begin(), rest.end());
    hugeHeap.insert(hugeHeap.end(), rest.begin(), rest.end());
    Bytes usedSmoke = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    Bytes nanSmoke = usedSmoke;
    for (const Bytes& value : {word(0x3F800000u), word(0x7FC00000u), word(0x3F800000u), word(0x3F800000u)})
        nanSmoke.insert(nanSmoke.end(), value.begin(), value.end());
    Bytes badFreeList = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    Bytes script = payload("SCRI");
    Bytes scriptDamaged = script;
    if (scriptDamaged.size() > 12)
        scriptDamaged[10] ^= 0x5A;
    const Case cases[] = {
        {"four bytes of messages", {{"MSGS", word(0)}}, ""},
        {"five bytes of messages", {{"MSGS", {0, 0, 0, 0, 0}}}, "Read chunk size mismatch"},
        {"an unknown tag is skipped", {{"ZZZZ", {1, 2, 3}}}, ""},
        {"speed 3", {{"VARS", speed3}}, "Saved game: invalid game speed or frame"},
        {"frame below 0", {{"VARS", frameBelow0}}, "Saved game: invalid game speed or frame"},
        // A count of one order with no bytes behind it.
        {"accepted orders", {{"VARS", orders}}, "Invalid Array Size"},
        {"marker of no objective", {{"OBJT", markerOfNothing}}, "Saved game: objective marker of no objective target"},
        {"marker at no number", {{"OBJT", markerAtNoNumber}}, "Saved game: invalid objective marker"},
        {"heap above the limit", {{"SMOK", hugeHeap}}, "Invalid Array Size"},
        {"a smoke cloud cut short", {{"SMOK", usedSmoke}}, "Read failed: Expected 4 bytes, read 0."},
        {"a smoke cloud that is not finite", {{"SMOK", nanSmoke}}, "Invalid smoke cloud"},
        {"a free list through itself", {{"MGRP", badFreeList}}, "Invalid heap"},
        {"a TV count beyond the chunk", {{"TVTV", word(1)}}, "Invalid Array Size"},
        {"a TV entry of kind 6", {{"TVTV", TVChunk(0, 6, 0)}}, "TV entry 0: unknown kind 6"},
        {"a TV entry of kind 0", {{"TVTV", TVChunk(0, 0, 0)}}, "TV entry 0: unknown kind 0"},
        {"a flight along no curve", {{"TVTV", TVChunk(0, 2, 7)}}, "TV entry 0: camera curve 7 does not exist"},
        {"a flight along curve 0", {{"TVTV", TVChunk(0, 2, 0)}}, ""},
        {"messages after a good chunk", {{"MUS2", payload("MUS2")}, {"MSGS", {}}}, "Read chunk size mismatch"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string refusal = Load(only(c.chunks));
        EXPECT_EQ(refusal, *c.refusal == 0 ? std::string() : std::string("Error loading save game: ") + c.refusal);
    }
    EXPECT_NE(Log().find("Unsupported chunk tag 0x5A5A5A5A (ZZZZ)"), std::string::npos);
    // The older weather form loads with its warning.
    {
        Bytes weather;
        for (int i = 0; i < 58; ++i)
        {
            const Bytes value = word(i < 56 ? 0x3F000000u : 0x3E800000u);
            weather.insert(weather.end(), value.begin(), value.end());
        }
        const Bytes index = word(0);
        weather.insert(weather.end(), index.begin(), index.end());
        ASSERT_EQ(Load(only({{"WTH5", weather}})), "");
        EXPECT_NE(Log().find("This save is OLD, weather may malfunction!"), std::string::npos);
    }
    // A clip that had started when the game was saved is not shown again.
    {
        Bytes two = TVChunk(1, kTVMovie, -1);
        const Bytes pause = TVChunk(0, kTVPause, -1);
        two.insert(two.end(), pause.begin() + 4, pause.end());
        SetWord(two, 0, 2);
        ASSERT_EQ(Load(only({{"TVTV", two}})), "");
        ASSERT_EQ(Logic->TVPool.GetCount(), 1);
        EXPECT_EQ(Logic->TVPool[0].Kind, uint32(kTVPause));
    }
    // With its timing ("TVHD") the running clip comes back at the head,
    // whichever chunk comes first; the timing must fit the clip and frame.
    {
        Bytes two = TVChunk(1, kTVMovie, -1);
        const Bytes pause = TVChunk(0, kTVPause, -1);
        two.insert(two.end(), pause.begin() + 4, pause.end());
        SetWord(two, 0, 2);
        Bytes timing = word(0);
        const Bytes open = word(uint32(-1));
        timing.insert(timing.end(), open.begin(), open.end());
        for (bool timingFirst : {false, true})
        {
            SCOPED_TRACE(timingFirst ? "timing first" : "queue first");
            ASSERT_EQ(Load(only(timingFirst ? std::vector<std::pair<std::string, Bytes>>{{"TVHD", timing}, {"TVTV", two}}
                                            : std::vector<std::pair<std::string, Bytes>>{{"TVTV", two}, {"TVHD", timing}})),
                      "");
            ASSERT_EQ(Logic->TVPool.GetCount(), 2);
            EXPECT_EQ(Logic->TVPool[0].Kind, uint32(kTVMovie));
            EXPECT_EQ(Logic->TVPool[0].Started, 1);
            EXPECT_EQ(Logic->TVHeadStart, 0);
            EXPECT_EQ(Logic->TVHeadClosing, -1);
            EXPECT_TRUE(Logic->TVCues.IsEmpty()) << "the window does not play it again";
        }
        Bytes later = timing, closing = timing;
        SetWord(later, 0, 5);
        SetWord(closing, 4, 0);
        const Case timings[] = {
            {"timing of no running clip", {{"TVTV", pause}, {"TVHD", timing}},
             "Saved game: a running TV clip's timing without the clip"},
            {"timing alone", {{"TVHD", timing}}, "Saved game: a running TV clip's timing without the clip"},
            {"timing cut short", {{"TVTV", two}, {"TVHD", word(0)}}, "Read chunk size mismatch"},
            {"a start after the frame", {{"TVTV", two}, {"TVHD", later}},
             "Saved game: a running TV clip's timing does not fit the game's frame"},
            {"a movie closing", {{"TVTV", two}, {"TVHD", closing}},
             "Saved game: a running TV clip's timing does not fit the game's frame"},
        };
        for (const Case& c : timings)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Load(only(c.chunks)), std::string("Error loading save game: ") + c.refusal);
        }
    }
    if (scriptDamaged != script)
    {
        EXPECT_NE(Load(only({{"SCRI", scriptDamaged}})), "");
    }

    // More than 11 support kinds are refused.
    size_t at = 14;
    for (int p = 0; p < 12; ++p)
        at += 32 + 8 + Word(vars, at + 32 + 4);
    ASSERT_EQ(Word(vars, at), 11u);
    SetWord(kinds12, at, 12);
    EXPECT_EQ(Load(only({{"VARS", kinds12}})), "Error loading save game: Read chunk size mismatch");
    EXPECT_EQ(Load(only({{"VARS", vars}})), "");
}

TEST_F(GameStateSaveTest, AChunkOrderOtherThanWrittenLoadsTheSame)
{
    BuildState();
    const Bytes good = SaveState(true);
    std::vector<ChunkAt> chunks = StateChunks(good);
    HeaderSpec spec;
    spec.State = 1;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        if (it->Tag != "OBJE")
            spec.Chunks.emplace_back(it->Tag, Bytes(good.begin() + long(it->Start + 8),
                                                    good.begin() + long(it->Start + 8 + it->Size)));
    Fresh();
    ASSERT_EQ(Load(MakeSave(spec)), "");
    EXPECT_EQ(Logic->CiviliansKilled, 3);
    EXPECT_EQ(Mission->ObjectiveMarkers.size(), 1u);
    EXPECT_TRUE(World().Objectives[0].Targets[0].Visible);
}

// Alone, commands still apply while the game is paused, once per rendered
// frame, and units on order count only against a network game's cap. A
// game paused before it was saved (as a quick save is), with units on
// order, comes back with the state hash it was saved with, loaded into the
// running logic (a quick load) or a fresh one, and its next frames hash as
// those of the game that was never saved.
TEST_F(GameStateSaveTest, APauseAndUnitsOnOrderBeforeTheSaveLeaveNoTraceInTheStateHash)
{
    auto run = [&](int frames, std::vector<uint64>& hashes)
    {
        for (int i = 0; i < frames; ++i)
        {
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
            hashes.push_back(Logic->HashState());
        }
    };
    auto pausedFor = [&](int renderedFrames)
    {
        Logic->SetSpeed(0);
        for (int i = 0; i < renderedFrames; ++i)
            Logic->Update(16000);
        Logic->SetSpeed(1);
    };
    Running();
    std::vector<uint64> before;
    run(5, before);
    pausedFor(7);
    Logic->UnitsOnOrder[0] = 12;
    Logic->CountedUnits[0] = 3;
    const uint64 saved = Logic->HashState();
    const Bytes file = SaveState(true);
    std::vector<uint64> uninterrupted;
    run(10, uninterrupted);

    for (const bool fresh : {false, true})
    {
        if (fresh)
            Fresh();
        ASSERT_EQ(Load(file), "");
        Logic->SetSpeed(1);
        EXPECT_EQ(Logic->HashState(), saved) << (fresh ? "fresh logic" : "running logic");
        std::vector<uint64> resumed;
        run(10, resumed);
        EXPECT_EQ(resumed, uninterrupted) << (fresh ? "fresh logic" : "running logic");
    }
}

// A game saved while a clip plays goes on as the game never saved: the
// clip keeps its place and its start, so the next clip starts at the same
// frame and the script's time-left query answers alike.
TEST_F(GameStateSaveTest, AGameSavedWhileAClipPlaysGoesOnAsNeverSaved)
{
    BuildState();
    auto run = [&](int frames, std::vector<std::pair<uint64, int32>>& seen) {
        for (int i = 0; i < frames; ++i)
        {
            Logic->Update(2 * GGameLogic::kStepMicroseconds);
            seen.emplace_back(Logic->HashState(), Logic->TVPool.GetCount());
        }
    };
    std::vector<std::pair<uint64, int32>> before;
    run(30, before);
    ASSERT_TRUE(Logic->HasRunningTVEntry()) << "the movie plays";
    ASSERT_EQ(Logic->TVPool.GetCount(), 3);
    const int32 start = Logic->TVHeadStart;
    const int32 waits = Mission->TvWaitMs();
    const Bytes file = SaveState(true);
    std::vector<std::string> tags;
    for (const ChunkAt& chunk : StateChunks(file))
        tags.push_back(chunk.Tag);
    EXPECT_NE(std::find(tags.begin(), tags.end(), "TVHD"), tags.end());
    std::vector<std::pair<uint64, int32>> uninterrupted;
    run(150, uninterrupted);
    ASSERT_EQ(uninterrupted.back().second, 0) << "every clip ran to its end";

    Fresh();
    ASSERT_EQ(Load(file), "");
    EXPECT_EQ(Logic->TVHeadStart, start);
    EXPECT_EQ(Mission->TvWaitMs(), waits);
    std::vector<std::pair<uint64, int32>> resumed;
    run(150, resumed);
    EXPECT_EQ(resumed, uninterrupted);
}

// A game state saved after the mission ended for the player stays ended:
// the slot state and result code come back ("PEND"), so the loaded game
// goes on as the game never saved, with the end-of-mission screen's
// verdict. (A campaign's file holds no state once the mission is decided;
// the runner's and the peers' saved state does.)
TEST_F(GameStateSaveTest, AGameSavedAfterTheMissionEndedStaysEnded)
{
    struct EndCase
    {
        const char* name;
        bool won;
    };
    for (const EndCase& c : {EndCase{"completed", true}, EndCase{"failed", false}})
    {
        SCOPED_TRACE(c.name);
        BuildState();
        World().GetPlayer(0).Team = 1;
        const int32 primary = AddObjective(0);
        ASSERT_EQ(Mission->ActivateObjective(primary, false), Script::OK);
        auto run = [&](int frames, std::vector<uint64>& seen) {
            for (int i = 0; i < frames; ++i)
            {
                Logic->Update(2 * GGameLogic::kStepMicroseconds);
                seen.push_back(Logic->HashState());
            }
        };
        std::vector<uint64> before;
        run(4, before);
        if (c.won)
        {
            ASSERT_EQ(Mission->CompleteObjective(primary), Script::OK);
            ASSERT_EQ(Mission->CompleteObjective(0), Script::OK);
        }
        else
        {
            ASSERT_EQ(Mission->FailObjective(primary), Script::OK);
        }
        run(2, before);
        const int32 state = World().GetPlayer(0).SlotState;
        const int32 result = World().GetPlayer(0).ResultCode;
        ASSERT_EQ(state, c.won ? 2 : 3);
        ASSERT_EQ(result, c.won ? -2 : primary);
        GStreamBuffer file;
        file.BeginWriteChunk(GStream::MakeTag("SAVE"));
        Logic->SaveGameState(file);
        file.EndWriteChunk();
        const Bytes saved = Contents(file);
        // Right after the player chunk.
        ASSERT_GT(saved.size(), 8u + 8u + 56u * 12u + 8u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data()) + 16 + 56 * 12, 4), "PEND");
        std::vector<uint64> uninterrupted;
        run(20, uninterrupted);

        Fresh();
        file.Rewind();
        ASSERT_EQ(file.BeginReadChunk(), GStream::MakeTag("SAVE"));
        Logic->LoadGameState(file);
        file.EndReadChunk();
        EXPECT_EQ(World().GetPlayer(0).SlotState, state);
        EXPECT_EQ(World().GetPlayer(0).ResultCode, result);
        GStreamBuffer again;
        again.BeginWriteChunk(GStream::MakeTag("SAVE"));
        Logic->SaveGameState(again);
        again.EndWriteChunk();
        EXPECT_TRUE(Contents(again) == saved) << "saved again, the state has the same bytes";
        std::vector<uint64> resumed;
        run(20, resumed);
        EXPECT_EQ(resumed, uninterrupted);

        // A file of no ended game, loaded into this one, leaves no trace of
        // the ending: every player plays again with no result.
        Fresh();
        BuildState();
        const Bytes running = SaveState(true);
        World().GetPlayer(0).SlotState = 3;
        World().GetPlayer(0).ResultCode = 4;
        ASSERT_EQ(Load(running), "");
        EXPECT_EQ(World().GetPlayer(0).SlotState, 1);
        EXPECT_EQ(World().GetPlayer(0).ResultCode, 0);
        Fresh();
    }

    // The chunk read before the player chunk still decides player 0's
    // state; a damaged one is refused.
    auto only = [](std::vector<std::pair<std::string, Bytes>> list) {
        HeaderSpec spec;
        spec.State = 1;
        spec.Chunks = std::move(list);
        return MakeSave(spec);
    };
    const Bytes good = SaveState(true);
    Bytes players;
    for (const ChunkAt& chunk : StateChunks(good))
        if (chunk.Tag == "PLY6")
            players.assign(good.begin() + long(chunk.Start + 8), good.begin() + long(chunk.Start + 8 + chunk.Size));
    ASSERT_FALSE(players.empty());
    Bytes ends(12 * 8, 0);
    for (int p = 0; p < 12; ++p)
        ends[size_t(p) * 8] = 1;
    ends[0] = 3;
    ends[4] = 2;
    ASSERT_EQ(Load(only({{"PEND", ends}, {"PLY6", players}})), "");
    EXPECT_EQ(World().GetPlayer(0).SlotState, 3);
    EXPECT_EQ(World().GetPlayer(0).ResultCode, 2);
    Bytes badState = ends;
    badState[8] = 5;
    const Bytes cut(ends.begin(), ends.end() - 4);
    EXPECT_EQ(Load(only({{"PEND", badState}})), "Error loading save game: Saved game: damaged player states");
    EXPECT_EQ(Load(only({{"PEND", cut}})), "Error loading save game: Read chunk size mismatch");
}
