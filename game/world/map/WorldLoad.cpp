// GWorld: reading a map file (signature, "MAPF" "v201" and its sections).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/world/base/ChunkReader.h"
#include "game/world/map/GroundPlatforms.h"
#include "game/world/map/Locations.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/MapStream.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

namespace
{
using namespace GMapStream;

// Reads a map file into the world as nested tagged chunks, reporting progress and asking about
// missing assets on the way. Load stores the callbacks, ReadMapFile checks signature and version,
// and ReadMapSection reads each section, hands it to an installed reader or skips it; FinishLoad
// then updates what is derived from several sections. Inside the terrain section the heightmap
// must precede colours, weights and tiles, which are refused without a height grid. Bad data is
// signalled by throwing GError, which Load turns into a warning and false. LoadMapPreview walks
// the same outer chunks but takes only the preview image.
constexpr uint32 Tag(const char (&text)[5])
{
    return GStream::MakeTag(text);
}

// Half a second between throttled callbacks.
constexpr int64 kCallbackInterval = 500000;
constexpr int32 kMaxMapSide = kMaxTerrainCells;

// Tags and Readers run in parallel: entry i of both belongs together, and only the first Count
// entries are in use. An entry is not removed again, but its reader can become null.
struct GSectionReaders
{
    uint32 Tags[32] = {};
    GIMapSectionReader* Readers[32] = {};
    int Count = 0;
};

// The table is built on the first call, so a reader can be installed during static initialisation
// without depending on the order in which files are initialised.
GSectionReaders& SectionReaders()
{
    static GSectionReaders readers;
    return readers;
}

// Without a timer the time stands still at 0. Throttled callbacks are then held back, while
// immediate progress reports still go out.
int64 Now()
{
    return GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0;
}

// The tag as its four characters in file order, for messages.
struct TagText
{
    char Text[5];
    explicit TagText(uint32 tag)
    {
        for (int i = 0; i < 4; ++i)
        {
            // The lowest byte is the first character: 0x4650414D gives M (0x4D), A (0x41), P
            // (0x50) and F (0x46).
            const char c = char((tag >> (8 * i)) & 0xFF);
            Text[i] = c >= 32 && c < 127 ? c : '?';
        }
        Text[4] = 0;
    }
};

// The characters come from the file: control bytes are shown as '?' so a
// map cannot write its own lines into the log.
void WarnUnknown(const char* what, uint32 tag)
{
    GLogger::Warning("%s 0x%08X (%s)", what, tag, TagText(tag).Text);
}

// Hands a section to its installed reader, or logs that it has none and
// skips it.
void ReadOrSkip(GWorld& world, uint32 tag, GStream& stream)
{
    // A tag whose reader was set to null also ends up below and is skipped, just like one that was
    // never installed.
    if (GIMapSectionReader* reader = GetMapSectionReader(tag))
    {
        reader->Read(world, tag, stream);
        return;
    }
    GLogger::Warning("Map section \"%s\": unknown to this reader, skipped", TagText(tag).Text);
    stream.SkipChunk();
}

// The image record may only use the chunk's own bytes.
void ReadImageChunk(GStream& stream, GImage& image)
{
    ReadWithinChunk(stream, [&image](GStream& payload) { image.Load(payload); });
}

// One read for the whole grid; the file is little-endian, so only another
// host takes each value from its bytes.
void ReadFloats(GStream& stream, float* out, int64 count)
{
    // The byte count is passed as 32 bits, so the caller has to bound the grid first. The largest
    // heightmap let through, 2049 * 2049 vertices, takes 16793604 bytes.
    stream.Read(out, uint32(count * 4));
    if constexpr (std::endian::native != std::endian::little)
    {
        // Converting in place works because each value is taken from its own four bytes before the
        // result is written over them.
        const uint8* bytes = reinterpret_cast<const uint8*>(out);
        for (int64 i = 0; i < count; ++i)
            out[i] = LoadFloat(bytes + 4 * i);
    }
}

// Refuses a block larger than what is left of the current chunk, before it is read into a grid.
// The comparison is done in 64 bits; only the number in the message is clamped, as it is printed
// as an int.
void CheckPayload(GStream& stream, int64 bytes)
{
    if (bytes > int64(stream.GetChunkBytesLeft()))
        throw GError::Formatted("Read failed: Expected %d bytes, read %d.", int(bytes > INT32_MAX ? INT32_MAX : bytes),
                                stream.GetChunkBytesLeft());
}
} // namespace

