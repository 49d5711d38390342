/*
 * Turns a triangle mesh into welded, interleaved vertices, 16-bit indices and one draw group per
 * material. The steps share state and build on each other: ApplyBumpMapping decides on tangents,
 * BuildCorners links the face corners of each vertex, one of the normal methods gives the corners
 * frames, and CollectFaces welds corners that agree into output vertices. OptimizeVertexCache then
 * reorders triangles and vertices inside each group. It must run before SetVertexBuffer and
 * SetIndexBuffer, which shift the group offsets it uses to address this object's own arrays.
 */
#include "engine/model/PackMesh.h"

#include <cmath>
#include <cstdarg>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/geometry/Bounds.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "core/math/Matrix.h"
#include "platform/Format.h"

namespace
{
constexpr const char* kPackMeshSource = "4dpfile/PackMesh";

// cos(1°), 1° taken as 0.0174533 radians: faces closer than this to
// coplanar smooth together whatever their smoothing groups say.
constexpr double kCosOneDegree = 0.9998476950258463;
constexpr float kTinyComponent = 1e-18f;
constexpr int kCacheSize = 11;

void PutFloat(uint8*& out, float value)
{
    StoreFloat(out, value);
    out += 4;
}

void PutVector(uint8*& out, const GVector3& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

// A unit vector has at least one component of about 0.577 or more, so this picks out directions
// that did not normalise to unit length.
bool IsTiny(const GVector3& v)
{
    return std::fabs(v.x) < kTinyComponent && std::fabs(v.y) < kTinyComponent && std::fabs(v.z) < kTinyComponent;
}

// The angle between two edges in double; a corner with a zero-length edge
// (only degenerate faces have one) has no angle and no weight.
float CornerAngle(const GVector3& from, const GVector3& a, const GVector3& b)
{
    // The coordinates are widened before the subtraction, so short edges far from the origin lose
    // no further precision.
    const double e1[3] = {double(a.x) - from.x, double(a.y) - from.y, double(a.z) - from.z};
    const double e2[3] = {double(b.x) - from.x, double(b.y) - from.y, double(b.z) - from.z};
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    const double l2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
    if (l1 == 0.0 || l2 == 0.0)
        return 0.0f;
    double c = (e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]) / (l1 * l2);
    // Rounding can push the cosine of nearly parallel edges just past 1 or -1, outside the range
    // of the arc cosine.
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    return float(GMath::Acos(c));
}

// The tangent-frame direction t of a face with t·e1 = d1, t·e2 = d2 and
// t·n = 0, through the inverse of the matrix whose columns are e1, e2, n.
GVector3 SolveFaceDirection(const GMatrix3& inverse, float d1, float d2)
{
    // The zero keeps the direction in the plane of the face. Normalising drops the texture's
    // scale, so only the direction remains.
    GVector3 t = inverse.TransformVector(GVector3(d1, d2, 0.0f));
    t.Normalize();
    return t;
}
} // namespace

// The base is position, normal and texture coordinates: 8 floats, 32 bytes. Tangent and binormal
// add 24, and four bone bytes with four weights add 20, so a vertex with both has 76. WriteVertex
// must write exactly this many bytes.
uint32 GetPackedVertexStride(uint32 format)
{
    return ((format & PackedVertexBump) ? 56u : 32u) + ((format & PackedVertexSkinned) ? 20u : 0u);
}

// A selection sort by falling magnitude that moves each bone index with its weight: 0.1, 0.6, 0.3,
// 0 becomes 0.6, 0.3, 0.1, 0. The >= picks the later of equal weights, so two weights of 0.5 on
// bones 7 and 9 come out as 9, 7.
void SortSkinWeights(G4DPVertexSkinningData& skin)
{
    for (int k = 0; k < 4; ++k)
    {
        int best = k;
        for (int j = k + 1; j < 4; ++j)
            if (std::fabs(skin.Weights[j]) >= std::fabs(skin.Weights[best]))
                best = j;
        if (best != k)
        {
            const float weight = skin.Weights[k];
            skin.Weights[k] = skin.Weights[best];
            skin.Weights[best] = weight;
            const uint8 bone = skin.BoneIndices[k];
            skin.BoneIndices[k] = skin.BoneIndices[best];
            skin.BoneIndices[best] = bone;
        }
    }
}

