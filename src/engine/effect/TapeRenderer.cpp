/*
 * Draws a ribbon behind each particle. Every update ages the points of each tape, drops expired
 * ones from the old end, and lets a living particle pull the newest point, the head, along while
 * fixed points are laid behind it at even spacing. Drawing then joins neighbouring points with two
 * strips that meet on a centre line, all tapes in one draw. Tapes stands in step with the particle
 * queue: entry k belongs to the particle with index TapeBase + k, and UpdateTapes keeps it so
 * before anything is looked up.
 */
#include "engine/effect/TapeRenderer.h"

#include "engine/effect/Effect.h"
#include "engine/effect/EffectSite.h"
#include "engine/effect/ParticleEffect.h"

namespace
{
// A step never lays more points than this on one tape: a very fast
// particle or a tiny spacing from a file cannot flood the queue.
constexpr int32 kTapeMaxPointsPerStep = 1024;
// The spacing never goes below the editing range's 0.01 m.
constexpr float kTapeMinTesselation = 0.01f * kParticleMetre;

float TapeCurve(const GPCurveScalar* curve, float t)
{
    return curve != nullptr ? curve->Evaluate(t) : 1.0f;
}

GVector3 TapeDirection(const GVector3& from, const GVector3& to)
{
    const GVector3 d = to - from;
    const float length = d.Length();
    // Two points at the same place, as on a newborn tape, give a zero direction instead of a
    // division by zero.
    return length > 0.0f ? d * (1.0f / length) : GVector3(0.0f, 0.0f, 0.0f);
}
} // namespace

// ---------------------------------------------------------------------------
// Prototype.

GPParticleRendererTape::GPParticleRendererTape()
    : Alpha(new GPCurveLinearScalar(1.0f)), Size(new GPCurveLinearScalar(1.0f)),
      DecayAlpha(new GPCurveLinearScalar(1.0f)), DecaySize(new GPCurveLinearScalar(1.0f))
{
}

GPParticleRendererTape::~GPParticleRendererTape()
{
    delete Alpha;
    delete Size;
    delete DecayAlpha;
    delete DecaySize;
}

std::unique_ptr<GParticleRenderer> GPParticleRendererTape::CreateInstance(GEffect* effect) const
{
    return std::make_unique<GParticleRendererTape>(effect, this);
}

void GPParticleRendererTape::LoadResources()
{
    // Wrapped, because the texture coordinate along the tape grows with its length and passes 1.
    Sheet.Load(Particle, true);
}

void GPParticleRendererTape::ReleaseResources()
{
    Sheet.Release();
}

// ---------------------------------------------------------------------------
// Laying points.

GParticleRendererTape::Tape* GParticleRendererTape::FindTape(int32 index)
{
    // Worked out in 64 bits so that the subtraction cannot overflow. With TapeBase 40, index 42 is
    // slot 2; an index before the base or past the last tape gives null.
    const int64 slot = int64(index) - TapeBase;
    return slot >= 0 && slot < int64(Tapes.size()) ? &Tapes[size_t(slot)] : nullptr;
}

const GParticleRendererTape::Tape* GParticleRendererTape::GetTape(int32 index) const
{
    const int64 slot = int64(index) - TapeBase;
    return slot >= 0 && slot < int64(Tapes.size()) ? &Tapes[size_t(slot)] : nullptr;
}

// Takes colour and size at normalised age tn. The particle's own Alpha is left out here, as
// FillTapes multiplies it in at draw time. MoveHead uses only the colour and size of the result.
GParticleTapePoint GParticleRendererTape::NewPoint(const GParticle& q, float tn) const
{
    const GPParticleRendererTape& pr = *Prototype;
    GColor colour = pr.Color;
    colour.a *= TapeCurve(pr.Alpha, tn);
    return GParticleTapePoint{q.Position, q.Direction, colour, TapeCurve(pr.Size, tn), pr.DecayTime, 0.0f, 0.0f};
}

