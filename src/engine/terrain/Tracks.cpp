// Vehicle tracks: ribbons of quads that grow at the head while a belt moves
// and fade away at the tail. Segments live in a ring queue (appended at the
// top, aged out at the bottom); every frame the visible quads go through
// the engine's shared dynamic vertex buffer, lit by the sun alone.

#include <cmath>

#include "core/math/Elementary.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kTracksSource = "terrain/Tracks";
// A step longer than 5 cells is a jump: the head moves, no segment.
constexpr float kJump2 = 25.0f;
constexpr float kLift = 0.1f;
constexpr float kVisibleFade = 0.9f;
constexpr int kQuadVertices = 6;
} // namespace

uint32 GetTrackAlpha(float age, float lifetime)
{
    // A lifetime of 0 would divide by zero: such a segment is drawn opaque
    // for the one frame it lives.
    const float a = lifetime > 0.0f ? (1.0f - age / lifetime) * 255.0f : 255.0f;
    return a >= 255.0f ? 255u : a > 0.0f ? uint32(a) : 0u;
}

GTrackHandle GTerrain::CreateTrack(uint32 material, float minStep, float lifetime, float halfWidth,
                                   float halfWidth2, GIModel* owner)
{
    CheckFeatureMaterial(material, kTracksSource, __LINE__, "GTerrain::CreateTrack");
    const int index = Tracks.Add();
    GTrackProp& track = Tracks[index];
    Site.AddMaterialRef(material);
    track.Material = material;
    track.MinStep2 = minStep * minStep;
    track.Lifetime = lifetime * 1000000.0f;
    track.HalfWidth = halfWidth;
    track.HalfWidth2 = halfWidth2;
    track.LastAngle = kTrackNoAngle;
    track.Owner = owner;
    return GTrackHandle(uint32(index));
}

void GTerrain::DestroyTrack(GTrackHandle handle)
{
    const int index = int(handle.Value);
    if (handle.IsNone() || !Tracks.IsValidIndex(index))
        return;
    Site.ReleaseMaterial(Tracks[index].Material);
    Tracks.Remove(index);
}

void GTerrain::AddTrackPoint(GTrackHandle handle, const GVector2& p, float a1)
{
    const int index = int(handle.Value);
    if (handle.IsNone() || !Tracks.IsValidIndex(index))
        return;
    GTrackProp& track = Tracks[index];
    if (track.LastAngle == kTrackNoAngle)
    {
        track.LastX = p.x;
        track.LastZ = p.y;
        track.LastAngle = a1;
        return;
    }
    const float dx = p.x - track.LastX, dz = p.y - track.LastZ;
    const float d2 = dx * dx + dz * dz;
    if (track.MinStep2 > d2)
        return;
    if (d2 > kJump2)
    {
        // The heading stays: the next segment starts here with the old one.
        track.LastX = p.x;
        track.LastZ = p.y;
        return;
    }
    const float a0 = track.LastAngle, w = track.HalfWidth;
    // The side direction of a heading, e(a) = (cos a, -sin a) in (x, z).
    const float e0x = GMath::Cos(a0), e0z = -GMath::Sin(a0);
    const float e1x = GMath::Cos(a1), e1z = -GMath::Sin(a1);
    auto corner = [this](float x, float z) { return GVector3(x, GetFineHeightBilinear(x, z) + kLift, z); };
    const int position = track.Segments.AddTop();
    GTrackSegment& segment = track.Segments[position];
    segment.P0L = corner(track.LastX + w * e0x, track.LastZ + w * e0z);
    segment.P1L = corner(p.x + w * e1x, p.y + w * e1z);
    segment.P0R = corner(track.LastX - w * e0x, track.LastZ - w * e0z);
    segment.P1R = corner(p.x - w * e1x, p.y - w * e1z);
    segment.Time = float(Site.GetSceneMicroseconds());
    segment.Visible = Site.GetModelFade(track.Owner) > kVisibleFade;
    track.LastX = p.x;
    track.LastZ = p.y;
    track.LastAngle = a1;
}