// ---------------------------------------------------------------------------

GPackMesh::GPackMesh(const G4DPMesh& mesh) : Mesh(mesh)
{
}

// Formats the message here and hands it on as an argument of "%s", so percent signs in the
// finished text are not interpreted a second time.
void GPackMesh::Fail(int line, const char* function, const char* format, ...) const
{
    char message[512];
    va_list args;
    va_start(args, format);
    GVFormat(message, sizeof message, format, args);
    va_end(args);
    GLogger::SetLocation(kPackMeshSource, line, function);
    GLogger::Panic("%s", message);
}

// One bump-mapped material switches the whole mesh over, because all its vertices share one format
// and stride. Without texture coordinates there is nothing to derive tangents from. This has to
// run before BuildCorners, which reads Bump.
void GPackMesh::ApplyBumpMapping()
{
    Bump = false;
    if (Mesh.TexCoords.IsEmpty())
        return;
    int bumped = 0;
    for (const G4DPMaterialData& material : Mesh.Materials)
        if (material.HaveBumpMapping)
            ++bumped;
    if (bumped == 0)
        return;
    Bump = true;
    GLogger::Message(1, "  Applying bump-mapping");
    if (bumped != Mesh.Materials.GetCount())
        GLogger::Message(0, "Mesh is only partially bump-mapped!");
}

void GPackMesh::BuildCorners()
{
    const int vertexCount = Mesh.Vertices.GetCount();
    const int texCoordCount = Mesh.TexCoords.GetCount();
    // CornerHeads holds the first corner of each vertex, and the corners are chained through Next;
    // -1 marks a vertex without corners and the end of a chain.
    CornerHeads.Clear(vertexCount);
    for (int32& head : CornerHeads)
        head = -1;
    Corners.Clear();
    Corners.Reserve(Mesh.Faces.GetCount() * 3);
    for (int f = 0; f < Mesh.Faces.GetCount(); ++f)
    {
        const G4DPFace& face = Mesh.Faces[f];
        for (int c = 0; c < 3; ++c)
        {
            // Later steps index the vertex and texture arrays with these numbers unchecked, so bad
            // ones have to stop here.
            if (face.Vertices[c] >= uint32(vertexCount))
                Fail(__LINE__, "GPackMesh::BuildCorners", "Face %d names vertex %u of %d", f, face.Vertices[c],
                     vertexCount);
            if (texCoordCount > 0 && face.TexCoords[c] >= uint32(texCoordCount))
                Fail(__LINE__, "GPackMesh::BuildCorners", "Face %d names texture coordinate %u of %d", f,
                     face.TexCoords[c], texCoordCount);
        }
        const GVector3 p[3] = {Mesh.Vertices[face.Vertices[0]], Mesh.Vertices[face.Vertices[1]],
                               Mesh.Vertices[face.Vertices[2]]};
        const GVector3 e1 = p[1] - p[0];
        const GVector3 e2 = p[2] - p[0];
        // The normal is normalised, so a face's area does not affect the later sums; only the
        // corner angle does.
        GVector3 normal = e1.Cross(e2);
        normal.Normalize();
        GVector3 tangent(0.0f, 0.0f, 0.0f);
        GVector3 binormal(0.0f, 0.0f, 0.0f);
        if (Bump)
        {
            GMatrix3 columns;
            // The edges and the normal go in as columns, the arrangement SolveFaceDirection
            // expects of the matrix whose inverse it gets.
            columns.m[0] = e1.x, columns.m[1] = e2.x, columns.m[2] = normal.x;
            columns.m[3] = e1.y, columns.m[4] = e2.y, columns.m[5] = normal.y;
            columns.m[6] = e1.z, columns.m[7] = e2.z, columns.m[8] = normal.z;
            columns.m[9] = columns.m[10] = columns.m[11] = 0.0f;
            GMatrix3 inverse;
            columns.Inverse(inverse);
            const GTexCoords& t0 = Mesh.TexCoords[face.TexCoords[0]];
            const GTexCoords& t1 = Mesh.TexCoords[face.TexCoords[1]];
            const GTexCoords& t2 = Mesh.TexCoords[face.TexCoords[2]];
            tangent = SolveFaceDirection(inverse, t1.u - t0.u, t2.u - t0.u);
            // The v coordinate is flipped as in WriteVertex, so the binormal matches the stored
            // coordinates: going from v = 0.25 to 0.75 counts as -0.5.
            binormal = SolveFaceDirection(inverse, (1.0f - t1.v) - (1.0f - t0.v), (1.0f - t2.v) - (1.0f - t0.v));
        }
        for (int c = 0; c < 3; ++c)
        {
            GPackCorner corner;
            corner.FaceNormal = normal;
            corner.Tangent = tangent;
            corner.Binormal = binormal;
            corner.Face = uint32(f);
            corner.Angle = CornerAngle(p[c], p[(c + 1) % 3], p[(c + 2) % 3]);
            // The two other vertices are stored in face order as seen from this corner. WalkAround
            // finds neighbouring faces by comparing them, so the order matters.
            corner.SecondVertex = face.Vertices[(c + 1) % 3];
            corner.ThirdVertex = face.Vertices[(c + 2) % 3];
            corner.Frame = -1;
            corner.TexCoord = face.TexCoords[c];
            corner.Material = face.MaterialID;
            corner.OutputVertex = -1;
            const uint32 vertex = face.Vertices[c];
            // New corners go in at the head, so a chain runs from the last face to the first:
            // faces 2, 5 and 9 are visited as 9, 5, 2.
            corner.Next = CornerHeads[int(vertex)];
            CornerHeads[int(vertex)] = Corners.Add(corner);
        }
    }
}

