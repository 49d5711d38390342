/*
 * Draws the sky and weather images texel by texel and synthesizes the sounds, then writes them all
 * under one root folder. GenerateSkyContent makes the folders first, then works through sky faces,
 * clouds, sprites, wires, rain and thunder, and stops at the first failure. Image colours go
 * through Pack and Put into 32-bit images; sounds are built as doubles and turned into 16-bit
 * samples by ToSamples at the end. Random values come from Noise objects with fixed seeds, so
 * changing the number or order of draws changes the output.
 */
#include "tools/skycontent/SkyContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/imagelib/Image.h"
#include "engine/scene/SkyBoxGeometry.h"
#include "tools/support/ContentFiles.h"

namespace SkyContent
{
// The squares add up to 1.0045, near enough to one for SkyColour to use a plain dot product as the
// cosine.
const float kSunDirection[3] = {0.35f, 0.42f, -0.84f};

namespace
{
constexpr double kPi = 3.14159265358979323846;

using ContentFiles::Fail;

// A small fixed generator: the content must be the same on every build.
class Noise
{
public:
    // The multiplication spreads neighbouring seeds far apart, so that seeds 101 and 102 do not
    // start almost alike.
    explicit Noise(uint32 seed) : State(seed * 2654435761u + 1u) {}
    // -1 .. 1
    double Next()
    {
        // A linear congruential step; unsigned overflow supplies the modulus of 2^32.
        State = State * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The other 24 give 0 to just under 2, then shifted to start at -1.
        return double(State >> 8) / double(1u << 23) - 1.0;
    }
    // Stays below 1, so int(Unit() * n) is a valid index below n; RainLoop relies on this.
    double Unit() { return 0.5 * (Next() + 1.0); }

private:
    uint32 State;
};

uint32 Pack(double a, double r, double g, double b)
{
    // Rounds, then clamps: 0.5 gives 127.5 and so 128, while 1.2 ends at 255 instead of spilling
    // into the next channel.
    auto c = [](double v) { return uint32(std::clamp(int(std::lround(v * 255.0)), 0, 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

void Put(GImage& image, int x, int y, uint32 value)
{
    // Copies exactly four bytes, so the image must have a 32-bit format, as the PF_A8R8G8B8 images
    // here do.
    std::memcpy(image.PixelAddress(x, y), &value, 4);
}

bool Save(GImage& image, const std::string& name, std::string* failure)
{
    return ContentFiles::SaveImage(image, name, "skycontent", failure);
}

// Tileable value noise of a few octaves on a square of size n, 0..1.
std::vector<double> TiledNoise(int n, int baseCells, int octaves, uint32 seed)
{
    std::vector<double> out(size_t(n) * size_t(n), 0.0);
    double amplitude = 1.0, total = 0.0;
    for (int o = 0; o < octaves; ++o)
    {
        // Each octave doubles the cells and halves the weight: 4 base cells and 5 octaves give 4,
        // 8, 16, 32 and 64 cells across.
        const int cells = baseCells << o;
        // A seed of its own per octave keeps the lattices from starting with the same values.
        Noise noise(seed + uint32(o) * 977u);
        std::vector<double> lattice(size_t(cells) * size_t(cells));
        for (double& v : lattice)
            v = noise.Unit();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                // Position in lattice cells: with n = 256 and 4 cells, x = 96 gives 1.5, halfway
                // between points 1 and 2.
                const double fx = double(x) * cells / n, fy = double(y) * cells / n;
                const int x0 = int(fx), y0 = int(fy);
                const double tx = fx - x0, ty = fy - y0;
                // Smoothstep weights have zero slope at the lattice points, so no creases show
                // along the cell edges.
                const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
                // The modulo makes the last cell blend back into column or row 0, which is what
                // lets the result tile.
                auto at = [&](int i, int j) { return lattice[size_t(j % cells) * cells + size_t(i % cells)]; };
                const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
                const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
                out[size_t(y) * n + size_t(x)] += amplitude * (top + (bottom - top) * sy);
            }
        total += amplitude;
        amplitude *= 0.5;
    }
    // Dividing by the summed weights (1.75 for three octaves) brings the values back to 0..1.
    for (double& v : out)
        v /= total;
    return out;
}

std::vector<int16> ToSamples(const std::vector<double>& signal, double gain)
{
    std::vector<int16> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        out[i] = int16(std::clamp(int(std::lround(signal[i] * gain * 32767.0)), -32767, 32767));
    return out;
}

// A soft round sprite: white (or the given colour) with alpha falling off
// from the centre; noise roughens the edge of sand puffs.
bool WriteSprite(const std::string& name, int width, int height, double r, double g, double b, double power,
                 double roughness, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, width, height);
    const std::vector<double> noise = TiledNoise(64, 4, 3, 31);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Measured at texel centres, with each axis scaled to -1..1 by itself, so an 8 x 32
            // sprite becomes a tall ellipse.
            const double dx = (x + 0.5) / width * 2.0 - 1.0, dy = (y + 0.5) / height * 2.0 - 1.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Corners have d above 1; without the max, a negative base with a fractional power
            // would give NaN.
            double a = std::pow(std::max(0.0, 1.0 - d), power);
            // With roughness 0.6 the alpha is scaled by 0.4 to 1. The sprite's size is mapped onto
            // the 64 x 64 noise.
            if (roughness > 0.0)
                a *= 1.0 - roughness + roughness * noise[size_t(y * 64 / height) * 64 + size_t(x * 64 / width)];
            Put(image, x, y, Pack(a, r, g, b));
        }
    return Save(image, name, failure);
}
} // namespace

void SkyFaceDirection(int face, float u, float v, float out[3])
{
    using namespace SkyBoxGeometry;
    // The table gives the corner at u = v = 0, then the one along v, then the one along u; these
    // three span the face.
    const GVector3 c00 = Corner(kFaceCorners[face][0]);
    const GVector3 c01 = Corner(kFaceCorners[face][1]);
    const GVector3 c10 = Corner(kFaceCorners[face][2]);
    const GVector3 p = c00 + (c10 - c00) * u + (c01 - c00) * v;
    // Points off the middle of a face lie farther out, so the length is divided away to leave the
    // unit direction SkyColour needs.
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    out[0] = p.x / length;
    out[1] = p.y / length;
    out[2] = p.z / length;
}

uint32 SkyColour(const float d[3])
{
    const double horizon[3] = {0.78, 0.84, 0.92};
    const double zenith[3] = {0.22, 0.42, 0.76};
    const double ground[3] = {0.58, 0.60, 0.62};
    double c[3];
    const double e = d[1];
    // Both branches meet at the horizon colour when e is 0. The square root is already half way to
    // the zenith at e = 0.25, and the ground colour is reached in full at e = -0.25.
    for (int i = 0; i < 3; ++i)
        c[i] = e >= 0.0 ? horizon[i] + (zenith[i] - horizon[i]) * std::sqrt(e)
                        : horizon[i] + (ground[i] - horizon[i]) * std::min(1.0, -e * 4.0);
    // Both powers below are even, so without the max a second sun would glow on the opposite side.
    const double facing = std::max(0.0, double(d[0] * kSunDirection[0] + d[1] * kSunDirection[1] +
                                               d[2] * kSunDirection[2]));
    // A tight core plus a wide halo: at facing 0.9 the core adds about 0.001 and the halo still
    // 0.13.
    const double glow = 0.9 * std::pow(facing, 64.0) + 0.25 * std::pow(facing, 6.0);
    const double warm[3] = {1.0, 0.93, 0.78};
    for (int i = 0; i < 3; ++i)
        c[i] = std::min(1.0, c[i] + glow * warm[i]);
    return Pack(1.0, c[0], c[1], c[2]);
}

std::vector<int16> RainLoop(int strength)
{
    // Two seconds of patter: filtered noise for the hiss and single drops
    // (short decaying clicks); heavier rain is denser, louder and lower.
    // Half a second more is made and cross-faded onto the start, so the
    // loop has no seam.
    const int loop = kSoundRate * 2;
    const int fade = kSoundRate / 2;
    const int total = loop + fade;
    Noise noise(uint32(100 + strength));
    std::vector<double> s(size_t(total), 0.0);
    // A smaller factor makes the low-pass follow the noise more slowly, which dulls the hiss of
    // heavier rain.
    const double smooth = strength == 1 ? 0.55 : strength == 2 ? 0.35 : 0.2;
    const double hiss = 0.10 + 0.08 * strength;
    double lowpass = 0.0;
    for (int i = 0; i < total; ++i)
    {
        lowpass += (noise.Next() - lowpass) * smooth;
        s[size_t(i)] = hiss * lowpass;
    }
    // 60, 240 and 540 drops for strengths 1 to 3.
    const int drops = 60 * strength * strength;
    for (int k = 0; k < drops; ++k)
    {
        // Leaves room for the 400 samples of a drop, so at + j stays inside s.
        const int at = int(noise.Unit() * (total - 400));
        const double level = 0.15 + 0.25 * noise.Unit();
        const double pitch = 2000.0 + 3000.0 * noise.Unit();
        // The decay is down to about e^-10 at the last sample, so cutting the drop off there makes
        // no click.
        for (int j = 0; j < 400; ++j)
            s[size_t(at + j)] += level * std::exp(-j / 40.0) * std::sin(2.0 * kPi * pitch * j / kSoundRate);
    }
    std::vector<double> out(s.begin(), s.begin() + loop);
    for (int i = 0; i < fade; ++i)
    {
        // At i = 0 the output is s[loop], the sample that follows the loop's last one, so the wrap
        // is continuous; by the end of the fade it has moved over to s itself.
        const double t = double(i) / fade;
        out[size_t(i)] = s[size_t(i)] * t + s[size_t(loop + i)] * (1.0 - t);
    }
    // A fixed gain keeps the strengths apart in loudness; scaling to the peak, as Thunder does,
    // would even them out.
    return ToSamples(out, 0.8);
}

std::vector<int16> Thunder(int variant)
{
    // A crack of bright noise, then a rumble of low noise that swells a
    // few times and dies away; each variant has its own timing.
    const int total = kSoundRate * 3;
    Noise noise(uint32(500 + variant * 7));
    std::vector<double> s(size_t(total), 0.0);
    // Seconds of crack: 0.07, 0.10, 0.13, 0.04, 0.07 and 0.10 for variants 1 to 6.
    const double crack = 0.04 + 0.03 * ((variant * 5) % 4);
    double low = 0.0, lower = 0.0;
    // Swell times between 0.2 and 2.4 seconds, drawn before the noise of the samples.
    double swells[3];
    for (double& swell : swells)
        swell = 0.2 + 2.2 * noise.Unit();
    for (int i = 0; i < total; ++i)
    {
        const double t = double(i) / kSoundRate;
        const double n = noise.Next();
        // Two low-passes in series leave only the deep rumble; the factor 6 below makes up for the
        // level they take away.
        low += (n - low) * 0.05;
        lower += (low - lower) * 0.05;
        // A steady decay plus three bell-shaped bumps, each down to e^-1 of its height a third of
        // a second from its centre.
        double envelope = std::exp(-t * 1.2);
        for (double swell : swells)
            envelope += 0.6 * std::exp(-std::pow((t - swell) * 3.0, 2.0));
        // Fade the last tenth of a second to silence.
        const double tail = std::min(1.0, (3.0 - t) * 10.0);
        const double bright = t < crack ? (1.0 - t / crack) * n * 0.9 : 0.0;
        s[size_t(i)] = (bright + 6.0 * lower * envelope) * tail;
    }
    // Starts just above zero so that the division below is defined even for silence.
    double peak = 1e-9;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    return ToSamples(s, 0.9 / peak);
}

bool GenerateSkyContent(const std::string& root, std::string* failure)
{
    std::error_code error;
    for (const char* folder : {"sky", "effects_data", "wire", "sounds/weather"})
    {
        // A folder that already exists is no error, so the tool can run again over its own output.
        std::filesystem::create_directories(root + folder, error);
        if (error)
            return Fail(failure, "cannot make " + root + folder);
    }
    for (int face = 0; face < 6; ++face)
    {
        GImage image;
        image.Create(PF_A8R8G8B8, kSkyFaceSize, kSkyFaceSize);
        for (int y = 0; y < kSkyFaceSize; ++y)
            for (int x = 0; x < kSkyFaceSize; ++x)
            {
                float d[3];
                // The half moves the sample to the texel's centre: the first of 128 lies at u =
                // 0.0039.
                SkyFaceDirection(face, (x + 0.5f) / kSkyFaceSize, (y + 0.5f) / kSkyFaceSize, d);
                Put(image, x, y, SkyColour(d));
            }
        if (!Save(image, root + kSkyBase + "_" + SkyBoxGeometry::kFaceNames[face] + ".tga", failure))
            return false;
    }
    {
        // Clouds: white where clear; the clouds darken it (the materials
        // multiply it in as the cloud shadow).
        GImage image;
        image.Create(PF_A8R8G8B8, kCloudSize, kCloudSize);
        const std::vector<double> n = TiledNoise(kCloudSize, 4, 5, 7);
        for (int y = 0; y < kCloudSize; ++y)
            for (int x = 0; x < kCloudSize; ++x)
            {
                // Noise up to 0.45 is clear sky and from about 0.78 full cover, which darkens the
                // texel to 0.55.
                const double cover = std::clamp((n[size_t(y) * kCloudSize + size_t(x)] - 0.45) * 3.0, 0.0, 1.0);
                const double v = 1.0 - 0.45 * cover;
                Put(image, x, y, Pack(1.0, v, v, v));
            }
        if (!Save(image, root + kCloudName, failure))
            return false;
    }
    if (!WriteSprite(root + "effects_data/snowflake.tga", 32, 32, 1.0, 1.0, 1.0, 1.5, 0.0, failure) ||
        !WriteSprite(root + "effects_data/raindrop.tga", 8, 32, 0.85, 0.9, 1.0, 0.8, 0.0, failure) ||
        !WriteSprite(root + "effects_data/sandstorm.tga", 64, 64, 0.78, 0.66, 0.45, 1.2, 0.6, failure))
        return false;
    // Wires: a dark line across the ribbon (v), soft at its edges.
    for (const auto& [name, shade] : {std::pair<const char*, double>{"wire/wire.tga", 0.12},
                                      std::pair<const char*, double>{"wire/wire_shadow.tga", 0.0}})
    {
        GImage image;
        image.Create(PF_A8R8G8B8, 8, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // Alpha is full over the middle half of the height and falls to 0.125 in the
                // outermost rows; it is the same for every x.
                const double across = std::fabs((y + 0.5) / 16.0 * 2.0 - 1.0);
                Put(image, x, y, Pack(std::clamp((1.0 - across) * 2.0, 0.0, 1.0), shade, shade, shade));
            }
        if (!Save(image, root + name, failure))
            return false;
    }
    // The number in the file name is also the strength, and for thunder the variant.
    for (int i = 1; i <= 3; ++i)
        if (!ContentFiles::WriteMonoWave(root + "sounds/weather/rain" + std::to_string(i) + ".wav",
                                         RainLoop(i), kSoundRate, failure))
            return false;
    for (int i = 1; i <= 6; ++i)
        if (!ContentFiles::WriteMonoWave(root + "sounds/weather/thunder" + std::to_string(i) + ".wav",
                                         Thunder(i), kSoundRate, failure))
            return false;
    return true;
}
} // namespace SkyContent
