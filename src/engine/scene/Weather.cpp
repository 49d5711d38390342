// The weather the world hands the scene: the wind with its gusts, snow and
// rain particles that fill boxes around what the camera sees, sandstorm
// puffs living in the visible terrain parcels, lightning, thunder and the
// three rain loops, and the drawing of the particles.
//
// All of it is presentation: random numbers come from the run time's
// generator (GRand), never from the world's, and nothing here feeds back
// into the game.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/dstruct/RTTI.h"
#include "engine/include/IEngine.h"
#include "engine/render/ShaderRecords.h"
#include "platform/Device.h"
#include "engine/render/BufferTable.h"
#include "engine/include/EngineInit.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "platform/Rand.h"

namespace
{
// Keeps weather particles alive around the camera and turns them into textured quads.
// UpdateWeather drives each frame: for snow, then rain, it computes a box from the view, moves the
// particles, drops those that left the box or reached the ground, and spawns new ones only in the
// part of the box the survivors do not cover. Sand puffs live instead in one heap per terrain
// parcel, in parcel-local coordinates, and change heap as they drift. Frame stamps stop a second
// viewport from advancing particles twice in the same frame. RenderWeather later reads these
// heaps, writes six vertices per particle into the shared dynamic vertex buffer, and leaves the
// sand to RenderSandstorm.
constexpr const char* kWeatherSource = "3d/Weather";
using GMath::kPi;
// View-space distance to which the snow box reaches; rain uses the shorter one below.
constexpr float kSnowDepth = 80.0f;
constexpr float kRainDepth = 40.0f;
// Longest step simulated, in seconds: after a frame of 0.5 s the particles move for only 0.1 s.
constexpr float kMaxStep = 0.1f;
// Below this step snow and rain stand still and dt is not divided by.
constexpr float kTinyStep = 1e-6f;
// Weather strengths come from map data: however strong, one slab spawns
// at most this many particles and a parcel holds at most this many puffs,
// so a damaged preset cannot make the scene allocate without bound.
constexpr int64 kMaxSpawnPerSlab = 1 << 18;
constexpr int32 kMaxPuffsPerParcel = 4096;
constexpr float kSandRise = 3.0f;
constexpr float kSandGravity = 0.981f;
// Alpha sits in the top byte: 0x30 is 48 of 255, so rain is faint white whatever the scene's
// light.
constexpr uint32 kRainColour = 0x30FFFFFFu;

constexpr const char* kRainSoundNames[3] = {"sounds/weather/rain1.wav", "sounds/weather/rain2.wav",
                                            "sounds/weather/rain3.wav"};
constexpr const char* kThunderSoundNames[6] = {"sounds/weather/thunder1.wav", "sounds/weather/thunder2.wav",
                                               "sounds/weather/thunder3.wav", "sounds/weather/thunder4.wav",
                                               "sounds/weather/thunder5.wav", "sounds/weather/thunder6.wav"};

// 0 <= r() < 1 from the run time's generator.
float Random()
{
    return float(GRand()) / 32768.0f;
}

bool Contains(const GBox3& box, const GVector3& p)
{
    // Lower faces belong to the box and upper ones do not. A NaN coordinate fails the test, so the
    // update loops remove such a particle.
    return p.x >= box.x0 && p.x < box.x1 && p.y >= box.y0 && p.y < box.y1 && p.z >= box.z0 && p.z < box.z1;
}

float Flush(float value)
{
    // Decay by repeated multiplication would otherwise end in subnormal numbers, which many
    // processors handle slowly.
    return std::fpclassify(value) == FP_SUBNORMAL ? 0.0f : value;
}

// Whole parcels a coordinate lies past, towards zero, for a puff's local
// coordinate; coordinates that are no sane number count as none.
int32 ParcelSteps(float local)
{
    // Written as a negated comparison so that NaN also returns 0; the limit keeps the cast below
    // within int32.
    if (!(std::fabs(local) < 1.0e9f))
        return 0;
    // Both the cast and the division cut towards zero, so a puff less than one parcel below zero
    // counts 0 steps and stays in its parcel with a negative local coordinate.
    return int32(local) / kParcelCells;
}

int32 Wrap(int64 value, int32 count)
{
    // The remainder takes the sign of value: with count 8, -1 gives -1 and becomes 7, while 8
    // gives 0. The count must not be zero.
    const int64 r = value % count;
    return int32(r < 0 ? r + count : r);
}

uint8 Channel(float value)
{
    // The fraction is cut, so 0.5 gives 127. The range is tested before the cast, and NaN fails
    // both tests and gives 0.
    const float v = value * 255.0f;
    return v >= 255.0f ? 255 : v > 0.0f ? uint8(v) : 0;
}

// Ambient plus sun, each channel clamped, as packed RGB (no alpha).
uint32 LitParticleColour(const GColor& ambient, const GColor& sun)
{
    // Ambient and sun are summed before clamping, so 0.7 + 0.6 gives 255. Callers put their own
    // alpha into the free top byte.
    return (uint32(Channel(ambient.r + sun.r)) << 16) | (uint32(Channel(ambient.g + sun.g)) << 8) |
           uint32(Channel(ambient.b + sun.b));
}

// The six corners of a particle quad: u, v, corner x, corner y factors.
struct QuadCorner
{
    float U, V, X, Y;
};
// Two triangles sharing the diagonal from (-1, 1) to (1, -1). The factors here are ±1, so cx and
// cy act as half extents; the sand corners below are ±0.5 and have V the other way up.
constexpr QuadCorner kParticleQuad[6] = {{0, 1, -1, 1}, {1, 0, 1, -1}, {0, 0, -1, -1},
                                         {0, 1, -1, 1}, {1, 1, 1, 1},  {1, 0, 1, -1}};
constexpr QuadCorner kSandQuad[6] = {{0, 0, -0.5f, 0.5f}, {1, 1, 0.5f, -0.5f}, {0, 1, -0.5f, -0.5f},
                                     {0, 0, -0.5f, 0.5f}, {1, 0, 0.5f, 0.5f},  {1, 1, 0.5f, -0.5f}};
} // namespace