// Installs, replaces or takes out the reader of a tag. Taking one out keeps its entry with a null
// reader, so installing the same tag again reuses that entry and does not use up another of the
// 32.
void SetMapSectionReader(uint32 tag, GIMapSectionReader* reader)
{
    GSectionReaders& readers = SectionReaders();
    for (int i = 0; i < readers.Count; ++i)
        if (readers.Tags[i] == tag)
        {
            readers.Readers[i] = reader;
            return;
        }
    // Taking out a reader that was never installed must not use up an entry.
    if (reader == nullptr)
        return;
    if (readers.Count == 32)
        GLogger::Panic("Too many map section readers");
    readers.Tags[readers.Count] = tag;
    readers.Readers[readers.Count++] = reader;
}

GIMapSectionReader* GetMapSectionReader(uint32 tag)
{
    const GSectionReaders& readers = SectionReaders();
    for (int i = 0; i < readers.Count; ++i)
        if (readers.Tags[i] == tag)
            return readers.Readers[i];
    return nullptr;
}

// Passes a step to the progress callback, throttled unless immediate is set. The counter restarts
// when the step changes and grows with each call that is not immediate, even one that is held
// back, so no work is lost from the count: if two calls of a new step are held back and the third
// gets through, it reports 3.
void GWorld::ReportLoadProgress(int32 step, int32 total, bool immediate)
{
    if (LoadProgress == nullptr)
        return;
    if (step != ProgressStep)
    {
        ProgressStep = step;
        ProgressCounter = 0;
    }
    if (!immediate)
        ++ProgressCounter;
    const int64 now = Now();
    if (!immediate && now - LastProgressTime <= kCallbackInterval)
        return;
    // An immediate report restarts the interval too, so a throttled one right after it is held
    // back.
    LastProgressTime = now;
    GLoadProgress record;
    record.Step = step;
    record.Total = total;
    record.Counter = ProgressCounter;
    LoadProgress(&record, LoadUser);
}

// Calls the tick callback between the longer steps of a load, at most once per interval. It keeps
// its own last time, so progress reports do not delay it.
void GWorld::TickLoadCallback()
{
    if (LoadTick == nullptr)
        return;
    const int64 now = Now();
    if (now - LastTickTime <= kCallbackInterval)
        return;
    LastTickTime = now;
    LoadTick();
}

// Forgets both the remembered answers and the choice to ask no further, so the next missing asset
// is put to the callback again.
void GWorld::ResetMissingAssets()
{
    MissingAssets.Clear();
    IgnoreMissingAssets = false;
}

// Returns the name to use for a missing asset; an empty result means the asset is dropped. Keep,
// drop and replace answers are remembered by name, so the same name is not asked about twice while
// the list lasts. The kind is not part of the match: a name already answered for one kind gets the
// same answer for another.
GBaseString<char> GWorld::QueryMissingAsset(int32 kind, const char* label, const char* name, int32 flag)
{
    (void)label;
    for (const GMissingAssetPair& pair : MissingAssets)
        if (pair.Missing.CompareCStr(name, true) == 0)
            return pair.Replacement;
    // Comes after the lookup, so a name answered earlier keeps its replacement even once further
    // questions are turned off.
    if (IgnoreMissingAssets || MissingAssetCallback == nullptr)
        return GBaseString<char>(name);
    GBaseString<char> replacement;
    const int32 answer = MissingAssetCallback(kind, name, &replacement, flag);
    GMissingAssetPair pair;
    pair.Missing = name;
    switch (answer)
    {
    case kMissingAssetKeep:
        pair.Replacement = name;
        MissingAssets.Add(pair);
        return GBaseString<char>(name);
    case kMissingAssetDrop:
        // The pair is stored with its replacement left empty, which makes later queries for this
        // name return empty too.
        MissingAssets.Add(pair);
        return GBaseString<char>();
    case kMissingAssetReplace:
        pair.Replacement = replacement;
        MissingAssets.Add(pair);
        return replacement;
    case kMissingAssetIgnoreFurther:
        // No pair is needed: the flag makes later unanswered names come back unchanged until it is
        // reset.
        IgnoreMissingAssets = true;
        return GBaseString<char>(name);
    case kMissingAssetAbort:
        // During a load this unwinds through the section being read up to Load, which catches it
        // and returns false.
        throw GError("Map loading aborted");
    default:
        return GBaseString<char>(name);
    }
}

