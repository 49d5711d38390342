#include "game/navigation/Navigation.h"

#include "core/io/Stream.h"
#include "game/navigation/Graph.h"
#include "game/world/MapLoading.h"
#include "game/world/World.h"

namespace
{
class GSearchGraphSectionReader : public GIMapSectionReader
{
public:
    void Read(GWorld& world, uint32, GStream& stream) override { world.LoadSearchGraph(stream); }
};

GSearchGraphSectionReader g_SearchGraphReader;
} // namespace

void GWorld::LoadSearchGraph(GStream& stream)
{
    // The map editor rebuilds graphs when it saves.
    if (IsEditMode())
    {
        stream.SkipChunk();
        return;
    }
    ReadSearchGraphs(stream, SearchGraphs);
}

void InstallNavigationMapReaders()
{
    SetMapSectionReader(GStream::MakeTag("GRPH"), &g_SearchGraphReader);
}

void DestroySearchGraph(GGraph* graph)
{
    delete graph;
}