// Weighting by the angle makes the sum independent of how a flat area is triangulated: two
// coplanar corners of 45 degrees weigh as much as one of 90. The sums stay unnormalised until
// ComputeFrames has finished both walks.
void GPackMesh::AddToFrame(const GPackCorner& corner, int frame, bool sumNormals)
{
    GPackVertexFrame& record = Frames[frame];
    if (sumNormals)
        record.Normal += corner.FaceNormal * corner.Angle;
    record.Tangent += corner.Tangent * corner.Angle;
    record.Binormal += corner.Binormal * corner.Angle;
}

// Collects a smooth fan of faces around one vertex, moving from face to face over shared edges.
// For faces (v,a,b) and (v,b,c), the forward walk goes from the first to the second through b, and
// the backward walk goes the other way.
void GPackMesh::WalkAround(int seed, int frame, bool forward, bool creaseTest, bool sumNormals)
{
    int current = seed;
    for (;;)
    {
        const GPackCorner& cur = Corners[current];
        // The corner whose face shares the edge from this vertex to cur's
        // third (forward) or second (backward) vertex.
        int found = -1;
        // Starting after the seed is enough, because ComputeFrames works along the same chain and
        // the corners before the seed already have frames.
        for (int x = Corners[seed].Next; x >= 0; x = Corners[x].Next)
        {
            const GPackCorner& candidate = Corners[x];
            // Skipping claimed corners also ends the loop: each round claims one more, so a closed
            // fan cannot be circled twice.
            if (candidate.Frame >= 0)
                continue;
            if (forward ? candidate.SecondVertex == cur.ThirdVertex : candidate.ThirdVertex == cur.SecondVertex)
            {
                found = x;
                break;
            }
        }
        if (found < 0)
            return;
        GPackCorner& next = Corners[found];
        // The comparison is with the previous face, not the seed, so a row of slight bends can
        // stay in one frame although its ends differ by more than a degree.
        const bool nearlyCoplanar = creaseTest && double(cur.FaceNormal.Dot(next.FaceNormal)) >= kCosOneDegree;
        // Faces smooth together when their groups share a bit: 3 and 2 do, 1 and 2 do not. Group 0
        // shares none, so it joins only through the coplanar test. The first hard edge ends this
        // walk, and the rest of the fan is left to the other direction or to a later seed.
        if (!nearlyCoplanar &&
            (Mesh.Faces[int(cur.Face)].SmoothingGroup & Mesh.Faces[int(next.Face)].SmoothingGroup) == 0)
            return;
        next.Frame = frame;
        AddToFrame(next, frame, sumNormals);
        current = found;
    }
}