// Loads a map over the current world and returns false if a GError was thrown. A failed load is
// not rolled back: sections read before the error stay in the world. The map stream must not be
// null, as it is dereferenced; a null archive only costs a warning and the data it would have
// restored.
bool GWorld::Load(GStream* map, GIEntityArchive* archive, bool applyCamera, GLoadProgressCallback progress,
                  GLoadTickCallback tick, GMissingAssetCallback missing, void* user)
{
    LoadProgress = progress;
    LoadTick = tick;
    MissingAssetCallback = missing;
    LoadUser = user;
    ProgressStep = 0;
    // Set back from 0 so that a throttled callback can pass early: it needs a timer above 490000,
    // since 490001 + 10000 is more than the interval of 500000. With the time stuck at 0 the
    // difference is 10000 and nothing passes.
    LastProgressTime = LastTickTime = -10000;
    TickLoadCallback();
    ReleaseUnusedPrototypes();
    if (GEngine* engine = GEngine::GetCurrent())
        engine->CleanupModelPrototypes();
    delete PreviewImage;
    // A map without a MINI section then has no preview, instead of showing that of the map before.
    PreviewImage = nullptr;
    if (archive == nullptr)
        GLogger::Warning("Secondary map file missing!");
    WeatherPresets.Clear();
    // The AI groups of the map before are gone.
    GetAIGroups().ClearGroups();
    ReportLoadProgress(1, 0, true);
    try
    {
        ReadMapFile(*map, archive, applyCamera);
        // Kept inside the try block, so an error in the finishing steps fails the load as well.
        FinishLoad();
    }
    catch (const GError& error)
    {
        // Grids made for this load hold nothing known until their chunk is read, and the error may
        // have come before that.
        ClearUnwrittenGrids();
        GLogger::Warning("Error loading status stream: %s", error.What());
        MissingAssetCallback = nullptr;
        return false;
    }
    return true;
}

// The whole map is one MAPF chunk, and its sections are read in file order until it ends. Each
// BeginReadChunk needs its EndReadChunk, for skipped sections too, so that the next tag is read
// from the right place.
void GWorld::ReadMapFile(GStream& stream, GIEntityArchive* archive, bool applyCamera)
{
    stream.ReadSignature();
    if (stream.BeginReadChunk() != Tag("MAPF"))
        throw GError("Not a map file");
    if (ReadVersion(stream) != Tag("v201"))
        throw GError("Unsupported map file version");
    // Cleared for each map, since the sections only ever set them. A map lacking either section is
    // still loaded, with a warning.
    SawSearchGraph = false;
    SawScriptTypeUsage = false;
    while (!stream.IsChunkEnd())
    {
        const uint32 tag = stream.BeginReadChunk();
        ReadMapSection(stream, tag, archive, applyCamera);
        stream.EndReadChunk();
    }
    stream.EndReadChunk();
    TickLoadCallback();
    if (!SawSearchGraph)
        GLogger::Warning("No Search Graph in map! Please ReSave!");
    // Every later step needs the ground: a map without it is refused.
    if (Heights.IsEmpty())
        throw GError("Map without Heightmap");
}