void GParticleRendererTape::Update(GParticleEffect& pe)
{
    UpdateTapes(pe, pe.Scene != nullptr ? pe.Scene->GetEffectFrameSeconds() : 0.0f);
}

// A particle goes through three stages here: alive, it gets a tape and pulls its head; dead, it
// stays in the queue while the tape decays; with fewer than two points left, it is released.
void GParticleRendererTape::UpdateTapes(GParticleEffect& pe, float dt)
{
    GDEQueue<GParticle>& particles = pe.Particles;
    // Tapes of particles that left the queue are never used again.
    while (!Tapes.empty() && (particles.IsEmpty() || TapeBase < particles.GetBottom()))
    {
        Tapes.pop_front();
        ++TapeBase;
    }
    // With no tapes left the base can jump to the queue's bottom, so slots start at the oldest
    // particle still there.
    if (Tapes.empty() && !particles.IsEmpty())
        TapeBase = particles.GetBottom();
    for (int32 i = particles.GetBottom(); i <= particles.GetTop(); ++i)
    {
        GParticle& q = particles[i];
        Tape* tape = FindTape(i);
        if (q.State != GParticle::kReleased && tape != nullptr)
        {
            for (int32 p = tape->GetBottom(); p <= tape->GetTop(); ++p)
            {
                GParticleTapePoint& point = (*tape)[p];
                point.Age += dt;
                pe.Bounds.Extend(point.Position);
                // Points go only from the old end, and the next one is then the bottom for the
                // next turn of the loop, so several can go in one step. The last point stays.
                if (p == tape->GetBottom() && point.Age > point.DecayTime && tape->GetCount() >= 2)
                    tape->RemoveBottom();
            }
            if (q.State == GParticle::kDead && tape->GetCount() < 2)
            {
                q.State = GParticle::kReleased;
                continue;
            }
        }
        else if (q.State != GParticle::kAlive)
        {
            // A particle that died before it had a tape has nothing to decay and is released at
            // once.
            q.State = GParticle::kReleased;
            continue;
        }
        else
        {
            // Particles passed over without a tape still need an empty entry, or later slots would
            // be off. With TapeBase 10, one tape and i = 13, three are added and slot 3 is this
            // particle's.
            while (int64(TapeBase) + int64(Tapes.size()) <= int64(i))
                Tapes.emplace_back();
            tape = FindTape(i);
            // A tape begins with two equal points: one stays as the tail, the other becomes the
            // head that MoveHead moves.
            const GParticleTapePoint born = NewPoint(q, 0.0f);
            (*tape)[tape->AddTop()] = born;
            (*tape)[tape->AddTop()] = born;
        }
        // MoveHead reads the point below the head, so it needs at least two.
        if (q.State == GParticle::kAlive && tape->GetCount() >= 2)
            MoveHead(*tape, q);
    }
}