// Gives each corner a frame: one without a frame seeds a new one, and the two walks gather the
// corners that join it. Corners that already have a frame are skipped while Frames is emptied, so
// BuildCorners must run again before a second call.
void GPackMesh::ComputeFrames(bool creaseTest, bool fromSource)
{
    if (fromSource && Mesh.Normals.GetCount() < Mesh.Vertices.GetCount())
        Fail(__LINE__, "GPackMesh::ComputeNormalsFromSource", "Mesh has %d normals for %d vertices",
             Mesh.Normals.GetCount(), Mesh.Vertices.GetCount());
    Frames.Clear();
    for (int v = 0; v < CornerHeads.GetCount(); ++v)
    {
        // Normalised once, so every frame of the vertex gets the same bits.
        if (fromSource && CornerHeads[v] >= 0)
            Mesh.Normals[v].Normalize();
        for (int s = CornerHeads[v]; s >= 0; s = Corners[s].Next)
        {
            if (Corners[s].Frame >= 0)
                continue;
            const int frame = Frames.AddEmpty();
            Frames[frame].Normal.Zero();
            Frames[frame].Tangent.Zero();
            Frames[frame].Binormal.Zero();
            Corners[s].Frame = frame;
            AddToFrame(Corners[s], frame, !fromSource);
            WalkAround(s, frame, true, creaseTest, !fromSource);
            WalkAround(s, frame, false, creaseTest, !fromSource);
            GPackVertexFrame& record = Frames[frame];
            if (fromSource)
            {
                // All frames of the vertex take the same source normal, but they stay separate
                // records because their tangents and binormals come from different faces.
                record.Normal = Mesh.Normals[v];
            }
            else
            {
                record.Normal.Normalize();
            }
            record.Tangent.Normalize();
            record.Binormal.Normalize();
        }
    }
    if (!fromSource)
    {
        // The count is for the message only; frames with a tiny direction stay in the list and are
        // written like the others.
        int invalid = 0;
        for (const GPackVertexFrame& record : Frames)
            if (IsTiny(record.Normal) || (Bump && (IsTiny(record.Tangent) || IsTiny(record.Binormal))))
                ++invalid;
        if (invalid != 0)
            GLogger::Message(1, "  Invalid vertex normals %d", invalid);
    }
    GLogger::Message(1, "  Computed normals %d", Frames.GetCount());
}

// Uses the mesh's own normals, one per vertex. Corners are still grouped by smoothing, since the
// tangents are summed per group.
void GPackMesh::ComputeNormalsFromSource(bool creaseTest)
{
    ComputeFrames(creaseTest, true);
}

// Derives the normals from the faces, so the mesh needs none of its own.
void GPackMesh::ComputeNormals(bool creaseTest)
{
    ComputeFrames(creaseTest, false);
}

int GPackMesh::WriteVertex(uint32 vertex, const GPackCorner& corner)
{
    // Checked before anything is written, since CollectFaces narrows the returned number to 16
    // bits.
    if (VertexCount >= uint32(MaxPackedVertices))
        Fail(__LINE__, "GPackMesh::CollectFaces",
             "Mesh welds into more than %d vertices, more than 16-bit indices address", int(MaxPackedVertices));
    const int first = Vertices.GetCount();
    // Resize grows to exactly what it is asked: grow by half at a time.
    if (Vertices.GetCapacity() < first + int(Stride))
        Vertices.Reserve(first + int(Stride) + first / 2);
    Vertices.Resize(first + int(Stride));
    // Taken after the resize, which may have moved the data.
    uint8* out = Vertices.GetData() + first;
    PutVector(out, Mesh.Vertices[int(vertex)]);
    const GPackVertexFrame& frame = Frames[corner.Frame];
    GTexCoords uv(0.0f, 0.0f);
    if (!Mesh.TexCoords.IsEmpty())
    {
        const GTexCoords& source = Mesh.TexCoords[int(corner.TexCoord)];
        uv = GTexCoords(source.u, 1.0f - source.v);
    }
    // The order is position, tangent, binormal, normal, texture coordinates, then skin data. A
    // change here has to be matched in GetPackedVertexStride, or the next vertex would start at
    // the wrong byte.
    if (Bump)
    {
        PutVector(out, frame.Tangent);
        PutVector(out, frame.Binormal);
    }
    PutVector(out, frame.Normal);
    PutFloat(out, uv.u);
    PutFloat(out, uv.v);
    if (VertexFormat & PackedVertexSkinned)
    {
        // A copy is sorted, so the mesh's own skin record keeps its order.
        G4DPVertexSkinningData skin = Mesh.SkinnedVertices[int(vertex)];
        SortSkinWeights(skin);
        for (uint8 bone : skin.BoneIndices)
            *out++ = bone;
        for (float weight : skin.Weights)
            PutFloat(out, weight);
    }
    return int(VertexCount++);
}