// Deals with the one section the caller has just opened; the caller also closes it. Old player and
// weather formats are still read with a warning, old wires are dropped, and an unknown tag is
// logged and skipped, so it does not fail the load.
void GWorld::ReadMapSection(GStream& stream, uint32 tag, GIEntityArchive* archive, bool applyCamera)
{
    switch (tag)
    {
    case Tag("TERR"):
        ReportLoadProgress(2, 10, true);
        LoadTerrain(stream);
        TickLoadCallback();
        return;
    case Tag("ENTS"):
        TickLoadCallback();
        LoadEntities(stream, archive);
        TickLoadCallback();
        return;
    case Tag("PLY6"):
        LoadPlayers6(stream);
        return;
    case Tag("PLY5"):
        LoadPlayers5(stream);
        return;
    case Tag("PLY4"):
        GLogger::Warning("Old player format, please resave!");
        LoadPlayers4(stream);
        return;
    case Tag("PLY3"):
        GLogger::Warning("Very old player format, please resave!");
        LoadPlayers3(stream);
        return;
    case Tag("WIR4"):
        GLogger::Warning("Wires: Old format, wires are lost!");
        stream.SkipChunk();
        return;
    case Tag("WTH5"):
        GLogger::Warning("Weather: Old format, please resave map!");
        LoadMapWeather(stream);
        return;
    case Tag("CAM "):
        if (applyCamera)
            LoadCameraState(stream);
        else
            stream.SkipChunk();
        return;
    case Tag("MINI"):
        TickLoadCallback();
        delete PreviewImage;
        // The world holds the image before it is read, so after an error in the image data the
        // next Load still deletes it.
        PreviewImage = new GImage();
        ReadImageChunk(stream, *PreviewImage);
        TickLoadCallback();
        return;
    case Tag("MINA"):
        ReadString(stream, MapInfo);
        return;
    case Tag("SCRI"):
    {
        ReportLoadProgress(6, 0, true);
        const int32 count = ReadCount(stream, 4);
        // Clear with a count leaves that many entries, which the loop then fills by index.
        Scripts.Clear(count);
        for (int32 i = 0; i < count; ++i)
            ReadByteList(stream, Scripts[i]);
        TickLoadCallback();
        return;
    }
    case Tag("TUSG"):
        SawScriptTypeUsage = true;
        ReadByteList(stream, ScriptTypeUsage);
        ReadByteList(stream, ScriptTypeUsage2);
        return;
    case Tag("SCEN"):
        ReadStringList(stream, ScriptNames);
        return;
    case Tag("SCUT"):
        ReadStringList(stream, ScriptNames2);
        return;
    case Tag("GRPH"):
        // Set even if no reader is installed: the later warning is about what the file contains,
        // not about whether the graph was used.
        SawSearchGraph = true;
        ReadOrSkip(*this, tag, stream);
        return;
    case Tag("WIR5"):
        ReadOrSkip(*this, tag, stream);
        return;
    case Tag("KSYB"):
    case Tag("RVR2"):
    case Tag("ROD2"):
    case Tag("RODJ"):
    case Tag("PATH"):
    case Tag("TRIG"):
    case Tag("LOCS"):
    case Tag("TVAR"):
    case Tag("WTHR"):
    case Tag("ATMS"):
    case Tag("WTH2"):
    case Tag("WTH3"):
    case Tag("WTH4"):
    case Tag("WTH6"):
        // These tags are known but not read here, so they are passed over without the warning an
        // unknown tag gets.
        stream.SkipChunk();
        return;
    default:
        WarnUnknown("Unsupported map chunk tag", tag);
        stream.SkipChunk();
        return;
    }
}

// Reads the preset list, then the index of the current preset and three names, and makes them the
// world's weather. In the file a preset is its name followed by 23 values of 32 bits.
void GWorld::LoadMapWeather(GStream& stream)
{
    ReadHeap(stream, WeatherPresets, [](GStream& s, GWWeather& preset) {
        ReadString(s, preset.Name);
        // The order of this list is the order in the file. Moving, adding or removing an entry
        // would shift the values read after it, and with them the presets that follow.
        int32* values[] = {&preset.AmbientHue, &preset.AmbientSat, &preset.AmbientVal, &preset.SunHue,
                           &preset.SunSat,     &preset.SunVal,     &preset.SunDir,     &preset.SunElev,
                           &preset.FogHue,     &preset.FogSat,     &preset.FogVal,     &preset.FogStart,
                           &preset.FogEnd,     &preset.FogSkyBox,  &preset.WindDir,    &preset.WindSpeed,
                           &preset.WindRandom, &preset.Rain,       &preset.Thunder,    &preset.Snow,
                           &preset.Clouds,     &preset.Sandstorm,  &preset.SandstormSize};
        for (int32* value : values)
            *value = ReadI32(s);
        // This format does not store these three, so they get fixed values.
        preset.FogStartVal = 0;
        preset.FogEndVal = 100;
        preset.DetectionMod = 100;
    });
    const int32 current = ReadI32(stream);
    GBaseString<char> sky, clouds, environment;
    ReadString(stream, sky);
    ReadString(stream, clouds);
    ReadString(stream, environment);
    // The index comes from the file and is checked before it is stored or used. An empty preset
    // list has no valid index, so such a section fails the load.
    if (!WeatherPresets.IsValidIndex(current))
        throw GError("Invalid weather preset");
    CurrentWeather = current;
    // Both go to 0 so that no blend begun under the map before carries on.
    WeatherBlendFactor = 0.0f;
    WeatherBlendTime = 0.0f;
    SetSkyPreset(current, 0.0f);
    SetSkyBox(sky.CStr());
    SetClouds(clouds.CStr());
    SetEnvironmentMap(environment.CStr());
}