// Splits the volume outside the covered box into slabs that do not overlap: above, then +x, -x, +z
// and -z. No slab is made below, as particles fall into that space. Covered must lie inside the
// volume, or the remainder would grow past it; the update loops ensure this by extending it only
// with points that passed Contains. If covered.y1 is not above volume.y0, the first slab takes the
// whole volume and the others have no height.
int CutWeatherSlabs(const GBox3& volume, const GBox3& covered, GBox3 out[5])
{
    GBox3 b = volume;
    const GBox3& c = covered;
    out[0] = b;
    out[0].y0 = std::max(b.y0, c.y1);
    // Each cut leaves b as the part still to be split. On x, a volume of 0 to 10 with 2 to 7
    // covered gives slabs 7 to 10 and 0 to 2, and b goes on as 2 to 7.
    b.y1 = out[0].y0;
    out[1] = b;
    out[1].x0 = std::max(b.x0, c.x1);
    b.x1 = out[1].x0;
    out[2] = b;
    out[2].x1 = std::min(b.x1, c.x0);
    b.x0 = out[2].x1;
    out[3] = b;
    out[3].z0 = std::max(b.z0, c.z1);
    b.z1 = out[3].z0;
    out[4] = b;
    out[4].z1 = std::min(b.z1, c.z0);
    return 5;
}

// Particles wanted are volume x strength / spacing cubed: a volume of 1000 at strength 4 and
// spacing 2 gives 500. The fraction is dropped, so a very thin slab may get none.
int64 WeatherSpawnCount(const GBox3& slab, float strength, float spacing)
{
    if (slab.IsEmpty() || !(strength > 0.0f))
        return 0;
    const double cell = double(spacing) * double(spacing) * double(spacing);
    const double wanted = std::trunc(double(slab.GetVolume()) * double(strength) / cell);
    // Compared as double before the cast, so a huge, infinite or NaN count takes the cap instead
    // of overflowing.
    return wanted < double(kMaxSpawnPerSlab) ? int64(wanted) : kMaxSpawnPerSlab;
}

// ---------------------------------------------------------------------------
// Wind.

void GScene::SetWind(const float* direction, float speed, float gust)
{
    // The two values are x and z and are used as given; a direction longer than one makes the wind
    // faster.
    WindDirection[0] = direction[0];
    WindDirection[1] = direction[1];
    // Kilometres per hour into world units per second.
    WindSpeed = speed * GetUnits().KilometresPerHour.ToMemory;
    WindGust = gust;
}

// The steady wind without gusts, the same everywhere; snow and rain use it, sand uses GetWindAt.
GVector3* GScene::GetWind(GVector3* out)
{
    *out = GVector3(WindDirection[0] * WindSpeed, 0.0f, WindDirection[1] * WindSpeed);
    return out;
}

// Adds gusts to the steady wind from sines of one phase that advances with time and along the wind
// direction, so it needs no stored state. With gust 0 the result equals GetWind.
GVector3* GScene::GetWindAt(GVector3* out, const GVector3* point)
{
    const float dx = WindDirection[0];
    const float dz = WindDirection[1];
    const float s = WindSpeed;
    const float g = WindGust;
    // Microseconds to seconds, scaled as double because a float cannot hold a long running time
    // exactly.
    const float t = float(double(SceneTime) * 1e-6);
    const float phase = 0.10471976f * (s * t + dx * point->x + dz * point->z);
    const float wave = GMath::Sin(phase) * GMath::Sin(0.71f * phase);
    // The factor stays within 1 - g and 1 + g. Cubing the wave flattens small values, so the
    // strength mostly stays near 1 with short peaks.
    const float m = 1.0f - g * GMath::Sin(0.37f * phase) * wave * wave * wave;
    *out = GVector3(s * (dx + 0.5f * g * GMath::Sin(0.97f * phase)) * m, s * g * 0.25f * GMath::Cos(0.78f * phase) * m,
                    s * (dz + 0.5f * g * GMath::Sin(0.96f * phase)) * m);
    return out;
}

// ---------------------------------------------------------------------------
// Sounds.

