// The game-state chunks of a saved game: written in a fixed order, read in
// any order until the "SAVE" chunk ends. Saved games travel between
// players, so every count is bounded by its chunk and every heap's free
// list is checked before it is accepted (GMapStream::ReadHeap). A chunk of
// a part this build does not hold yet is written in its empty form and a
// stored one that is not empty is refused, so nothing is silently lost.

#include <cstdio>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/SaveGame.h"
#include "game/script/ScriptStorage.h"
#include "game/units/gunners/SectorVisibility.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/ChunkReader.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

using namespace GMapStream;

namespace
{
constexpr uint32 Tag(const char (&text)[5]) { return GStream::MakeTag(text); }

constexpr int32 kSupportKinds = 11;

GISavedMission* SavedMission(GILogicMission* mission) { return dynamic_cast<GISavedMission*>(mission); }

GISavedMission& RequireMission(GILogicMission* mission)
{
    GISavedMission* saved = SavedMission(mission);
    if (saved == nullptr)
        throw GError("Saved game: no mission runs");
    return *saved;
}

template <typename Write> void WriteChunk(GStream& stream, uint32 tag, Write write)
{
    stream.BeginWriteChunk(tag);
    write();
    stream.EndWriteChunk();
}
} // namespace

void GGameLogic::SaveGameState(GStream& stream) const
{
    const GISavedMission& mission = RequireMission(Mission);
    WriteChunk(stream, Tag("PLY6"), [&] { World.SavePlayers(stream); });
    if (HasEndedPlayer())
        WriteChunk(stream, Tag("PEND"), [&] { SavePlayerEnds(stream); });
    WriteChunk(stream, Tag("AIG3"), [&] { GetAIGroups().SaveGroups(stream); });
    WriteChunk(stream, Tag("UNIS"), [&] { WriteUnitsChunk(stream); });
    WriteChunk(stream, Tag("CAM "), [&] {
        const GWorldCamera& camera = World.GetCamera();
        for (float value : {camera.Position.x, camera.Position.z, camera.Yaw, camera.Pitch, SavedCameraZoom})
            stream.WriteFloat(value);
    });
    WriteChunk(stream, Tag("DLGM"), [&] { mission.SaveMissionPart(GISavedMission::kDialogPool, stream); });
    WriteChunk(stream, Tag("STCM"), [&] { mission.SaveMissionPart(GISavedMission::kInfoText, stream); });
    WriteChunk(stream, Tag("TVTV"), [&] { SaveTVPool(stream); });
    if (HasRunningTVEntry())
        WriteChunk(stream, Tag("TVHD"), [&] { SaveTVHead(stream); });
    WriteChunk(stream, Tag("VARS"), [&] { WriteVariables(stream); });
    WriteChunk(stream, Tag("VAR2"), [&] { WriteVariables2(stream); });
    WriteChunk(stream, Tag("ODDD"), [&] { SaveDemolishedDoodads(stream); });
    // Wire points, wires and dynamic wires.
    WriteChunk(stream, Tag("WIR5"), [&] { GWireOps::SaveWires(World.GetMapEntities().Wires, stream, true); });
    WriteChunk(stream, Tag("MGRP"), [&] { SaveMovementGroups(stream); });
    WriteChunk(stream, Tag("WTH6"), [&] { World.SaveWeather(stream); });
    WriteChunk(stream, Tag("OBJE"), [&] { mission.SaveMissionPart(GISavedMission::kObjectives, stream); });
    WriteChunk(stream, Tag("OBJT"), [&] { mission.SaveMissionPart(GISavedMission::kObjectiveMarks, stream); });
    WriteChunk(stream, Tag("SSEC"), [&] { World.SaveSectors(stream); });
    WriteChunk(stream, Tag("SCRI"), [&] {
        if (!SaveScript(stream))
            throw GError("Saved game: the script project cannot be saved");
    });
    WriteChunk(stream, Tag("MUS2"), [&] { mission.SaveMissionPart(GISavedMission::kMusic, stream); });
    WriteChunk(stream, Tag("CFLT"), [&] { mission.SaveMissionPart(GISavedMission::kCameraFlight, stream); });
    WriteChunk(stream, Tag("CHTS"), [&] { mission.SaveMissionPart(GISavedMission::kCheats, stream); });
    WriteChunk(stream, Tag("SMOK"), [&] { Smokes.Save(stream); });
    WriteChunk(stream, Tag("SWEP"), [&] { SaveSweep(stream); });
    if (!Mutators.IsEmpty() || !SkirmishAIs.IsEmpty())
        WriteChunk(stream, Tag("MUTA"), [&] { SaveRules(stream); });
}