// Makes one pass over the faces per material, so the indices and new vertices of a group are
// contiguous. Needs the corners and their frames, and starts the output arrays afresh.
void GPackMesh::CollectFaces()
{
    const bool skinned = !Mesh.SkinnedVertices.IsEmpty();
    if (skinned && Mesh.SkinnedVertices.GetCount() < Mesh.Vertices.GetCount())
        Fail(__LINE__, "GPackMesh::CollectFaces", "Mesh has %d skin records for %d vertices",
             Mesh.SkinnedVertices.GetCount(), Mesh.Vertices.GetCount());
    VertexFormat = (Bump ? PackedVertexBump : 0u) | (skinned ? PackedVertexSkinned : 0u);
    Stride = GetPackedVertexStride(VertexFormat);
    VertexCount = 0;
    Groups.Clear();
    Vertices.Clear();
    Indices.Clear();
    // Welding usually leaves about as many vertices as the source has.
    Vertices.Reserve(Mesh.Vertices.GetCount() * int(Stride));
    Indices.Reserve(Mesh.Faces.GetCount() * 3);

    const int materialCount = Mesh.Materials.GetCount();
    for (int m = 0; m < materialCount; ++m)
    {
        GLogger::Message(1, "    Collecting faces for material %d", m);
        GPackMeshGroup& group = Groups[Groups.AddEmpty()];  // no other group is added below
        group.FirstVertex = VertexCount;
        group.FirstIndex = uint32(Indices.GetCount());
        for (int f = 0; f < Mesh.Faces.GetCount(); ++f)
        {
            const G4DPFace& face = Mesh.Faces[f];
            // With a single material the face's number is not looked at and all faces go into the
            // one group.
            if (materialCount > 1 && face.MaterialID != uint32(m))
                continue;
            // A face that names a vertex twice has no area. Skipping it also means that each
            // vertex chain holds exactly one corner of the face, which the search below relies on.
            if (face.Vertices[0] == face.Vertices[1] || face.Vertices[1] == face.Vertices[2] ||
                face.Vertices[0] == face.Vertices[2])
                continue;
            const int base = Indices.GetCount();
            Indices.Resize(base + 3);
            for (int c = 0; c < 3; ++c)
            {
                const uint32 vertex = face.Vertices[c];
                int own = CornerHeads[int(vertex)];
                while (Corners[own].Face != uint32(f))
                    own = Corners[own].Next;
                const GPackCorner& mine = Corners[own];
                int output = -1;
                // Reuses a vertex already written for the same source vertex if frame, texture
                // coordinate and material agree. Comparing the material keeps a vertex from being
                // shared between groups, so each group owns an unbroken vertex range, as
                // VertexCount and OptimizeVertexCache require.
                for (int x = CornerHeads[int(vertex)]; x >= 0; x = Corners[x].Next)
                {
                    const GPackCorner& other = Corners[x];
                    if (other.OutputVertex >= 0 && other.Frame == mine.Frame && other.TexCoord == mine.TexCoord &&
                        other.Material == mine.Material)
                    {
                        output = other.OutputVertex;
                        break;
                    }
                }
                if (output < 0)
                {
                    output = WriteVertex(vertex, mine);
                    // Only the corner that caused the write is marked. Corners that reuse the
                    // vertex stay at -1, and later searches still find it through the marked one.
                    Corners[own].OutputVertex = output;
                }
                // Unless InsideOut is set, the corners are stored in reverse: output vertices 10,
                // 11, 12 become 12, 11, 10.
                Indices[base + (Mesh.InsideOut ? c : 2 - c)] = uint16(output);
            }
            ++group.TriangleCount;
        }
        group.VertexCount = VertexCount - group.FirstVertex;
    }
}

// ---------------------------------------------------------------------------
// Vertex-cache order.