// Reads the terrain's sub chunks in file order and then builds what depends on them. ReadHeightMap
// provides the grids for the others, and BLND also relies on TLAY having come before it, because
// the number of planes in the file follows from the layer count.
void GWorld::LoadTerrain(GStream& stream)
{
    if (ReadVersion(stream) != Tag("v100"))
        throw GError("Unsupported terrain version");
    // The layer planes that may hold weights: none in a world that had no
    // grids, else any (grids of the size are kept, others keep their weights
    // in place when resized).
    int dirtyPlanes = Blends.IsEmpty() ? 0 : kWeightedLayers;
    while (!stream.IsChunkEnd())
    {
        const uint32 tag = stream.BeginReadChunk();
        switch (tag)
        {
        case Tag("HMAP"):
            ReadHeightMap(stream);
            break;
        case Tag("DIFF"):
        {
            if (Heights.IsEmpty())
                throw GError("Colourmap without Heightmap");
            // One colour per vertex, which is one more than the cells on each side: 256 by 256
            // cells have 257 * 257 = 66049 colours, or 264196 bytes.
            const int64 count = int64(Width + 1) * (Height + 1);
            CheckPayload(stream, count * 4);
            stream.Read(Colours.GetData(), uint32(count * 4));
            // The file is little-endian: only another host reorders.
            if constexpr (std::endian::native != std::endian::little)
                for (int64 i = 0; i < count; ++i)
                    Colours.GetData()[i] = LoadU32(reinterpret_cast<const uint8*>(Colours.GetData() + i));
            // Keeps ClearUnwrittenColoursAndWeights, called after the loop, from wiping the
            // colours just read.
            ColoursUnwritten = false;
            ReportLoadProgress(2, 10, false);
            break;
        }
        case Tag("TLAY"):
        {
            // A layer record is at least a name length and the flags.
            const int32 count = ReadCount(stream, 6);
            // The limit also bounds the plane index in BLND, which comes from the layer count.
            if (count > kTileLayers)
                throw GError("Too many tile layers");
            TileLayers.Clear(count);
            for (GTileLayer& layer : TileLayers)
            {
                ReadString(stream, layer.MaterialName);
                layer.Flags = ReadI32(stream);
                // Flag 2 means that another string follows. It is not used, but has to be read to
                // reach the next layer.
                if (layer.Flags & 2)
                {
                    GBaseString<char> dropped;
                    ReadString(stream, dropped);
                }
            }
            ReportLoadProgress(2, 10, false);
            break;
        }
        case Tag("BLND"):
        {
            if (Heights.IsEmpty())
                throw GError("Blendmap without Heightmap");
            const int layers = TileLayers.GetCount();
            const int64 count = int64(Width + 1) * (Height + 1);
            // The base layer has no plane of its own: four layers give three planes, and one layer
            // or none gives zero.
            const int planes = layers > 1 ? layers - 1 : 0;
            CheckPayload(stream, count * planes);
            // The file holds the grid's own planes, one per layer after the
            // base: each is read into its place.
            for (int k = 0; k < planes; ++k)
                stream.Read(Blends.GetPlane(k), uint32(count));
            // The layers without a plane weigh 0. Planes untouched since the
            // grids were made are 0 already; clearing them would only fault
            // in their memory. Grids made for the load hold nothing known
            // yet: their pages not in memory are only given back.
            Blends.ClearPlanes(planes, BlendsUnwritten ? kWeightedLayers : dirtyPlanes);
            BlendsUnwritten = false;
            // From here on only the planes just read can hold weights, so a further BLND chunk
            // with fewer layers clears just the ones left over.
            dirtyPlanes = planes;
            ReportLoadProgress(2, 10, false);
            break;
        }
        case Tag("TMA2"):
        case Tag("TMAP"):
            // Both tags hold the tile grid; TMAP is the older form with two bytes per tile.
            ReadTiles(stream, tag == Tag("TMAP"));
            break;
        case Tag("SECT"):
            LoadSectors(stream);
            ReportLoadProgress(2, 10, false);
            break;
        case Tag("SKET"):
            ReadString(stream, SketchTexture);
            // The two values after the name are read only to step over them.
            ReadI32(stream);
            ReadI32(stream);
            break;
        case Tag("BLCK"):
            stream.SkipChunk();
            break;
        default:
            WarnUnknown("Unsupported terrain sub chunk tag", tag);
            stream.SkipChunk();
            break;
        }
        stream.EndReadChunk();
    }
    // A map without colours or weights has them all 0.
    ClearUnwrittenColoursAndWeights();
    // One cell per parcel. The division leaves no remainder, since ReadHeightMap refuses other
    // sizes: 256 by 512 cells with parcels of 16 give 16 by 32.
    UnitGrid.Resize(Width / kParcelCells, Height / kParcelCells, 0, 0, true, 0);
    // Waits until the loop is done because the ground flags refreshed along with the grid are
    // worked out from the tile layers and weights.
    RefreshGroundHeights();
    ReportLoadProgress(2, 10, false);
}