void GScene::AttachSoundSystem(GISoundSys* sound)
{
    // Must run before Sound is replaced, since the old handles have to be released through the
    // system that made them. Passing null just detaches.
    ReleaseWeatherSounds();
    Sound = sound;
    if (Sound == nullptr)
        return;
    for (int i = 0; i < 3; ++i)
        RainSounds[i] = Sound->LoadSoundPrototype(kRainSoundNames[i]);
    for (int i = 0; i < 6; ++i)
        ThunderSounds[i] = Sound->LoadSoundPrototype(kThunderSoundNames[i]);
}

void GScene::ReleaseWeatherSounds()
{
    if (Sound == nullptr)
        return;
    // The loops go before the prototypes they were created from.
    for (GSoundHandle& loop : WeatherState.RainLoops)
        if (loop.Value != 0)
        {
            Sound->StopSound(loop);
            Sound->ReleaseSound(loop);
            // A zero handle means no sound: it makes a repeated release harmless and lets
            // UpdateRainSounds create the loop again.
            loop = GSoundHandle();
        }
    for (GSoundPrototypeHandle& prototype : RainSounds)
        if (prototype.Value != 0)
        {
            Sound->ReleaseSoundPrototype(prototype);
            prototype = GSoundPrototypeHandle();
        }
    for (GSoundPrototypeHandle& prototype : ThunderSounds)
        if (prototype.Value != 0)
        {
            Sound->ReleaseSoundPrototype(prototype);
            prototype = GSoundPrototypeHandle();
        }
}

// ---------------------------------------------------------------------------
// The per-frame update.

GWeatherParcel* GScene::GetWeatherParcel(int32 column, int32 row)
{
    if (column < 0 || row < 0 || column >= WeatherFieldX || row >= WeatherFieldZ)
        return nullptr;
    // Stored column by column: with 8 rows, column 2 and row 3 is entry 19.
    return &WeatherField[size_t(column) * size_t(WeatherFieldZ) + size_t(row)];
}

void GScene::ResizeWeatherField()
{
    const int32 x = SceneTerrain != nullptr ? SceneTerrain->GetParcelsX() : 0;
    const int32 z = SceneTerrain != nullptr ? SceneTerrain->GetParcelsZ() : 0;
    // An unchanged size keeps the puffs; any change drops them all with the old array. Without
    // terrain both sizes become 0 and the field is freed.
    if (x == WeatherFieldX && z == WeatherFieldZ)
        return;
    WeatherField.reset(x * z > 0 ? new GWeatherParcel[size_t(x) * size_t(z)] : nullptr);
    WeatherFieldX = x;
    WeatherFieldZ = z;
}

// Boxes the camera position and the four corners of the view at the given depth, in world space,
// then lifts the floor to the lowest ground below and clips the sides to the map. UpdateWeather
// does not need the result, because Contains accepts no point of an inverted box.
bool GScene::ClampWeatherVolume(GViewport* viewport, float depth, GBox3& box)
{
    const GMatrix4& projection = viewport->GetProjectionMatrix();
    const GMatrix3& inverse = viewport->GetViewInverse();
    box.Reset();
    box.Extend(inverse.GetTranslation());
    // Half width and half height of the view at that depth: with a projection scale of 1, a depth
    // of 80 gives 80.
    const float a = depth / projection.m[0][0];
    const float b = depth / projection.m[1][1];
    for (int corner = 0; corner < 4; ++corner)
        box.Extend(inverse.TransformPoint(GVector3((corner & 1) != 0 ? a : -a, (corner & 2) != 0 ? b : -b, depth)));

    const GTerrain& terrain = *SceneTerrain;
    const int32 parcelsX = terrain.GetParcelsX();
    const int32 parcelsZ = terrain.GetParcelsZ();
    auto range = [](float low, float high, int32 parcels, int32& first, int32& end)
    {
        const float cell = float(kParcelCells);
        // Parcels first to end - 1 are those touched: a span from 1.5 to 3.2 parcels gives 1 and
        // 4. Limiting to the parcel count comes before the cast, so far coordinates cannot
        // overflow it.
        first = low < 0.0f ? 0 : int32(std::min(std::floor(low / cell), float(parcels)));
        end = int32(std::clamp(std::ceil(high / cell), 0.0f, float(parcels)));
    };
    int32 x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    range(box.x0, box.x1, parcelsX, x0, x1);
    range(box.z0, box.z1, parcelsZ, z0, z1);
    // If no parcel lies under the box this stays FLT_MAX and lifts the floor above the top, which
    // leaves the box empty.
    float level = FLT_MAX;
    for (int32 px = x0; px < x1; ++px)
        for (int32 pz = z0; pz < z1; ++pz)
            level = std::min(level, terrain.GetParcel(px, pz).MinHeight);
    if (box.y0 < level)
        box.y0 = level;
    box.x0 = std::max(box.x0, 0.0f);
    box.z0 = std::max(box.z0, 0.0f);
    box.x1 = std::min(box.x1, float(kParcelCells * parcelsX));
    box.z1 = std::min(box.z1, float(kParcelCells * parcelsZ));
    return !box.IsEmpty();
}