void OptimizeTriangleOrder(uint16* indices, int triangleCount)
{
    if (triangleCount <= 1)
        return;
    int vertexCount = 0;
    for (int i = 0; i < triangleCount * 3; ++i)
        if (int(indices[i]) + 1 > vertexCount)
            vertexCount = int(indices[i]) + 1;

    // Triangles of every vertex, in triangle order (a counting sort); a
    // triangle that names a vertex twice is listed once.
    auto isRepeat = [indices](int t, int c) {
        const uint16 v = indices[t * 3 + c];
        return (c > 0 && indices[t * 3] == v) || (c > 1 && indices[t * 3 + 1] == v);
    };
    GArray<int32> firstOf;
    // Counts are kept one place up, so the running sum turns them into start positions. Counts of
    // 1, 2 and 1 are stored as 0, 1, 2, 1 and sum to 0, 1, 3, 4: the triangles of vertex 1 are
    // entries 1 and 2.
    firstOf.Clear(vertexCount + 1);
    for (int t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c)
            if (!isRepeat(t, c))
                ++firstOf[int(indices[t * 3 + c]) + 1];
    for (int v = 0; v < vertexCount; ++v)
        firstOf[v + 1] += firstOf[v];
    GArray<int32> fill;
    fill.Clear(vertexCount);
    GArray<int32> trianglesOf;
    trianglesOf.Clear(firstOf[vertexCount]);
    for (int t = 0; t < triangleCount; ++t)
        for (int c = 0; c < 3; ++c)
            if (!isRepeat(t, c))
            {
                const int v = indices[t * 3 + c];
                trianglesOf[firstOf[v] + fill[v]++] = t;
            }
    // Per vertex, how far its list is known to be emitted.
    GArray<int32> skipped;
    // An emitted triangle stays emitted, so the skipped part of a list only grows and each entry
    // is passed over at most once, however often its vertex returns to the cache.
    skipped.Clear(vertexCount);

    GArray<uint8> emitted;
    emitted.Clear(triangleCount);
    GArray<uint16> order;
    order.Reserve(triangleCount * 3);
    int cache[kCacheSize];
    int cached = 0;   // entries in use
    int oldest = 0;   // ring position of the oldest entry
    GArray<uint8> inCache;
    inCache.Clear(vertexCount);
    int nextUnused = 0;

    auto emit = [&](int t) {
        emitted[t] = 1;
        for (int c = 0; c < 3; ++c)
        {
            const uint16 v = indices[t * 3 + c];
            order.Add(v);
            // A hit does not renew the entry: the simulated cache drops vertices in the order they
            // came in, not by last use.
            if (inCache[v])
                continue;
            // When full, the new vertex takes the oldest slot and the next slot becomes the
            // oldest, wrapping from 10 back to 0.
            if (cached == kCacheSize)
            {
                inCache[cache[oldest]] = 0;
                cache[oldest] = v;
                oldest = (oldest + 1) % kCacheSize;
            }
            else
            {
                cache[(oldest + cached) % kCacheSize] = v;
                ++cached;
            }
            inCache[v] = 1;
        }
    };

    emit(0);
    for (int done = 1; done < triangleCount; ++done)
    {
        // Candidates are the unemitted triangles of the cached vertices,
        // visited from the oldest entry to the newest, each vertex's in
        // order; a candidate scores the smallest cache position among its
        // vertices and the first smallest wins. The first candidate found
        // is always that one: a candidate using an older vertex would have
        // been found through it first. So the walk stops at it.
        int chosen = -1;
        for (int p = 0; p < cached && chosen < 0; ++p)
        {
            const int v = cache[(oldest + p) % kCacheSize];
            const int end = firstOf[v + 1];
            for (int i = firstOf[v] + skipped[v]; i < end; ++i)
            {
                if (!emitted[trianglesOf[i]])
                {
                    chosen = trianglesOf[i];
                    break;
                }
                ++skipped[v];
            }
        }
        // No cached vertex has a triangle left, so the order restarts at the lowest unemitted one.
        // The search stays in bounds because at least one triangle is left while done is below the
        // count.
        if (chosen < 0)
        {
            while (emitted[nextUnused])
                ++nextUnused;
            chosen = nextUnused;
        }
        emit(chosen);
    }
    // Whole triangles were moved with their corners in order, so the winding is unchanged.
    for (int i = 0; i < triangleCount * 3; ++i)
        indices[i] = order[i];
}