void GGameLogic::WriteVariables(GStream& stream) const
{
    const GISavedMission& mission = RequireMission(Mission);
    WriteI32(stream, Speed);
    WriteI32(stream, Frame);
    SavedText.Save(stream);
    WriteI32(stream, World.GetRandomSeed());
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        // Only the low 32 bits are kept.
        for (int64 frame : SupportLastUse[p])
            WriteI32(stream, int32(uint32(uint64(frame))));
        WriteI32(stream, DeliveryCountdown[p]);
        WriteAcceptedOrders(stream, OrderQueues[p]);
        PilotHeroes[p].Save(&stream);
    }
    mission.SaveMissionPart(GISavedMission::kSupports, stream);
    mission.SaveMissionPart(GISavedMission::kDialogHistory, stream);
}

void GGameLogic::ReadVariables(GStream& stream)
{
    GISavedMission& mission = RequireMission(Mission);
    const int32 speed = ReadI32(stream);
    const int32 frame = ReadI32(stream);
    // Only the speeds the game sets; a frame counter never runs backwards
    // from 0.
    if ((speed != 0 && speed != 1 && speed != 2 && speed != 8) || frame < 0)
        throw GError("Saved game: invalid game speed or frame");
    GBaseString<char> text;
    ReadString(stream, text);
    const int32 seed = ReadI32(stream);
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        for (int64& use : SupportLastUse[p])
            use = ReadI32(stream);
        DeliveryCountdown[p] = ReadI32(stream);
        ReadAcceptedOrders(stream, OrderQueues[p]);
        if (stream.IsChunkEnd())
            throw GError("Read chunk size mismatch");
        ReadWithinChunk(stream, [&](GStream& payload) { PilotHeroes[p].Load(&payload); });
    }
    mission.LoadMissionPart(GISavedMission::kSupports, stream);
    mission.LoadMissionPart(GISavedMission::kDialogHistory, stream);
    Speed = speed;
    Frame = frame;
    SavedText = text;
    World.SetRandomSeed(seed);
}

void GGameLogic::WriteVariables2(GStream& stream) const
{
    WriteI32(stream, CiviliansKilled);
    RequireMission(Mission).SaveMissionPart(GISavedMission::kSpeechQueue, stream);
}

void GGameLogic::ReadVariables2(GStream& stream)
{
    CiviliansKilled = ReadI32(stream);
    RequireMission(Mission).LoadMissionPart(GISavedMission::kSpeechQueue, stream);
}

void GGameLogic::ResetBeforeLoad()
{
    World.RemoveAllUnits();
    // The removed units' track marks go with them instead of fading over
    // the loaded game.
    if (GTerrain* terrain = World.GetTerrain())
        terrain->DestroyReleasedTracks();
    ResetPresentationForLoad();
    MovementGroups.Clear();
    for (GArray<GAcceptedOrder>& queue : OrderQueues)
        queue.Clear();
    RequireMission(Mission).ResetBeforeLoad();
    CiviliansKilled = 0;
    // A saved game from before the sweep was saved has none running.
    SatelliteActive = 0;
    TVLoadedHeadDropped = TVLoadedHeadTimed = false;
    // A game over for a player comes back only from the file.
    PlayerEndsLoaded = false;
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        GPlayer& player = World.GetPlayer(p);
        player.ResultCode = 0;
        if (player.SlotState == 2 || player.SlotState == 3)
            player.SlotState = 1;
    }
}

bool GGameLogic::HasEndedPlayer() const
{
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        const GPlayer& player = World.GetPlayer(p);
        if (player.SlotState == 2 || player.SlotState == 3 || player.ResultCode != 0)
            return true;
    }
    return false;
}

void GGameLogic::SavePlayerEnds(GStream& stream) const
{
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        const GPlayer& player = World.GetPlayer(p);
        WriteI32(stream, player.SlotState);
        WriteI32(stream, player.ResultCode);
    }
}