// Checks the size, then either keeps the grids of a terrain of equal size or makes new ones, and
// reads the heights last. The checks come before the first change, so a refused heightmap leaves
// terrain and grids as they were.
void GWorld::ReadHeightMap(GStream& stream)
{
    const uint32 w = stream.ReadU32();
    const uint32 h = stream.ReadU32();
    // Maps come from other players: the size is the terrain's (multiples
    // of 16 up to 2048) and its heights must be in the chunk before any
    // grid is allocated.
    if (w == 0 || h == 0 || w % kParcelCells != 0 || h % kParcelCells != 0 || w > uint32(kMaxMapSide) ||
        h > uint32(kMaxMapSide))
        throw GError::Formatted("Invalid heightmap size %u x %u", w, h);
    // The sides are already capped, so w + 1 and h + 1 cannot wrap; 2048 by 2048 cells give
    // 4198401 vertices.
    const int64 vertices = int64(w + 1) * int64(h + 1);
    CheckPayload(stream, vertices * 4);
    // A terrain of another size cannot be reused. Its scene destroys it, and the cleared pointer
    // leads into the branch below that makes a new one.
    if (Terrain != nullptr && (Width != int32(w) || Height != int32(h)))
    {
        if (GIScene* scene = GetWorldScene())
            scene->DestroyTerrain();
        Terrain = nullptr;
    }
    // A world without a scene comes through here at each load, as its Terrain stays null; it gets
    // the grids but no terrain.
    if (Terrain == nullptr)
    {
        // Every grid of the size, handed to the terrain as it is made. Its
        // making and the camera's reset read no heights: the heights are
        // read just after.
        CreateLoadGrids(int32(w), int32(h));
        if (GIScene* scene = GetWorldScene())
        {
            const GTerrainGrids grids = GetTerrainGrids();
            Terrain = scene->CreateTerrain(int32(w), int32(h), 2, &grids);
        }
        if (Terrain != nullptr)
            Terrain->SetDrawWholeMap(IsEditMode());
        ReportLoadProgress(2, 10, false);
        ReportLoadProgress(2, 10, false);
        ResetCamera();
        ReportLoadProgress(2, 10, false);
    }
    else
    {
        // Reached only when the size is unchanged, so the existing grids fit and are overwritten
        // in place.
        Width = int32(w);
        Height = int32(h);
    }
    ReadFloats(stream, Heights.GetData(), vertices);
    HeightsUnwritten = false;
    // Without this RefreshGroundHeights would return at once and leave the ground grid of the map
    // before.
    GroundHeightsDirty = true;
    ReportLoadProgress(2, 10, false);
}

