// Fuzz target: the map's search-graph section. The input is the section's
// payload, read inside a chunk of its size as the map loader does.
//
// A damaged payload throws a GError (counts beyond the bytes left, edges to
// missing nodes); accepted graphs only hold edges to their own nodes, and
// write and read back to the same bytes.

#include "FuzzSupport.h"
#include "game/navigation/Graph.h"

namespace
{
struct GOwnedGraphs
{
    GArray<GGraph*> Graphs;
    ~GOwnedGraphs()
    {
        for (GGraph* graph : Graphs)
            delete graph;
    }
};

std::string Chunked(const GArray<GGraph*>& graphs)
{
    GStreamBuffer stream;
    stream.BeginWriteChunk(GStream::MakeTag("GRPH"));
    WriteSearchGraphs(stream, graphs);
    stream.EndWriteChunk();
    return FuzzContents(stream);
}

void ReadChunk(GStreamBuffer& stream, GOwnedGraphs& out)
{
    stream.Rewind();
    stream.BeginReadChunk();
    ReadSearchGraphs(stream, out.Graphs);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GStreamBuffer stream;
    stream.BeginWriteChunk(GStream::MakeTag("GRPH"));
    if (size > 0)
        stream.Write(data, uint32(size));
    stream.EndWriteChunk();

    GOwnedGraphs first;
    try
    {
        ReadChunk(stream, first);
    }
    catch (const GError&)
    {
        return 0;
    }
    for (const GGraph* graph : first.Graphs)
        for (const GGraphNode& node : graph->Nodes)
            for (uint32 edge : node.Edges)
                FUZZ_CHECK(GraphEdgeTarget(edge) < graph->Nodes.GetCount());

    const std::string written = Chunked(first.Graphs);
    GStreamBuffer again;
    again.Write(written.data(), uint32(written.size()));
    GOwnedGraphs second;
    ReadChunk(again, second);
    FUZZ_CHECK(Chunked(second.Graphs) == written);
    return 0;
}