void GScene::UpdateWeather(GIViewport* baseViewport, uint32 stamp)
{
    if (SceneTerrain == nullptr)
        return;
    GViewport* viewport = static_cast<GViewport*>(baseViewport);
    const int32 serial = int32(viewport->GetSerial());
    // Only the same viewport with a stamp that is not newer counts as a repeat. Another viewport
    // in the same frame goes on and gets its own bounds, but fresh is then false and snow and rain
    // are not moved again.
    if (stamp <= WeatherStamp && serial == WeatherViewport)
    {
        G_LOG_LOCATION(kWeatherSource, "GScene::UpdateWeather");
        GLogger::Warning("Duplicate call?");
        return;
    }
    float dt = float(double(ElapsedSceneTime) * 1e-6);
    float inverseDt = 0.0f;
    if (dt > kMaxStep)
    {
        dt = kMaxStep;
        // Inverse of the shortened step, so that dt times inverseDt stays 1. For a tiny step it
        // remains 0, which switches off the wind's pull on the sand.
        inverseDt = 1.0f / kMaxStep;
    }
    else if (dt > kTinyStep)
        inverseDt = 1.0f / dt;
    // Has to be taken before WeatherStamp is overwritten below.
    const bool fresh = stamp > WeatherStamp;

    ClampWeatherVolume(viewport, kSnowDepth, SnowBounds);
    SnowCovered.Reset();
    if (fresh)
    {
        // The update must come before the spawn: it fills SnowCovered with the survivors, and the
        // spawn leaves that box out. Rain follows the same order.
        UpdateSnowflakes(SnowBounds, dt);
        SpawnParticles(SnowBounds, SnowCovered, true);
    }
    ClampWeatherVolume(viewport, kRainDepth, RainBounds);
    RainCovered.Reset();
    if (fresh)
    {
        UpdateRaindrops(RainBounds, dt);
        SpawnParticles(RainBounds, RainCovered, false);
    }
    WeatherStamp = stamp;
    WeatherViewport = serial;

    UpdateSandstorm(stamp, dt, inverseDt);
    UpdateThunder(dt);
    UpdateRainSounds();
}

void GScene::UpdateSnowflakes(const GBox3& volume, float dt)
{
    GVector3 wind;
    GetWind(&wind);
    const bool moving = dt >= kTinyStep;
    // The search goes on from index i, so removing entry i inside the loop is fine.
    for (int i = Snowflakes.FindNextUsed(-1); i >= 0; i = Snowflakes.FindNextUsed(i))
    {
        GSnowflake& flake = Snowflakes[i];
        if (moving)
            flake.Position = flake.Position + (flake.Velocity + wind * 0.5f) * dt;
        const GVector3& p = flake.Position;
        // Contains comes first: the volume is clipped to the map, so the terrain height is asked
        // only for points on it.
        if (!Contains(volume, p) || p.y < SceneTerrain->GetHeight(p.x, p.z))
        {
            Snowflakes.Remove(i);
            continue;
        }
        if (moving)
        {
            flake.Angle += flake.AngleSpeed * dt;
            for (int k = 0; k < 3; ++k)
                flake.SwayPhase[k] += flake.SwayRate[k] * dt;
            // Sway moves only the drawn quad, not Position, so it affects neither the ground test
            // nor the covered box. The y part runs from -2 to 0 and never lifts a flake.
            flake.SwayOffset = GVector3(GMath::Sin(flake.SwayPhase[0]), GMath::Sin(flake.SwayPhase[1]) - 1.0f,
                                        GMath::Sin(flake.SwayPhase[2]));
        }
        SnowCovered.Extend(p);
    }
}

void GScene::UpdateRaindrops(const GBox3& volume, float dt)
{
    GVector3 wind;
    GetWind(&wind);
    for (int i = Raindrops.FindNextUsed(-1); i >= 0; i = Raindrops.FindNextUsed(i))
    {
        GRaindrop& drop = Raindrops[i];
        if (dt >= kTinyStep)
        {
            // Each drop takes the wind with its own deviation: a jitter of 0.1 in a wind of 5
            // gives 5.6, and 0.1 in still air. FallSpeed is at most -14.7 when spawned, so the
            // vector never has zero length.
            const GVector3 velocity((drop.JitterX + 1.0f) * wind.x + drop.JitterX, drop.FallSpeed,
                                    (drop.JitterZ + 1.0f) * wind.z + drop.JitterZ);
            drop.Position = drop.Position + velocity * dt;
            drop.Direction = velocity.GetNormalized();
        }
        const GVector3& p = drop.Position;
        if (!Contains(volume, p) || p.y < SceneTerrain->GetHeight(p.x, p.z))
        {
            Raindrops.Remove(i);
            continue;
        }
        RainCovered.Extend(p);
    }
}