void GGameLogic::LoadPlayerEnds(GStream& stream)
{
    if (stream.GetChunkBytesLeft() != uint32(kPlayerCount) * 8)
        throw GError("Read chunk size mismatch");
    int32 states[kPlayerCount];
    int32 results[kPlayerCount];
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        states[p] = ReadI32(stream);
        results[p] = ReadI32(stream);
        if (states[p] < 0 || states[p] > 4)
            throw GError("Saved game: damaged player states");
    }
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        World.GetPlayer(p).SlotState = states[p];
        World.GetPlayer(p).ResultCode = results[p];
    }
    PlayerEndsLoaded = true;
}

void GGameLogic::LoadGameState(GStream& stream)
{
    ResetBeforeLoad();
    while (!stream.IsChunkEnd())
    {
        const uint32 tag = stream.BeginReadChunk();
        ReadStateChunk(tag, stream);
        stream.EndReadChunk();
    }
    RefreshAfterLoad();
}

void GGameLogic::ReadStateChunk(uint32 tag, GStream& stream)
{
    GISavedMission& mission = RequireMission(Mission);
    switch (tag)
    {
    case Tag("PLY6"):
    case Tag("PLY5"):
        if (tag == Tag("PLY6"))
            World.LoadPlayers6(stream);
        else
            World.LoadPlayers5(stream);
        if (!PlayerEndsLoaded)
            World.GetPlayer(0).SlotState = 1;
        return;
    case Tag("PEND"):
        LoadPlayerEnds(stream);
        return;
    case Tag("AIG3"):
        GetAIGroups().LoadGroups(stream);
        return;
    case Tag("UNIS"):
        ReadUnitsChunk(stream);
        return;
    case Tag("CAM "):
    {
        float values[5];
        for (float& value : values)
        {
            value = stream.ReadFloat();
            if (!(value == value) || value > 3.0e38f || value < -3.0e38f)
                throw GError("Saved game: invalid camera");
        }
        GWorldCamera& camera = World.GetCamera();
        camera.Position.x = values[0];
        camera.Position.z = values[1];
        camera.Yaw = values[2];
        camera.Pitch = values[3];
        camera.ProjectionDirty = true;
        SavedCameraZoom = values[4];
        return;
    }
    case Tag("DLGM"):
        mission.LoadMissionPart(GISavedMission::kDialogPool, stream);
        return;
    case Tag("STCM"):
        mission.LoadMissionPart(GISavedMission::kInfoText, stream);
        return;
    case Tag("TVTV"):
        LoadTVPool(stream);
        return;
    case Tag("TVHD"):
        LoadTVHead(stream);
        return;
    case Tag("VARS"):
        ReadVariables(stream);
        return;
    case Tag("VAR2"):
        ReadVariables2(stream);
        return;
    case Tag("ODDD"):
        LoadDemolishedDoodads(stream);
        return;
    case Tag("WIR5"):
        GWireOps::LoadWires(World, stream, true);
        return;
    case Tag("MGRP"):
        LoadMovementGroups(stream);
        return;
    case Tag("WTH6"):
        World.LoadWeather(stream);
        return;
    case Tag("WTH5"):
        World.LoadWeather_OLD(stream);
        return;
    case Tag("OBJE"):
        mission.LoadMissionPart(GISavedMission::kObjectives, stream);
        return;
    case Tag("OBJT"):
        mission.LoadMissionPart(GISavedMission::kObjectiveMarks, stream);
        return;
    case Tag("SSEC"):
        World.LoadSectors(stream);
        World.RefreshTileSectorFlags();
        // The units were saved as the last sector step left them; that step
        // run again would change some (a building hidden otherwise, an
        // arriving flight's edge bit) and part the loaded game from the one
        // never saved. Only the models, the water and the minimap follow.
        ShowModelsByParcel(World);
        if (GIScene* scene = GetWorldScene())
            scene->RefreshWaterAlpha();
        RenderMinimapImage();
        return;
    case Tag("SCRI"):
    {
        // The project may only use its chunk's bytes, and one that does
        // not load fails the saved game.
        bool loaded = false;
        ReadWithinChunk(stream, [&](GStream& payload) { loaded = RestoreScript(payload); });
        if (!loaded)
            throw GError("Saved game: the script project does not load");
        return;
    }
    case Tag("MUS2"):
        mission.LoadMissionPart(GISavedMission::kMusic, stream);
        return;
    case Tag("CFLT"):
        mission.LoadMissionPart(GISavedMission::kCameraFlight, stream);
        return;
    case Tag("CHTS"):
        mission.LoadMissionPart(GISavedMission::kCheats, stream);
        return;
    case Tag("SMOK"):
        Smokes.Load(stream);
        return;
    case Tag("SWEP"):
        LoadSweep(stream);
        return;
    case Tag("MUTA"):
        LoadRules(stream);
        return;
    case Tag("MSGS"):
        if (stream.GetChunkBytesLeft() != 4)
            throw GError("Read chunk size mismatch");
        stream.ReadU32();
        return;
    default:
    {
        const auto c = [tag](int i) {
            const char ch = char((tag >> (8 * i)) & 0xFF);
            return ch >= 32 && ch < 127 ? ch : '?';
        };
        GLogger::Warning("Unsupported chunk tag 0x%08X (%c%c%c%c)", tag, c(0), c(1), c(2), c(3));
        stream.SkipChunk();
        return;
    }
    }
}