// Reads one record per tile, row by row: eight bytes in the current form, two in the old one. The
// old form lacks flags and value, so tiles on the outer edge become kTileBorder, the others
// kTileOpen, and the value is -1.
void GWorld::ReadTiles(GStream& stream, bool oldForm)
{
    if (Heights.IsEmpty())
        throw GError("Tilemap without Heightmap");
    const int tw = Tiles.GetWidth();
    const int th = Tiles.GetHeight();
    CheckPayload(stream, int64(tw) * th * (oldForm ? 2 : 8));
    for (int t = 0; t < tw * th; ++t)
    {
        GTile& tile = Tiles.GetData()[t];
        uint8 bytes[8];
        stream.Read(bytes, oldForm ? 2 : 8);
        tile.BlockByte = bytes[0];
        tile.Variation = bytes[1];
        if (oldForm)
        {
            // Tiles run along x first. In a grid of 4 by 3, t = 6 is x 2, z 1, an inner tile,
            // while t = 7 is x 3, z 1 and lies on the border.
            const int x = t % tw, z = t / tw;
            const bool border = x == 0 || z == 0 || x == tw - 1 || z == th - 1;
            tile.Flags = border ? kTileBorder : kTileOpen;
            tile.Unused = 0;
            tile.Value = -1;
        }
        else
        {
            tile.Flags = bytes[2];
            tile.Unused = bytes[3];
            // Put together from its bytes, so the result does not depend on the byte order of the
            // host.
            tile.Value = int32(LoadU32(bytes + 4));
        }
    }
    if (Terrain != nullptr)
    {
        // Which parcels are shown follows the tile flags.
        Terrain->BuildEdgeKinds();
        Terrain->InvalidateRect(0, 0, Width, Height);
    }
    if (oldForm)
        GLogger::Warning("The map has old tile formats! Please resave!");
    else
        ReportLoadProgress(2, 10, false);
}

// Removes the units of the map before, reads the entity sub chunks and then restores the archive.
// The three steps at the end work on the loaded units and therefore come after both sources.
void GWorld::LoadEntities(GStream& stream, GIEntityArchive* archive)
{
    RemoveAllPlacedUnits();
    if (ReadVersion(stream) != Tag("v100"))
        throw GError("Unsupported entities version");
    while (!stream.IsChunkEnd())
    {
        const uint32 tag = stream.BeginReadChunk();
        switch (tag)
        {
        case Tag("LOC3"):
            GLocationRecords::ReadLocations(stream, LocationVertices, Locations);
            break;
        case Tag("PAT3"):
            // The last argument tells the current path format from the older PAT2.
            GLocationRecords::ReadPaths(stream, PathNodes, Paths, true);
            break;
        case Tag("PAT2"):
            GLogger::Warning("Old Path format! Please resave map file.");
            GLocationRecords::ReadPaths(stream, PathNodes, Paths, false);
            break;
        case Tag("AIG3"):
            GLogger::Warning("Old AI group format! Please resave map file.");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("AIG2"):
            GLogger::Warning("VERY old AI group format! Please resave map file.");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("AIGP"):
            GLogger::Warning("VERY-VERY old AI group format! Please resave map file.");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("MOB2"):
            GLogger::Warning("Old mission objective format. Please resave map!");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("MOBJ"):
            GLogger::Warning("Old mission objective format. Mission objectives removed!");
            stream.SkipChunk();
            break;
        case Tag("EEFS"):
            GLogger::Warning("Old Effect format! Please resave map file.");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("LAKS"):
            GLogger::Warning("Old lake format, resave map file!");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("RVR5"):
            GLogger::Warning("Old river format, resave map file!");
            ReadOrSkip(*this, tag, stream);
            break;
        case Tag("DODS"):
        case Tag("DECS"):
        case Tag("RD5S"):
            // Each of these sections asks afresh about its missing assets.
            IgnoreMissingAssets = false;
            ReadOrSkip(*this, tag, stream);
            MissingAssets.Clear();
            break;
        case Tag("CMC1"):
            ReadWithinChunk(stream, [this](GStream& in) { LoadCameraCurveSection(in, CameraCurveNodes, CameraCurves); });
            break;
        case Tag("RVR3"):
        case Tag("RVR4"):
            GLogger::Warning("Very old river format, chunk skipped!");
            stream.SkipChunk();
            break;
        case Tag("UNDS"):
            GLogger::Warning("Old unit format, all units are lost!");
            stream.SkipChunk();
            break;
        case Tag("NOT2"):
        case Tag("NOTE"):
        case Tag("LOC2"):
        case Tag("RD3S"):
        case Tag("RD4S"):
        case Tag("AMBS"):
        case Tag("UDNU"):
            stream.SkipChunk();
            break;
        default:
            WarnUnknown("Unsupported entities sub chunk tag", tag);
            stream.SkipChunk();
            break;
        }
        stream.EndReadChunk();
    }
    // A missing archive is not an error here: Load has already warned about it, and the map goes
    // on without its data.
    if (archive != nullptr)
        archive->RestoreData();
    PlaceStoredUnitsAtContainers();
    ShareCivilians();
    LinkLoadedUnits();
}