void GScene::SpawnParticles(const GBox3& volume, const GBox3& covered, bool snow)
{
    const float strength = snow ? WeatherParams[4] : WeatherParams[3];
    if (!(strength > 0.0f))
        return;
    // Strength is thus the number of particles per cube with sides of 16 divided by the world
    // scale.
    const float spacing = 16.0f / GetWorldScale();
    GVector3 wind;
    GetWind(&wind);
    GBox3 slabs[5];
    const int slabCount = CutWeatherSlabs(volume, covered, slabs);
    for (int s = 0; s < slabCount; ++s)
    {
        const GBox3& a = slabs[s];
        const int64 n = WeatherSpawnCount(a, strength, spacing);
        for (int64 k = 0; k < n; ++k)
        {
            // Points under the terrain are not filtered here; the next update removes them.
            const GVector3 p(a.x0 + Random() * (a.x1 - a.x0), a.y0 + Random() * (a.y1 - a.y0),
                             a.z0 + Random() * (a.z1 - a.z0));
            if (snow)
            {
                GSnowflake& flake = Snowflakes[Snowflakes.Add()];
                flake.Position = p;
                const float vx = 0.2f * Random() - 0.1f;
                // Heavier snow falls faster: strength 100 gives about -1.1 to -0.99.
                const float vy = (1.0f + WeatherParams[4] * 0.001f) * (0.1f * Random() - 1.0f);
                const float vz = 0.2f * Random() - 0.1f;
                flake.Velocity = GVector3(vx, vy, vz);
                for (float& rate : flake.SwayRate)
                    rate = 0.5f * Random() + 0.5f;
                flake.Angle = kPi * Random();
                flake.AngleSpeed = 0.2f * Random() - 0.1f;
            }
            else
            {
                GRaindrop& drop = Raindrops[Raindrops.Add()];
                drop.Position = p;
                drop.JitterX = 0.2f * Random() - 0.1f;
                // Strength 100 gives -6 x 4.5 = -27, times 0.7 to 1.3, so about -18.9 to -35.1.
                drop.FallSpeed = -6.0f * (3.5f + WeatherParams[3] * 0.01f) * (0.7f + 0.6f * Random());
                drop.JitterZ = 0.2f * Random() - 0.1f;
                // Same formula as in UpdateRaindrops, so a drop drawn before its first move
                // already has its direction.
                drop.Direction = GVector3((drop.JitterX + 1.0f) * wind.x + drop.JitterX, drop.FallSpeed,
                                          (drop.JitterZ + 1.0f) * wind.z + drop.JitterZ)
                                     .GetNormalized();
            }
        }
    }
}

// Ages, moves and refills the puffs of visible parcels, at most once per parcel and stamp. Puffs
// that leave a parcel are handed to the heap of the one they enter.
void GScene::UpdateSandstorm(uint32 stamp, float dt, float inverseDt)
{
    ResizeWeatherField();
    // Share of the speed relative to the wind that is lost in this step, as a negative number: a
    // dt of 0.1 gives 0.794 - 1 = -0.206. Using a power makes the result independent of the frame
    // rate.
    const float k = GMath::Pow(0.1f, dt) - 1.0f;
    const float size = WeatherParams[1];
    const float wanted = WeatherParams[0];
    const int32 columns = WeatherFieldX;
    const int32 rows = WeatherFieldZ;
    for (int32 column = 0; column < columns; ++column)
        for (int32 row = 0; row < rows; ++row)
        {
            GWeatherParcel& parcel = *GetWeatherParcel(column, row);
            // Tested before visibility, so a parcel filled for one viewport is not cleared by
            // another that does not see it. Hidden parcels get no stamp and can still be filled
            // for a later viewport.
            if (parcel.Stamp >= stamp)
                continue;
            const float originX = float(kParcelCells * column);
            const float originZ = float(kParcelCells * row);
            if (!SceneTerrain->IsParcelVisibleAt(originX, originZ))
            {
                parcel.Puffs.Clear();
                continue;
            }
            parcel.Stamp = stamp;
            GHeap<GSandstorm>& puffs = parcel.Puffs;
            for (int i = puffs.FindNextUsed(-1); i >= 0; i = puffs.FindNextUsed(i))
            {
                GSandstorm& puff = puffs[i];
                // A puff handed to a parcel visited later in this pass already bears the stamp and
                // is not moved twice.
                if (puff.Stamp >= stamp)
                    continue;
                puff.Stamp = stamp;
                puff.Age += dt;
                if (puff.Age >= puff.Lifetime)
                {
                    puffs.Remove(i);
                    continue;
                }
                GVector3 wind;
                // Only x and z become world coordinates; y is the height above the ground, which
                // GetWindAt does not read.
                const GVector3 at(originX + puff.Position.x, puff.Position.y, originZ + puff.Position.z);
                GetWindAt(&wind, &at);
                // Towards the wind by 90 % a second, and falling.
                puff.Velocity = puff.Velocity +
                                ((puff.Velocity - wind) * (k * inverseDt) - GVector3(0.0f, kSandGravity, 0.0f)) * dt;
                puff.Position = puff.Position + puff.Velocity * dt;
                puff.Angle += puff.AngleSpeed * dt;
                const int32 dx = ParcelSteps(puff.Position.x);
                const int32 dz = ParcelSteps(puff.Position.z);
                puff.Position.x -= float(kParcelCells * dx);
                // Origin shifts with Position to stay relative to the same parcel; RenderSandstorm
                // uses it to look up the ground the puff rose from.
                puff.Origin.x -= float(kParcelCells * dx);
                puff.Position.z -= float(kParcelCells * dz);
                puff.Origin.z -= float(kParcelCells * dz);
                if (dx == 0 && dz == 0)
                    continue;
                // Across the map edge the puff comes in on the other side.
                GWeatherParcel& target = *GetWeatherParcel(Wrap(int64(column) + dx, columns), Wrap(int64(row) + dz, rows));
                // Copied first, because puff refers to the slot that is about to be removed. If
                // the target is full the puff is simply lost.
                const GSandstorm moved = puff;
                puffs.Remove(i);
                if (target.Puffs.GetUsedCount() < kMaxPuffsPerParcel)
                    target.Puffs[target.Puffs.Add()] = moved;
            }
            // A fractional wish rounds up: 2.5 fills the parcel to 3 puffs. The limit is applied
            // before the cast, and a NaN wish spawns none because the second loop test fails.
            const int32 limit = wanted < float(kMaxPuffsPerParcel) ? int32(std::ceil(wanted)) : kMaxPuffsPerParcel;
            while (puffs.GetUsedCount() < limit && float(puffs.GetUsedCount()) < wanted)
            {
                GSandstorm& puff = puffs[puffs.Add()];
                puff.Stamp = stamp;
                puff.Lifetime = 3.0f * Random() + 3.0f;
                puff.Age = 0.0f;
                const float z = 16.0f * Random();
                const float x = 16.0f * Random();
                puff.Position = puff.Origin = GVector3(x, 0.35f * size, z);
                puff.Velocity = GVector3(0.0f, kSandRise, 0.0f);
                puff.Angle = 2.0f * kPi * Random();
                puff.AngleSpeed = 1.8849558f * Random() - 0.9424778f;
            }
        }
}