void GTerrain::ReleaseTrack(GTrackHandle handle)
{
    const int index = int(handle.Value);
    if (handle.IsNone() || !Tracks.IsValidIndex(index))
        return;
    Tracks[index].Released = true;
}

void GTerrain::DestroyReleasedTracks()
{
    for (int i = Tracks.FindNextUsed(-1); i >= 0; i = Tracks.FindNextUsed(i))
        if (Tracks[i].Released)
            DestroyTrack(GTrackHandle(uint32(i)));
}

const GTrackProp* GTerrain::GetTrack(GTrackHandle handle) const
{
    const int index = int(handle.Value);
    return !handle.IsNone() && Tracks.IsValidIndex(index) ? &Tracks[index] : nullptr;
}

void GTerrain::AgeTracks()
{
    const float now = float(Site.GetSceneMicroseconds());
    for (int i = Tracks.FindNextUsed(-1); i >= 0; i = Tracks.FindNextUsed(i))
    {
        GTrackProp& track = Tracks[i];
        GDEQueue<GTrackSegment>& segments = track.Segments;
        while (!segments.IsEmpty() && now - segments[segments.GetBottom()].Time > track.Lifetime)
            segments.RemoveBottom();
        if (segments.IsEmpty() && track.Released)
            DestroyTrack(GTrackHandle(uint32(i)));
    }
}

void GTerrain::RenderTracks(GViewport& viewport)
{
    if (Tracks.GetUsedCount() == 0)
        return;
    AgeTracks();
    if (RenderSite == nullptr || Tracks.GetUsedCount() == 0)
        return;
    const float now = float(Site.GetSceneMicroseconds());
    const int lights = RenderSite->GatherSunLight();
    if (lights == 0)
        return;
    for (int i = Tracks.FindNextUsed(-1); i >= 0; i = Tracks.FindNextUsed(i))
    {
        GTrackProp& track = Tracks[i];
        GDEQueue<GTrackSegment>& segments = track.Segments;
        int visible = 0;
        for (int p = segments.GetBottom(); p <= segments.GetTop(); ++p)
            visible += segments[p].Visible ? 1 : 0;
        if (visible == 0)
            continue;
        GBufferTable& buffers = RenderSite->GetBufferTable();
        GRenderBlock block;
        RenderSite->PrepareMaterial(block, track.Material, viewport, 0, false);
        block.Apply();
        // Whole quads per lock; a track longer than the buffer is drawn in
        // pieces.
        constexpr int kMaxQuads =
            int(GBufferTable::DynamicVBCapacity / sizeof(GVertexPNDT)) / kQuadVertices / 2;
        int p = segments.GetBottom();
        while (visible > 0)
        {
            const int quads = visible < kMaxQuads ? visible : kMaxQuads;
            auto* v = static_cast<GVertexPNDT*>(
                buffers.LockDynamicVB(buffers.FormatPNDT, uint32(quads * kQuadVertices)));
            for (int written = 0; written < quads; ++p)
            {
                const GTrackSegment& s = segments[p];
                if (!s.Visible)
                    continue;
                const uint32 colour = GetTrackAlpha(now - s.Time, track.Lifetime) << 24 | 0xFFFFFFu;
                auto put = [&v, colour](const GVector3& c, float u, float tv)
                { *v++ = GVertexPNDT{c.x, c.y, c.z, 0.0f, 1.0f, 0.0f, colour, u, tv}; };
                put(s.P0L, 0.0f, 0.0f);
                put(s.P1L, 0.0f, 1.0f);
                put(s.P0R, 1.0f, 0.0f);
                put(s.P0R, 1.0f, 0.0f);
                put(s.P1L, 0.0f, 1.0f);
                put(s.P1R, 1.0f, 1.0f);
                ++written;
            }
            buffers.UnlockDynamicVB();
            buffers.DrawDynamicVB(D3DPT_TRIANGLELIST, uint32(quads * 2));
            buffers.AdvanceDynamicVB(uint32(quads * kQuadVertices));
            visible -= quads;
        }
    }
}