// Brings the derived data in line once the sections are read. It relies on ReadMapFile having
// refused a map without heights, because UpdateWaterMap panics when the height grid is empty.
void GWorld::FinishLoad()
{
    ReportLoadProgress(7, 0, true);
    const int tiles = Tiles.GetWidth() * Tiles.GetHeight();
    if (TileVectorBlocks.GetCount() != tiles)
        TileVectorBlocks.Resize(tiles);
    // Marks the whole map, so that the RefreshGroundFlags below does not return early. The
    // rectangle runs to twice the cell count: 256 by 256 cells are marked as 0 to 512 on both
    // sides.
    MarkGroundFlagsDirty(0, 0, 2 * Width, 2 * Height, 5);
    TickLoadCallback();
    UpdateWaterMap();
    RefreshGroundFlags();
    TickLoadCallback();
    // Sets the twelve low bits, which include the 4 and 8 already set by UpdateWaterMap.
    SetUpdateFlags(0xFFF);
    GetWorldServices().UpdateSearchGraph(*this);
    TickLoadCallback();
    RemoveMisplacedCoverPoints();
    TickLoadCallback();
    SetSectorsChanged();
    // Ends the questions of this load: from here on QueryMissingAsset returns an unanswered name
    // unchanged.
    MissingAssetCallback = nullptr;
    // The ground grid was made from the heights with the terrain. Only a
    // platform raised onto it since (one of the map before, whose units were
    // still there) asks for it to be made again; else raising the platforms
    // of the entities now loaded onto it as it is gives the same grid.
    if (GroundHeightsDirty || GroundPlatformsRaised)
    {
        // RefreshGroundHeights does nothing while this is false, and here the rebuild is needed to
        // get rid of platforms raised earlier.
        GroundHeightsDirty = true;
        RefreshGroundHeights();
    }
    else
    {
        GroundPlatformsRaised = RaiseGroundPlatforms(*this);
        RefreshGroundFlags();
    }
    // Comes once the ground grid is final, with the platforms of the loaded entities on it.
    RefreshEntityPositions(*this);
    TickLoadCallback();
    if (!SawScriptTypeUsage)
        GLogger::Warning("No script type usage data found! Please resave map!");
    GIWorldServices& services = GetWorldServices();
    if (services.HasSoundSystem())
    {
        const GMissionVariables& mission = GetMissionVariables();
        // Track names come with the map: only names inside the data folders.
        for (const GBaseString<char>& track : mission.MusicPlaylist)
            if (track.IsEmpty())
                continue;
            else if (GFileSystem::IsConfinedName(track.CStr()))
                services.PreloadStreamingSound(track.CStr());
            else
                GLogger::Warning("Music track \"%s\" refused: not a name inside the data folders", track.CStr());
        // Bit 4 follows the mission's setting and the other bits are kept: a device type of 5
        // becomes 1 without environmental effects and stays 5 with them.
        int32 device = services.GetSoundDeviceType() & ~4;
        if (mission.EnvironmentalSoundFx)
            device |= 4;
        services.SetSoundDeviceType(device);
    }
    TickLoadCallback();
}

// Takes the preview image out of a map without needing a world. A valid map without a MINI chunk
// also returns true and leaves the image as it was passed in, so true alone does not mean that a
// preview was found.
bool LoadMapPreview(GStream* stream, GImage* out)
{
    try
    {
        stream->ReadSignature();
        if (stream->BeginReadChunk() != Tag("MAPF"))
            throw GError("Not a map file");
        if (ReadVersion(*stream) != Tag("v201"))
            throw GError("Unsupported map file version");
        while (!stream->IsChunkEnd())
        {
            const uint32 tag = stream->BeginReadChunk();
            // The walk goes on to the end of the map after the image is read, so a GError from a
            // later chunk still makes the result false.
            if (tag == Tag("MINI"))
                ReadImageChunk(*stream, *out);
            else
                stream->SkipChunk();
            stream->EndReadChunk();
        }
        stream->EndReadChunk();
    }
    catch (const GError& error)
    {
        GLogger::Warning("Error loading status stream: %s", error.What());
        return false;
    }
    return true;
}