void GScene::UpdateThunder(float dt)
{
    GWeatherSoundState& w = WeatherState;
    const float thunder = WeatherParams[2];
    w.ThunderTimer += dt;
    if (w.ThunderTimer > w.ThunderInterval)
    {
        w.ThunderTimer = 0.0f;
        // Stronger thunder shortens the pause: 7.5 to 22.5 s at strength 0, 6 to 18 s at 100. The
        // timer also runs without thunder, only no flash starts.
        w.ThunderInterval = (3.0f * Random() + 1.5f) * (5.0f - thunder * 0.01f);
        if (thunder > 0.001f)
        {
            w.FlashStrength = Random() * thunder * 0.01f;
            w.FlashPeak = Random() * w.FlashStrength;
            // Restarts the flash curve, the product of a value falling from 1 and one rising from
            // 0.
            w.FlashFade = 1.0f;
            w.FlashRise = 0.0f;
            if (Sound != nullptr)
            {
                // Scales the 15-bit random number to 0 to 5: 16384 gives 3.
                const int i = (GRand() * 6) >> 15;
                if (ThunderSounds[i].Value != 0)
                    Sound->PlaySound2D(ThunderSounds[i], 0, 1.0f, false, 0);
            }
        }
    }
    if (dt > kTinyStep)
    {
        // The bases below apply per twentieth of a second. At dt 0.05, f is 1: the rise covers 80
        // % of what is left, the fade keeps 80 % and the ambient flash 30 %.
        const float f = 20.0f * dt;
        float& flash = Shading.AmbientIntensity;
        w.FlashRise = 1.0f - (1.0f - w.FlashRise) * GMath::Pow(0.2f, f);
        w.FlashFade = Flush(w.FlashFade * GMath::Pow(0.8f, f));
        const float x = Flush(w.FlashPeak * w.FlashFade * w.FlashRise);
        flash *= GMath::Pow(0.3f, f);
        // The random factor is above 0 in only about one frame in ten (0.95 gives 0.5), which
        // makes the light flicker. Taking the maximum lets an earlier, brighter flash die away by
        // itself.
        flash = std::max(flash, x * std::max(10.0f * Random() - 9.0f, 0.0f));
    }
}

// Crossfades three loops by rain strength. They peak at 100, 200 and 300, the third staying full
// beyond that, and between two peaks the gains of the neighbours add up to 1.
void GScene::UpdateRainSounds()
{
    if (Sound == nullptr)
        return;
    GSoundHandle* loops = WeatherState.RainLoops;
    auto stop = [this](GSoundHandle& loop)
    {
        if (loop.Value == 0)
            return;
        Sound->StopSound(loop);
        Sound->ReleaseSound(loop);
        loop = GSoundHandle();
    };
    const float rain = WeatherParams[3];
    if (!(rain > 1e-6f))
    {
        for (int i = 0; i < 3; ++i)
            stop(loops[i]);
        return;
    }
    const float v = rain * 0.0025f;
    float gains[3] = {0.0f, 0.0f, 0.0f};
    if (v > 0.0f && v <= 0.25f)
        gains[0] = 4.0f * v;
    else if (v > 0.25f && v < 0.5f)
        gains[0] = 1.0f - 4.0f * (v - 0.25f);
    if (v > 0.25f && v <= 0.5f)
        gains[1] = 4.0f * (v - 0.25f);
    else if (v > 0.5f && v <= 0.75f)
        gains[1] = 1.0f - 4.0f * (v - 0.5f);
    if (v > 0.5f && v <= 0.75f)
        gains[2] = 4.0f * (v - 0.5f);
    else if (v > 0.75f)
        gains[2] = 1.0f;
    // Overall loudness grows with the root of the strength. Rain 150 gives v = 0.375, gains of 0.5
    // and 0.5, and a volume of about 0.31 for each of the first two loops.
    const float root = std::sqrt(v);
    for (int i = 0; i < 3; ++i)
    {
        const float volume = gains[i] * root;
        // An inaudible loop is released rather than kept at zero volume, and is created afresh
        // when needed again.
        if (!(volume > 1e-6f))
        {
            stop(loops[i]);
            continue;
        }
        if (loops[i].Value != 0)
            Sound->SetSoundVolume(loops[i], volume);
        else if (RainSounds[i].Value != 0)
            loops[i] = Sound->CreateSound2D(RainSounds[i], 0, volume, true, 0);
    }
}