// Works on one group at a time and changes only that group's part of the arrays, so the group
// records stay valid.
void GPackMesh::OptimizeVertexCache()
{
    GArray<uint8> reordered;
    for (const GPackMeshGroup& group : Groups)
    {
        if (group.TriangleCount == 0)
            continue;
        uint16* indices = Indices.GetData() + group.FirstIndex;
        const int count = int(group.TriangleCount) * 3;
        // Local numbers so the simulation's tables cover this group only.
        for (int i = 0; i < count; ++i)
            indices[i] = uint16(indices[i] - group.FirstVertex);
        OptimizeTriangleOrder(indices, int(group.TriangleCount));

        // Renumber by first use and move the vertex data along.
        GArray<int32> newNumber;
        newNumber.Clear(int(group.VertexCount));
        for (int32& number : newNumber)
            number = -1;
        reordered.Clear(int(group.VertexCount * Stride));
        int used = 0;
        const uint8* source = Vertices.GetData() + size_t(group.FirstVertex) * Stride;
        for (int i = 0; i < count; ++i)
        {
            const int old = indices[i];
            // Vertices are numbered as they are first met: local indices 5 2 7, 7 2 9 become 0 1
            // 2, 2 1 3, and the vertex data follows into the same order.
            if (newNumber[old] < 0)
            {
                newNumber[old] = used;
                for (uint32 b = 0; b < Stride; ++b)
                    reordered[int(used * Stride + b)] = source[size_t(old) * Stride + b];
                ++used;
            }
            indices[i] = uint16(uint32(newNumber[old]) + group.FirstVertex);
        }
        // Copied back only after all vertices are gathered, since moving them in place would
        // overwrite some still to be read. CollectFaces writes a vertex only when an index needs
        // it, so the copy fills the group's whole range.
        uint8* target = Vertices.GetData() + size_t(group.FirstVertex) * Stride;
        for (int b = 0; b < used * int(Stride); ++b)
            target[b] = reordered[b];
    }
}

// ---------------------------------------------------------------------------

void GPackMesh::WriteBounds(GStream& stream) const
{
    stream.WriteMarker();
    // The box covers all source vertices, including those that no face uses.
    GBox3 box;
    for (const GPoint3& p : Mesh.Vertices)
        box.Extend(p);
    box.Write(stream);
}

GPackVertexBlock GPackMesh::GetVertexBlock() const
{
    // Hands out the array's own pointer, not a copy, so the block holds only while this object
    // lives and CollectFaces is not run again.
    return GPackVertexBlock{VertexFormat, Stride, VertexCount, Vertices.GetData()};
}

GPackIndexBlock GPackMesh::GetIndexBlock() const
{
    return GPackIndexBlock{uint32(Indices.GetCount()), Indices.GetData()};
}

// The offset is added, not assigned, so a second call would shift the groups twice. A group at
// vertex 40 placed behind 1000 others starts at 1040, while the index values themselves stay as
// they are.
void GPackMesh::SetVertexBuffer(uint32 index, uint32 firstVertex)
{
    for (GPackMeshGroup& group : Groups)
    {
        group.VertexBuffer = index;
        group.FirstVertex += firstVertex;
    }
}

// Adds to the offset in the same way, so it too belongs to a single placement of the mesh.
void GPackMesh::SetIndexBuffer(uint32 index, uint32 firstIndex)
{
    for (GPackMeshGroup& group : Groups)
    {
        group.IndexBuffer = index;
        group.FirstIndex += firstIndex;
    }
}

void GPackMesh::WriteGroups(GStream& stream) const
{
    stream.WriteMarker();
    stream.WriteU32(uint32(Groups.GetCount()));
    for (int g = 0; g < Groups.GetCount(); ++g)
    {
        const GPackMeshGroup& group = Groups[g];
        // Group g belongs to material g because CollectFaces adds a group for each material in
        // order, even one without faces.
        Mesh.Materials[g].Name.Save(stream);
        stream.WriteU32(group.Strip);
        stream.WriteU32(group.VertexBuffer);
        stream.WriteU32(group.FirstVertex);
        stream.WriteU32(group.VertexCount);
        stream.WriteU32(group.IndexBuffer);
        stream.WriteU32(group.FirstIndex);
        stream.WriteU32(group.TriangleCount);
    }
}