void GParticleRendererTape::MoveHead(Tape& tape, const GParticle& q)
{
    const GPParticleRendererTape& pr = *Prototype;
    const float tn = q.LifeTime > 0.0f ? q.Age / q.LifeTime : 1.0f;
    const GParticleTapePoint lit = NewPoint(q, tn);
    // A copy, not a reference: adding points below may move the ring.
    const GParticleTapePoint from = tape[tape.GetTop() - 1];
    const GVector3 path = q.Position - from.Position;
    const float d = path.Length();
    const float step = pr.Tesselation > kTapeMinTesselation ? pr.Tesselation : kTapeMinTesselation;
    if (d > 0.001f && d > step)
    {
        int32 laid = 0;
        // With a spacing of 1 and a path of 2.5, points are laid at 1 and 2 and the head ends at
        // 2.5. Each t is a multiple of the spacing, so rounding errors do not add up. If the cap
        // is reached, one long segment covers the rest.
        for (float t = step; t < d && laid < kTapeMaxPointsPerStep; t = step * float(++laid + 1))
        {
            const float k = t / d;
            GParticleTapePoint& head = tape[tape.GetTop()];
            const GParticleTapePoint& below = tape[tape.GetTop() - 1];
            head.Position = from.Position + path * k;
            head.Direction = TapeDirection(below.Position, head.Position);
            head.DecayTime = pr.DecayTime;
            // Ages run evenly from the last fixed point's age down to 0 at the particle, as if the
            // points had been laid on the way. With an age of 0.4 and a path of 2.5, the point at
            // 1 gets 0.24.
            head.Age = from.Age * (1.0f - k);
            head.Color = lit.Color;
            head.Size = lit.Size;
            head.Distance = from.Distance + t;
            // The head stays here as a fixed point; its copy is the new head
            // (adding may move the ring, so copy first).
            const GParticleTapePoint fixed = head;
            tape[tape.AddTop()] = fixed;
        }
    }
    // Looked up again, since laying points made a new top. The head is renewed at every step, so
    // it does not expire while the particle lives.
    GParticleTapePoint& head = tape[tape.GetTop()];
    head.Position = q.Position;
    head.Direction = TapeDirection(tape[tape.GetTop() - 1].Position, q.Position);
    head.DecayTime = pr.DecayTime;
    head.Age = 0.0f;
    head.Color = lit.Color;
    head.Size = lit.Size;
    // Measured from the old fixed point, which matches the laid points because they all lie on the
    // same straight path.
    head.Distance = from.Distance + d;
}

// ---------------------------------------------------------------------------
// Drawing.

int32 GParticleRendererTape::FillTapes(const GParticleEffect& pe, GArray<GVertexVolumetricParticle>& out) const
{
    const GPParticleRendererTape& pr = *Prototype;
    const GParticleSheet& sheet = pr.Sheet;
    const int32 variations = sheet.Variations > 0 ? sheet.Variations : 1;
    const int32 columns = sheet.Columns > 0 ? sheet.Columns : 1;
    const float cw = sheet.SW / float(columns);
    // A zero scale would put the texture at infinity.
    const float repeat = pr.TextureScale > 0.0f ? 1.0f / pr.TextureScale : 1.0f;
    const GDEQueue<GParticle>& particles = pe.Particles;
    // Counted first so that the list grows at most once. The test here must match the one in the
    // filling loop: a tape of 3 points has 2 segments and gives 24 vertices.
    int32 total = 0;
    for (int32 i = particles.GetBottom(); i <= particles.GetTop(); ++i)
        if (const Tape* tape = GetTape(i); tape != nullptr && tape->GetCount() >= 2)
            total += (tape->GetCount() - 1) * 12;
    if (out.GetCount() < total)
        out.Resize(total);
    GVertexVolumetricParticle* w = out.GetData();
    for (int32 i = particles.GetBottom(); i <= particles.GetTop(); ++i)
    {
        const Tape* tape = GetTape(i);
        // The particle's state is not asked: a dead particle's tape is drawn for as long as it has
        // two points.
        if (tape == nullptr || tape->GetCount() < 2)
            continue;
        const GParticle& q = particles[i];
        const int32 f = (q.Random >= 0 ? q.Random : -q.Random) % variations;
        // Only the frame's column counts, as the other texture direction runs along the tape.
        const float uL = sheet.SU + float(f % columns) * cw;
        const float uC = uL + cw * 0.5f;
        const float uR = uL + cw;
        for (int32 j = tape->GetBottom(); j < tape->GetTop(); ++j)
        {
            const GParticleTapePoint& a = (*tape)[j];
            const GParticleTapePoint& b = (*tape)[j + 1];
            const float ageA = a.DecayTime > 0.0f ? a.Age / a.DecayTime : 1.0f;
            const float ageB = b.DecayTime > 0.0f ? b.Age / b.DecayTime : 1.0f;
            const float wA = a.Size * TapeCurve(pr.DecaySize, ageA);
            const float wB = b.Size * TapeCurve(pr.DecaySize, ageB);
            // Both ends of the tape are transparent so that it fades in and out. A tape of three
            // points shows only around its middle one, and one of two points is wholly
            // transparent.
            const float alphaA = j == tape->GetBottom() ? 0.0f : TapeCurve(pr.DecayAlpha, ageA) * a.Color.a;
            const float alphaB = j + 1 == tape->GetTop() ? 0.0f : TapeCurve(pr.DecayAlpha, ageB) * b.Color.a;
            const uint32 cA = GColor(a.Color.r, a.Color.g, a.Color.b, alphaA * q.Alpha).ToARGB();
            const uint32 cB = GColor(b.Color.r, b.Color.g, b.Color.b, alphaB * q.Alpha).ToARGB();
            // Distance is kept in each point, so the texture stays fixed to the path while the old
            // end is cut off. A TextureScale of 2 gives v 2 at distance 4.
            const float vA = a.Distance * repeat;
            const float vB = b.Distance * repeat;
            // Three vertices across each point: left edge, centre and right edge. Corner y is -0.5
            // at the older point and 0.5 at the newer one.
            const GVertexVolumetricParticle A[3] = {
                {a.Position, cA, uL, vA, -0.5f, -0.5f, 0.0f, {wA, wA * 0.5f}, a.Direction},
                {a.Position, cA, uC, vA, 0.0f, -0.5f, 0.0f, {wA, wA * 0.5f}, a.Direction},
                {a.Position, cA, uR, vA, 0.5f, -0.5f, 0.0f, {wA, wA * 0.5f}, a.Direction},
            };
            const GVertexVolumetricParticle B[3] = {
                {b.Position, cB, uL, vB, -0.5f, 0.5f, 0.0f, {wB, wB * 0.5f}, b.Direction},
                {b.Position, cB, uC, vB, 0.0f, 0.5f, 0.0f, {wB, wB * 0.5f}, b.Direction},
                {b.Position, cB, uR, vB, 0.5f, 0.5f, 0.0f, {wB, wB * 0.5f}, b.Direction},
            };
            // Left, then right of the centre line: (B left, A centre, A left),
            // (B left, B centre, A centre), (B right, A centre, A right),
            // (B right, B centre, A centre).
            const GVertexVolumetricParticle* order[12] = {&B[0], &A[1], &A[0], &B[0], &B[1], &A[1],
                                                          &B[2], &A[1], &A[2], &B[2], &B[1], &A[1]};
            for (const GVertexVolumetricParticle* v : order)
                *w++ = *v;
        }
    }
    return total;
}