// ---------------------------------------------------------------------------
// Drawing.

void GScene::RenderWeather(GViewport* viewport)
{
    if (SceneTerrain == nullptr || GetEngineDevice() == nullptr)
        return;
    const GShaderTable* shaders = Shaders.GetShaderTable();
    const bool fog = Shading.FogEnd > Shading.FogStart;
    GRenderBlock block;
    GMatrix3 identity;
    identity.SetIdentity();
    viewport->SetProjectionConstants(block);
    viewport->SetWorldViewConstants(identity, block);
    if (fog)
    {
        block.SetFogMode(GRenderBlock::FogScene, 0);
        WriteFogConstants(block, 10);
    }
    else
        block.SetFogMode(GRenderBlock::FogOff, 0);
    // Fog constants start at index 10 and RenderSandstorm may write index 11, so twelve have to be
    // present.
    block.AddVSConstants(12);
    block.VertexShader = shaders != nullptr ? shaders->WeatherVS[fog ? 1 : 0][0] : 0;
    block.PixelShader = shaders != nullptr ? shaders->WeatherPS[0] : 0;
    block.SetStencilEnable(0);
    block.AlphaTestEnable = 0;
    // Blended particles are not sorted, so writing depth would let a near quad cut out those drawn
    // after it.
    block.ZWriteEnable = 0;
    block.AlphaBlendEnable = 1;
    block.SrcBlend = D3DBLEND_SRCALPHA;
    block.DestBlend = D3DBLEND_INVSRCALPHA;
    block.CullMode = D3DCULL_NONE;
    block.SetTexture(1, 0);

    const uint32 lit = LitParticleColour(Shading.AmbientColor, SunColor);

    // Quads straight into the ring, drawn whenever the locked room is full
    // and after the last one.
    GVertexVolumetricParticle* out = nullptr;
    uint32 room = 0;
    uint32 written = 0;
    // Draws what has been written and gives up the lock. A null out means nothing is locked, so
    // calling it with no quads pending does nothing.
    auto flush = [&]()
    {
        if (out == nullptr)
            return;
        Buffers.UnlockDynamicVB();
        Buffers.DrawDynamicVB(D3DPT_TRIANGLELIST, written / 3);
        Buffers.AdvanceDynamicVB(written);
        out = nullptr;
        written = 0;
    };
    auto quad = [&](const GVector3& position, uint32 colour, const QuadCorner* corners, float cx, float cy,
                    float angle, float size0, float size1, const GVector3& axis)
    {
        if (out == nullptr || written + 6 > room)
        {
            flush();
            out = static_cast<GVertexVolumetricParticle*>(
                Buffers.LockDynamicVBRemaining(Buffers.FormatVolumetricParticle, 6, room));
            // Rounded down to whole quads, so no quad is split between two draws: 100 becomes 96.
            room -= room % 6;
        }
        for (int k = 0; k < 6; ++k)
        {
            const QuadCorner& c = corners[k];
            out[written++] = GVertexVolumetricParticle{
                position, colour, c.U, c.V, c.X * cx, c.Y * cy, angle, {size0, size1}, axis};
        }
    };

    const GVector3 up(0.0f, 1.0f, 0.0f);
    if (Snowflakes.GetUsedCount() > 0)
    {
        block.SetTexture(0, SnowflakeTexture);
        // The state must be applied before the first quad, since a full buffer makes quad() draw
        // at once.
        block.Apply();
        for (int i = Snowflakes.FindNextUsed(-1); i >= 0; i = Snowflakes.FindNextUsed(i))
        {
            const GSnowflake& flake = Snowflakes[i];
            quad(flake.Position + flake.SwayOffset, 0xFF000000u | lit, kParticleQuad, 0.05f, 0.05f, flake.Angle,
                 1.0f, 0.0f, up);
        }
        // Draws the remaining flakes while their texture is still set; the rain block changes it.
        flush();
    }
    if (Raindrops.GetUsedCount() > 0)
    {
        block.SetTexture(0, RaindropTexture);
        block.Apply();
        for (int i = Raindrops.FindNextUsed(-1); i >= 0; i = Raindrops.FindNextUsed(i))
        {
            const GRaindrop& drop = Raindrops[i];
            // Factors of 0.03 and 1 make a long thin streak, with the drop's direction of travel
            // as its axis.
            quad(drop.Position, kRainColour, kParticleQuad, 0.03f, 1.0f, 0.0f, 1.0f, 0.0f, drop.Direction);
        }
        flush();
    }
    RenderSandstorm(viewport, block);
}