void GGameLogic::RefreshAfterLoad()
{
    // No auto-save in the frame of the load.
    LastAutoSaveFrame = Frame;
    // The count of applied command frames is not in the file. In a network
    // game, where the state hash holds it, it follows from the frame: one
    // per exchange, made on every even frame, so frames 0 to Frame - 1 made
    // (Frame + 1) / 2 of them (Frame / 2 would apply the frame exchanged
    // just before a save on an odd frame a second time). Alone it also
    // counted the paused rendered frames, which no load can know, and only
    // names frames in the log.
    ProcessedFrames = IsMultiplayer() ? (Frame + 1) / 2 : Frame;
    ResumeTVHeadAfterLoad();
    // Units and groups name each other: a saved game may disagree.
    MendMovementGroups();
    RefreshActiveLocationMasks();
    AssignLandingZones();
    World.StartAmbientSounds();
    RequireMission(Mission).RefreshAfterLoad();
}

uint64 GGameLogic::DigestSavedState() const
{
    GStreamBuffer buffer;
    buffer.BeginWriteChunk(Tag("SAVE"));
    SaveGameState(buffer);
    buffer.EndWriteChunk();
    buffer.Rewind();
    uint64 hash = 0xcbf29ce484222325ull;
    uint8 block[4096];
    for (uint32 got; (got = buffer.ReadSome(block, sizeof(block))) != 0;)
        hash = FoldHash(hash, block, got);
    return hash;
}

uint64 GGameLogic::DigestSharedState() const
{
    // Without a mission there is no saved game to compare; a state that
    // cannot be saved is one value on every machine that fails alike.
    uint64 hash = 0xcbf29ce484222325ull;
    if (SavedMission(Mission) == nullptr)
        return hash;
    GStreamBuffer buffer;
    try
    {
        SaveGameState(buffer);
    }
    catch (const GError& error)
    {
        GLogger::Warning("The saved-state digest has no saved game: %s", error.What());
        return hash;
    }
    buffer.Rewind();
    // Every chunk as a save writes it, tag and size included, but the
    // camera and the music: where a player looks and what mood the music
    // follows (the local player's fights set it) are that machine's own.
    uint32 left = buffer.GetSize();
    uint8 block[4096];
    while (left >= 8)
    {
        const uint32 tag = buffer.ReadU32();
        const uint32 size = buffer.ReadU32();
        left -= 8;
        if (size > left)
            break;
        const bool shared = tag != Tag("CAM ") && tag != Tag("MUS2");
        if (shared)
        {
            const uint32 head[2] = {tag, size};
            hash = FoldHash(hash, reinterpret_cast<const uint8*>(head), sizeof(head));
        }
        for (uint32 rest = size; rest > 0;)
        {
            const uint32 got = rest < sizeof(block) ? rest : uint32(sizeof(block));
            buffer.Read(block, got);
            if (shared)
                hash = FoldHash(hash, block, got);
            rest -= got;
        }
        left -= size;
    }
    return hash;
}