void GParticleRendererTape::Render(GIViewport* viewport, GParticleEffect& pe)
{
    GIParticleDrawSite* site = pe.Scene != nullptr ? pe.Scene->GetParticleDrawSite() : nullptr;
    if (site == nullptr)
        return;
    GArray<GVertexVolumetricParticle>& vertices = GetParticleVertexArray();
    const int32 count = FillTapes(pe, vertices);
    if (count == 0)
        return;
    // No axes are set, since each vertex brings the direction of its own point.
    GParticleDraw draw;
    draw.Shape = kParticleShapeTape;
    draw.RenderMode = Prototype->RenderMode;
    draw.Texture = Prototype->Sheet.Texture;
    site->DrawParticles(viewport, draw, vertices.GetData(), uint32(count));
}

// ---------------------------------------------------------------------------
// Class record.

G_RTTI_DESCRIBE(GPParticleRendererTape)
{
    rtti.Base<GPParticleRenderer>();
    G_RTTI_MEMBER(Particle);
    G_RTTI_MEMBER(RenderMode);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Alpha);
    G_RTTI_MEMBER(Size);
    // FillTapes and MoveHead guard against a scale of zero and too small a spacing themselves, so
    // they do not depend on these ranges.
    G_RTTI_MEMBER(Tesselation, GRTTIKind::FloatM).Range(0.01, 10, 0.01);
    G_RTTI_MEMBER(TextureScale).Range(0.1, 10, 0.1);
    G_RTTI_MEMBER(DecayTime).Range(0.1, 10, 0.1);
    G_RTTI_MEMBER(DecayAlpha);
    G_RTTI_MEMBER(DecaySize);
}