// Collects the quads of all visible puffs in memory first, then copies them to the vertex buffer
// in pieces. It continues with the block RenderWeather set up, changing only textures, shaders and
// the soft-particle constants.
void GScene::RenderSandstorm(GViewport*, GRenderBlock& block)
{
    GArray<GVertexVolumetricParticle> vertices;
    const float size = WeatherParams[1];
    const uint32 lit = LitParticleColour(Shading.AmbientColor, SunColor);
    const float width = float(SceneTerrain->GetWidth());
    const float height = float(SceneTerrain->GetHeight());
    const GVector3 up(0.0f, 1.0f, 0.0f);
    for (int32 column = 0; column < WeatherFieldX; ++column)
        for (int32 row = 0; row < WeatherFieldZ; ++row)
        {
            const float originX = float(kParcelCells * column);
            const float originZ = float(kParcelCells * row);
            if (!SceneTerrain->IsParcelVisibleAt(originX, originZ))
                continue;
            const GHeap<GSandstorm>& puffs = GetWeatherParcel(column, row)->Puffs;
            for (int i = puffs.FindNextUsed(-1); i >= 0; i = puffs.FindNextUsed(i))
            {
                const GSandstorm& puff = puffs[i];
                // Origin can lie outside the map after a puff has crossed its edge, so it is
                // clamped before the cell lookup.
                const float fx = std::clamp(originX + puff.Origin.x, 0.0f, width);
                const float fz = std::clamp(originZ + puff.Origin.z, 0.0f, height);
                // Water and blocked ground carry no sand.
                if ((SceneTerrain->GetCellFlags(fx, fz) & 5) != 0)
                    continue;
                // Fades in and out over the puff's life: 0 at birth, about 38 of 255 halfway, and
                // back to 0 at the end. Lifetime is at least 3, so the division holds.
                const float fade = GMath::Sin(puff.Age / puff.Lifetime * kPi) * 0.15f * 255.0f;
                const uint32 alpha = fade > 0.0f ? uint32(std::min(fade, 255.0f)) : 0u;
                const float x = originX + puff.Position.x;
                const float z = originZ + puff.Position.z;
                // Position.y is added to the terrain height at the puff's present place, so it
                // follows the ground as it drifts.
                const GVector3 at(x, SceneTerrain->GetHeight(x, z) + puff.Position.y, z);
                for (const QuadCorner& c : kSandQuad)
                    vertices.Add(GVertexVolumetricParticle{
                        at, (alpha << 24) | lit, c.U, c.V, c.X, c.Y, puff.Angle, {size, 0.5f * size}, up});
            }
        }
    if (vertices.GetCount() == 0)
        return;
    const GShaderTable* shaders = Shaders.GetShaderTable();
    const bool soft = GetOption(kSoftParticles) != 0 && DistanceTexture != 0;
    block.SetTexture(0, SandstormTexture);
    if (soft)
    {
        block.SetTexture(1, DistanceTexture);
        const int32 w = GetOption(kParticleDepthWidth);
        const int32 h = GetOption(kParticleDepthHeight);
        // Size of one depth texel, or 0 when the option is not set, to avoid dividing by zero.
        block.VSConstants[11][0] = w > 0 ? 1.0f / float(w) : 0.0f;
        block.VSConstants[11][1] = h > 0 ? 1.0f / float(h) : 0.0f;
        block.VSConstants[11][2] = 0.0f;
        block.VSConstants[11][3] = 0.0f;
    }
    if (shaders != nullptr)
    {
        // RenderWeather chose the variants without soft particles, so both shaders are picked
        // again here.
        block.VertexShader = shaders->WeatherVS[Shading.FogEnd > Shading.FogStart ? 1 : 0][soft ? 1 : 0];
        block.PixelShader = shaders->WeatherPS[soft ? 1 : 0];
    }
    block.Apply();
    // One list, cut where the ring's room ends (at a whole quad).
    int32 done = 0;
    const int32 total = vertices.GetCount();
    while (done < total)
    {
        uint32 room = 0;
        auto* out = static_cast<GVertexVolumetricParticle*>(
            Buffers.LockDynamicVBRemaining(Buffers.FormatVolumetricParticle, 6, room));
        room -= room % 6;
        // With room for 250 vertices each time, 600 go out as 246, 246 and 108. Progress relies on
        // each lock giving room for at least one quad, which is the minimum of 6 asked for.
        const uint32 n = std::min<uint32>(room, uint32(total - done));
        std::copy(vertices.GetData() + done, vertices.GetData() + done + n, out);
        Buffers.UnlockDynamicVB();
        Buffers.DrawDynamicVB(D3DPT_TRIANGLELIST, n / 3);
        // Moves past the vertices just drawn, so the next lock does not overwrite them.
        Buffers.AdvanceDynamicVB(n);
        done += int32(n);
    }
}
