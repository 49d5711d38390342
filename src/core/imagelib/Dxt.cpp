/*
 * Compresses 4x4 blocks of 32-bit pixels to DXT1 and DXT5, decodes them again, and packs
 * two-channel normal maps into the DXT5 layout. The picture functions walk the blocks, padding on
 * encode and clipping on decode, and hand each one to a block function. An encoder splits the
 * pixels into channels, chooses two endpoints from a precomputed table or along the main colour
 * axis, stores them in the order that selects the mode, and then picks the nearest palette entry
 * per pixel. The tables are the only shared state and are read-only once built. Rounding and tie
 * rules decide the output bytes, so they are behaviour, not detail.
 */
#include "core/imagelib/Dxt.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/math/Vector.h"

// All float arithmetic below is single precision in a fixed order; the
// build has no contraction or fast-math, so every peer produces the same
// bytes.

namespace
{
// ---------------------------------------------------------------- tables

constexpr int FlatRows = 2048;      // offsets b 0..15, g 0..7, r 0..15
// Each channel has 5 pairs with the first offset 0..1 and the second from there to 2. That makes 5
// x 5 x 5 = 125, less the 8 pairs whose two endpoints are equal.
constexpr int FlatCandidates = 117; // endpoint offset pairs
// Rounds the row up to 15 groups of eight, the step of the scoring loop.
constexpr int FlatColumns = 120;    // plus three filler columns
// Real errors stay far lower: the channel differences are at most 16, 8 and 16, so at most 576 per
// pixel. Sixteen fillers sum to 32752, which still fits in int16.
constexpr int16 FillerError = 2047; // never the least

// Offsets of both endpoints from the block's base colour, counted in 5:6:5 steps, not in 8-bit
// levels.
struct GFlatCandidate
{
    int B0, G0, R0, B1, G1, R1;
};

// FlatError holds, for each pixel offset from the base and each candidate pair, the squared
// distance to the nearest of the pair's four palette colours. It takes 2048 x 120 x 2 bytes, about
// 480 KB.
struct GDxtTables
{
    uint8 Expand5[32];
    uint8 Expand6[64];
    GFlatCandidate Candidates[FlatCandidates];
    int16 FlatError[FlatRows][FlatColumns];

    GDxtTables()
    {
        // Copies the top bits into the low ones so that the full range is reached: 31 gives 248 +
        // 7 = 255, and 63 below gives 252 + 3 = 255.
        for (int v = 0; v < 32; ++v)
            Expand5[v] = uint8(v * 8 + v / 4);
        for (int v = 0; v < 64; ++v)
            Expand6[v] = uint8(v * 4 + v / 16);

        int n = 0;
        for (int b0 = 0; b0 <= 1; ++b0)
            for (int g0 = 0; g0 <= 1; ++g0)
                for (int r0 = 0; r0 <= 1; ++r0)
                    for (int b1 = b0; b1 <= 2; ++b1)
                        for (int g1 = g0; g1 <= 2; ++g1)
                            for (int r1 = r0; r1 <= 2; ++r1)
                            {
                                // Equal endpoints would leave a single colour and could not select
                                // the four-colour mode.
                                if (b1 == b0 && g1 == g0 && r1 == r0)
                                    continue;
                                Candidates[n++] = {b0, g0, r0, b1, g1, r1};
                            }

        for (int row = 0; row < FlatRows; ++row)
        {
            // The inverse of the packing in FindFlatBlockEndpoints: b * 128 + g * 16 + r.
            const int b = row >> 7, g = (row >> 4) & 7, r = row & 15;
            for (int c = 0; c < FlatCandidates; ++c)
            {
                const GFlatCandidate& k = Candidates[c];
                int p[4][3];
                // Steps are measured from value 0, where they expand to 0, 8 and 16 (0, 4 and 8
                // for green). Elsewhere a 5-bit step is 8 or 9 wide, so the errors are close
                // estimates rather than exact ones.
                p[0][0] = Expand5[k.B0], p[0][1] = Expand6[k.G0], p[0][2] = Expand5[k.R0];
                p[1][0] = Expand5[k.B1], p[1][1] = Expand6[k.G1], p[1][2] = Expand5[k.R1];
                for (int ch = 0; ch < 3; ++ch)
                {
                    // The same rounded thirds as in EncodeOpaqueColour and DecodeColourHalf;
                    // scores would stop matching the decoded colours if one changed alone. Ends 0
                    // and 8 give 3 and 5.
                    p[2][ch] = (2 * p[0][ch] + p[1][ch] + 1) / 3;
                    p[3][ch] = (p[0][ch] + 2 * p[1][ch] + 1) / 3;
                }
                int best = 1 << 30;
                for (int i = 0; i < 4; ++i)
                {
                    const int db = p[i][0] - b, dg = p[i][1] - g, dr = p[i][2] - r;
                    const int e = db * db + dg * dg + dr * dr;
                    if (e < best)
                        best = e;
                }
                FlatError[row][c] = int16(best);
            }
            for (int c = FlatCandidates; c < FlatColumns; ++c)
                FlatError[row][c] = FillerError;
        }
    }
};

// A function-local static is initialised once even when several threads arrive together, and the
// tables are only read afterwards.
const GDxtTables& Tables()
{
    // Built on first use and kept for the life of the process.
    static const GDxtTables* tables = new GDxtTables();
    return *tables;
}

// ---------------------------------------------------------------- working block

// The block being encoded: blue, green, red and alpha of the 16 pixels.
struct GDxtBlock
{
    int16 B[16], G[16], R[16], A[16];
};

struct GColor565
{
    int B, G, R; // 5, 6 and 5 bits
};

void LoadBlock(GDxtBlock& block, const uint32 pixels[16])
{
    for (int i = 0; i < 16; ++i)
    {
        // A pixel is 0xAARRGGBB: 0x80FF0000 has alpha 128 and red 255.
        const uint32 p = pixels[i];
        block.B[i] = int16(p & 0xFF);
        block.G[i] = int16((p >> 8) & 0xFF);
        block.R[i] = int16((p >> 16) & 0xFF);
        block.A[i] = int16(p >> 24);
    }
}

// Gathers the block at (x, y) of a 32-bit picture; columns and rows beyond
// the remaining width/height repeat the last ones inside.
void GatherPixels(uint32 out[16], const uint8* src, int32 srcPitch, int32 x, int32 y, int32 left, int32 below)
{
    for (int py = 0; py < 4; ++py)
    {
        // Needs below and left to be at least 1, which EncodeRect's loop bounds ensure. With 2
        // columns left, pixels 2 and 3 repeat column 1, so padding brings in no new colour.
        const int32 sy = y + (py < below ? py : below - 1);
        const uint8* row = src + int64(sy) * srcPitch;
        for (int px = 0; px < 4; ++px)
        {
            const int32 sx = x + (px < left ? px : left - 1);
            out[py * 4 + px] = LoadU32(row + int64(sx) * 4);
        }
    }
}

uint16 Pack565(const GColor565& c)
{
    // No masking is done here, so a component beyond its bits would spill into its neighbour;
    // callers clamp first.
    return uint16((c.R << 11) | (c.G << 5) | c.B);
}

int QuantizeChannel(float v, float scale, int limit)
{
    // Rounds to nearest, then clamps: 128 * 31 / 255 + 0.5 is about 16.06 and gives 16. The
    // negated comparison also keeps NaN away from the integer conversion, which would be
    // undefined.
    const float q = v * scale + 0.5f;
    if (!(q > 0.0f))
        return 0; // also NaN
    const int n = int(q);
    return n > limit ? limit : n;
}

// Normalises in place as the maths library does; a vector of squared length
// at most 1e-36 becomes zero.
void Normalize3(float v[3])
{
    // A zero axis is a valid result: FindAxisEndpoints then places both endpoints at the mean.
    GVector3 n(v[0], v[1], v[2]);
    n.Normalize();
    v[0] = n.x;
    v[1] = n.y;
    v[2] = n.z;
}

// ---------------------------------------------------------------- flat blocks

// The endpoints of a block that fits within one 5:6:5 step: the candidate
// offset pair with the least summed error from the precomputed table.
void FindFlatBlockEndpoints(const GDxtBlock& block, int minB, int minG, int minR, GColor565& e0,
                            GColor565& e1)
{
    const GDxtTables& t = Tables();
    // Truncating keeps the base at or below the minimum. A minimum of 100 gives step 12, which
    // expands to 99, so the offset starts at 1. With the caller's spread limits the offsets stay
    // within 15, 7 and 15.
    const int qB = int(float(minB) * (31.0f / 255.0f));
    const int qG = int(float(minG) * (63.0f / 255.0f));
    const int qR = int(float(minR) * (31.0f / 255.0f));
    const int baseB = t.Expand5[qB], baseG = t.Expand6[qG], baseR = t.Expand5[qR];

    int rows[16];
    for (int i = 0; i < 16; ++i)
    {
        const int row = (block.B[i] - baseB) * 128 + (block.G[i] - baseG) * 16 + (block.R[i] - baseR);
        // The combined number indexes FlatError directly, so it has to be within the table before
        // it is stored.
        if (row < 0 || row >= FlatRows)
        {
            G_LOG_LOCATION("core/imagelib/Dxt", "FindFlatBlockEndpoints");
            GLogger::Panic("Ouch!");
        }
        rows[i] = row;
    }

    // 16-bit sums (at most 16 x 2047, so they never overflow), eight
    // columns at a time so that the partial sums stay in one register.
    int16 score[FlatColumns];
    int16 lanesLeast[8];
    for (int k = 0; k < 8; ++k)
        lanesLeast[k] = INT16_MAX;
    // sum[k] gathers the 16 pixel errors of candidate c0 + k. The least is kept per lane and
    // reduced to one value after the loop.
    for (int c0 = 0; c0 < FlatColumns; c0 += 8)
    {
        int16 sum[8] = {};
        for (int i = 0; i < 16; ++i)
        {
            const int16* errors = t.FlatError[rows[i]] + c0;
            for (int k = 0; k < 8; ++k)
                sum[k] = int16(sum[k] + errors[k]);
        }
        for (int k = 0; k < 8; ++k)
        {
            score[c0 + k] = sum[k];
            lanesLeast[k] = sum[k] < lanesLeast[k] ? sum[k] : lanesLeast[k];
        }
    }
    int16 least = lanesLeast[0];
    for (int k = 1; k < 8; ++k)
        least = lanesLeast[k] < least ? lanesLeast[k] : least;

    // Among equal scores: the highest number with remainder 1 (mod 4), then
    // 3, then 0, then 2.
    static const int rank[4] = {2, 0, 3, 1}; // by remainder; lower wins
    // The scan goes upwards and replaces on equal rank, so the last one wins. If 5, 8 and 9 tie, 5
    // is taken, 8 ranks worse and 9 replaces 5. Fillers never reach the least score, so winner is
    // a valid candidate.
    int winner = -1;
    for (int c = 0; c < FlatColumns; ++c)
        if (score[c] == least && (winner < 0 || rank[c & 3] <= rank[winner & 3]))
            winner = c;

    const GFlatCandidate& w = t.Candidates[winner];
    // Near the top of the range an offset can pass the last step: 31 + 1 has to stay 31 to fit its
    // field.
    auto limit = [](int v, int top) { return v > top ? top : v; };
    e0 = {limit(qB + w.B0, 31), limit(qG + w.G0, 63), limit(qR + w.R0, 31)};
    e1 = {limit(qB + w.B1, 31), limit(qG + w.G1, 63), limit(qR + w.R1, 31)};
}

// ---------------------------------------------------------------- general blocks

// Endpoints along the principal axis of the selected pixels (mask bit i set
// = pixel i takes part). threeColour picks the one-bit-alpha variant of the
// axis and the split.
void FindAxisEndpoints(const GDxtBlock& block, uint32 mask, bool threeColour, GColor565& e0, GColor565& e1)
{
    // The mask must select at least one pixel, because the mean divides by their count. Both
    // callers ensure it.
    const int16* ch[3] = {block.B, block.G, block.R};
    int64 n = 0;
    int64 s[3] = {0, 0, 0};
    int64 sxy[3][3] = {};
    for (int i = 0; i < 16; ++i)
    {
        if (!(mask & (1u << i)))
            continue;
        ++n;
        for (int a = 0; a < 3; ++a)
        {
            s[a] += ch[a][i];
            for (int b = 0; b < 3; ++b)
                sxy[a][b] += int64(ch[a][i]) * ch[b][i];
        }
    }
    // The covariance scaled by n squared, which keeps it in exact integers. Values 10 and 20 give
    // 2 * 500 - 30 * 30 = 100, that is 4 times the variance of 25.
    int64 c[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            c[a][b] = n * sxy[a][b] - s[a] * s[b];

    float mean[3];
    for (int a = 0; a < 3; ++a)
        mean[a] = float(s[a]) / float(n);

    // One step of power iteration from the blue column (the green or red
    // column when blue has no spread).
    int column = 0;
    // A channel without spread has an all-zero column, which would give a zero axis although the
    // other channels vary.
    if (!threeColour && c[0][0] == 0)
        column = c[1][1] != 0 ? 1 : 2;
    float axis[3];
    // Multiplies the matrix by its own column, which pulls the direction towards the widest
    // spread. The sums stay in int64 and become float only at the end.
    for (int a = 0; a < 3; ++a)
        axis[a] = float(c[a][0] * c[0][column] + c[a][1] * c[1][column] + c[a][2] * c[2][column]);
    Normalize3(axis);

    float t[16] = {};
    float tmin = 0.0f, tmax = 0.0f;
    bool first = true;
    for (int i = 0; i < 16; ++i)
    {
        if (!(mask & (1u << i)))
            continue;
        // Position of the pixel along the axis; tmin and tmax cover the selected pixels only.
        t[i] = axis[0] * float(block.B[i]) + axis[1] * float(block.G[i]) + axis[2] * float(block.R[i]);
        if (first || t[i] < tmin)
            tmin = t[i];
        if (first || t[i] > tmax)
            tmax = t[i];
        first = false;
    }

    float lo, hi;
    // The limits of the two outer groups: the outer thirds for three colours, the outer quarters
    // for four. With t from 0 to 12 that is 4 and 8, or 3 and 9.
    if (threeColour)
    {
        lo = tmax * (1.0f / 3.0f) + tmin * (2.0f / 3.0f);
        hi = tmax * (2.0f / 3.0f) + tmin * (1.0f / 3.0f);
    }
    else
    {
        lo = 0.75f * tmin + 0.25f * tmax;
        hi = 0.25f * tmin + 0.75f * tmax;
    }
    float sumLo = 0.0f, sumHi = 0.0f;
    int countLo = 0, countHi = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (!(mask & (1u << i)))
            continue;
        // Each endpoint comes from the average of its outer group, so a single extreme pixel does
        // not set it alone.
        if (t[i] <= lo)
        {
            sumLo += t[i];
            ++countLo;
            if (threeColour)
                continue; // the high group is taken among the others
        }
        if (t[i] >= hi)
        {
            sumHi += t[i];
            ++countHi;
        }
    }
    // An empty group (possible only through rounding) falls back to the end.
    const float L = countLo ? sumLo / float(countLo) : tmin;
    const float H = countHi ? sumHi / float(countHi) : tmax;

    // The mean's own position on the axis. Moving from the mean by L - cm or H - cm gives the
    // point of the axis line whose projection is L or H.
    const float cm = axis[0] * mean[0] + axis[1] * mean[1] + axis[2] * mean[2];
    float p0[3], p1[3];
    for (int a = 0; a < 3; ++a)
    {
        p0[a] = mean[a] + axis[a] * (L - cm);
        p1[a] = mean[a] + axis[a] * (H - cm);
    }
    e0 = {QuantizeChannel(p0[0], 31.0f / 255.0f, 31), QuantizeChannel(p0[1], 63.0f / 255.0f, 63),
          QuantizeChannel(p0[2], 31.0f / 255.0f, 31)};
    e1 = {QuantizeChannel(p1[0], 31.0f / 255.0f, 31), QuantizeChannel(p1[1], 63.0f / 255.0f, 63),
          QuantizeChannel(p1[2], 31.0f / 255.0f, 31)};
}

void Expand(const GColor565& c, int out[3])
{
    // Endpoints are compared in their expanded 8-bit form, the values the decoder rebuilds, not as
    // the unrounded colours.
    const GDxtTables& t = Tables();
    out[0] = t.Expand5[c.B];
    out[1] = t.Expand6[c.G];
    out[2] = t.Expand5[c.R];
}

// The endpoint words in the order that picks the block's mode: four
// colours when the first word is above the second, three (and
// transparency) when it is not; the palette's first two entries follow
// the same order.
void StoreEndpoints(const GColor565& e0, const GColor565& e1, bool fourColours, uint8 out[8],
                    int palette[4][3])
{
    const uint16 c0 = Pack565(e0), c1 = Pack565(e1);
    // Words and palette entries swap together, so an index keeps its meaning. For four colours,
    // 0x001F and 0xF800 are stored as 0xF800, 0x001F and palette[0] comes from e1.
    const bool inOrder = fourColours ? c0 > c1 : c0 <= c1;
    StoreU16(out, inOrder ? c0 : c1);
    StoreU16(out + 2, inOrder ? c1 : c0);
    Expand(inOrder ? e0 : e1, palette[0]);
    Expand(inOrder ? e1 : e0, palette[1]);
}

int Distance(const GDxtBlock& block, int i, const int p[3])
{
    const int db = block.B[i] - p[0], dg = block.G[i] - p[1], dr = block.R[i] - p[2];
    return db * db + dg * dg + dr * dr;
}

// Nearest of count palette entries; the lower index wins on equal distances.
int NearestIndex(const GDxtBlock& block, int i, const int palette[4][3], int count)
{
    // The tie rule matters when both endpoints are equal. All entries then match and index 0 is
    // chosen, so a DXT1 decoder, which reads equal words as the three-colour mode, never meets the
    // transparent index 3.
    int best = 0;
    int bestDistance = Distance(block, i, palette[0]);
    for (int k = 1; k < count; ++k)
    {
        const int d = Distance(block, i, palette[k]);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

// Opaque colour half: flat test, endpoint search and four-colour indices.
void EncodeOpaqueColour(const GDxtBlock& block, uint8 out[8])
{
    int minC[3] = {255, 255, 255}, maxC[3] = {0, 0, 0};
    const int16* ch[3] = {block.B, block.G, block.R};
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 16; ++i)
        {
            if (ch[a][i] < minC[a])
                minC[a] = ch[a][i];
            if (ch[a][i] > maxC[a])
                maxC[a] = ch[a][i];
        }

    GColor565 e0, e1;
    // These limits are one 5:6:5 step per channel (8, 4 and 8 levels) and also what the table rows
    // can hold. Anything wider goes to the axis search.
    if (maxC[0] - minC[0] < 8 && maxC[1] - minC[1] < 4 && maxC[2] - minC[2] < 8)
        FindFlatBlockEndpoints(block, minC[0], minC[1], minC[2], e0, e1);
    else
        FindAxisEndpoints(block, 0xFFFF, false, e0, e1);

    int palette[4][3];
    StoreEndpoints(e0, e1, true, out, palette);
    // Has to follow StoreEndpoints, since the thirds depend on which endpoint ended up first.
    for (int a = 0; a < 3; ++a)
    {
        palette[2][a] = (2 * palette[0][a] + palette[1][a] + 1) / 3;
        palette[3][a] = (palette[0][a] + 2 * palette[1][a] + 1) / 3;
    }
    uint32 bits = 0;
    // Pixel i takes bits 2i and 2i + 1, so pixel 0 is in the lowest bits of byte 4.
    for (int i = 0; i < 16; ++i)
        bits |= uint32(NearestIndex(block, i, palette, 4)) << (2 * i);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = uint8(bits >> (8 * k));
}

void EncodeAlphaColour(const GDxtBlock& block, uint8 out[8])
{
    // Alpha is reduced to one bit: 128 and above is opaque. The mask then selects between the
    // plain four-colour block, a fully transparent one and the mixed form.
    uint32 opaque = 0;
    for (int i = 0; i < 16; ++i)
        if (block.A[i] >= 128)
            opaque |= 1u << i;

    if (opaque == 0xFFFF)
    {
        EncodeOpaqueColour(block, out);
        return;
    }
    // Has to come before the axis search, which divides by the number of opaque pixels. Equal
    // endpoint words select the three-colour mode, and with all index bits set each pixel decodes
    // to 0.
    if (opaque == 0)
    {
        static const uint8 transparent[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(out, transparent, 8);
        return;
    }

    GColor565 e0, e1;
    // Only opaque pixels shape the endpoints; the colour under a transparent pixel has no
    // influence.
    FindAxisEndpoints(block, opaque, true, e0, e1);
    // Always the three-colour mode: the first word is not above the second.
    int palette[4][3];
    StoreEndpoints(e0, e1, false, out, palette);
    for (int a = 0; a < 3; ++a)
        palette[2][a] = (palette[0][a] + palette[1][a] + 1) / 2;
    uint32 bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        // Opaque pixels search three entries only, because index 3 means transparent in this mode.
        const uint32 index = (opaque & (1u << i)) ? uint32(NearestIndex(block, i, palette, 3)) : 3u;
        bits |= index << (2 * i);
    }
    for (int k = 0; k < 4; ++k)
        out[4 + k] = uint8(bits >> (8 * k));
}

void PutIndexBits48(uint8* out, uint64 bits)
{
    // Sixteen 3-bit indices, lowest byte first, the order DxtDecodeDXT5Block reads them in.
    for (int k = 0; k < 6; ++k)
        out[k] = uint8(bits >> (8 * k));
}

void EncodeAlphaHalf(const GDxtBlock& block, uint8 out[8])
{
    int amin = 255, amax = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (block.A[i] < amin)
            amin = block.A[i];
        if (block.A[i] > amax)
            amax = block.A[i];
    }
    std::memset(out, 0, 8);
    // The larger value goes first, which selects the decoder's eight-value mode. When both are
    // equal the zeroed indices all point at out[0], so the block is already complete.
    out[0] = uint8(amax);
    out[1] = uint8(amin);
    if (amin == amax)
        return;

    // Turns a step counted down from the maximum into the format's index, where 0 and 1 are the
    // ends. With alpha from 100 to 170, 150 is step 2 and becomes index 3, which decodes to (5 *
    // 170 + 2 * 100 + 3) / 7 = 150.
    static const uint8 code[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    const float range = float(amax - amin);
    uint64 bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        int t = int(0.5f + float(7 * (amax - block.A[i])) / range);
        if (t > 7)
            t = 7;
        bits |= uint64(code[t]) << (3 * i);
    }
    PutIndexBits48(out + 2, bits);
}

// ---------------------------------------------------------------- decoding

void Expand565(uint16 word, int out[3])
{
    // The same expansion as in GDxtTables, so decoded ends equal the encoder's palette, but
    // decoding does not need the tables to be built.
    const int b = word & 31, g = (word >> 5) & 63, r = word >> 11;
    out[0] = b * 8 + b / 4;
    out[1] = g * 4 + g / 16;
    out[2] = r * 8 + r / 4;
}

uint32 MakePixel(const int c[3], uint32 alpha)
{
    // The channel layout LoadBlock takes apart: blue in the lowest byte, alpha in the highest.
    return (alpha << 24) | uint32(c[2]) << 16 | uint32(c[1]) << 8 | uint32(c[0]);
}

// Colour palette of a block's colour half; fourAlways forces four colours.
void DecodeColourHalf(const uint8* block, bool fourAlways, uint32 out[16])
{
    const uint16 w0 = LoadU16(block), w1 = LoadU16(block + 2);
    int p[4][3];
    Expand565(w0, p[0]);
    Expand565(w1, p[1]);
    uint32 palette[4];
    palette[0] = MakePixel(p[0], 255);
    palette[1] = MakePixel(p[1], 255);
    // DXT1 carries its mode in the order of the words. The colour half of DXT5 has four colours
    // whatever the order, hence the flag.
    if (fourAlways || w0 > w1)
    {
        for (int a = 0; a < 3; ++a)
        {
            p[2][a] = (2 * p[0][a] + p[1][a] + 1) / 3;
            p[3][a] = (p[0][a] + 2 * p[1][a] + 1) / 3;
        }
        palette[2] = MakePixel(p[2], 255);
        palette[3] = MakePixel(p[3], 255);
    }
    else
    {
        for (int a = 0; a < 3; ++a)
            p[2][a] = (p[0][a] + p[1][a]) / 2;
        palette[2] = MakePixel(p[2], 255);
        // Index 3 of the three-colour mode has zero alpha as well as zero colour.
        palette[3] = 0;
    }
    const uint32 bits = LoadU32(block + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(bits >> (2 * i)) & 3];
}

// ---------------------------------------------------------------- rectangles

template <class EncodeFn>
void EncodeRect(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height,
                int blockBytes, EncodeFn encode)
{
    // dstPitch is the distance between rows of blocks, srcPitch between rows of pixels. A 6x5
    // picture takes 2 x 2 blocks, with the missing pixels repeated from the edge.
    uint32 pixels[16];
    for (int32 y = 0; y < height; y += 4)
    {
        // Widened to 64 bits before multiplying, so large pictures do not overflow the offset.
        uint8* out = dst + int64(y / 4) * dstPitch;
        for (int32 x = 0; x < width; x += 4)
        {
            GatherPixels(pixels, src, srcPitch, x, y, width - x, height - y);
            encode(pixels, out);
            out += blockBytes;
        }
    }
}

template <class DecodeFn>
void DecodeRect(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height,
                int blockBytes, DecodeFn decode)
{
    // The pitches swap roles compared with EncodeRect: srcPitch steps over rows of blocks and
    // dstPitch over rows of pixels.
    uint32 pixels[16];
    for (int32 y = 0; y < height; y += 4)
    {
        const uint8* in = src + int64(y / 4) * srcPitch;
        // The decoder yields 16 pixels every time; rows and columns limit the copy so that nothing
        // is written beyond width and height.
        const int rows = height - y < 4 ? height - y : 4;
        for (int32 x = 0; x < width; x += 4)
        {
            decode(in, pixels);
            in += blockBytes;
            const int columns = width - x < 4 ? width - x : 4;
            for (int py = 0; py < rows; ++py)
                for (int px = 0; px < columns; ++px)
                    StoreU32(dst + int64(y + py) * dstPitch + int64(x + px) * 4, pixels[py * 4 + px]);
        }
    }
}
} // namespace

void DxtEncodeOpaqueBlock(const uint32 pixels[16], uint8 out[8])
{
    GDxtBlock block;
    LoadBlock(block, pixels);
    // Alpha is loaded but not read on this path, so pixels of any alpha are stored as opaque.
    EncodeOpaqueColour(block, out);
}

void DxtEncodeAlphaBlock(const uint32 pixels[16], uint8 out[8])
{
    GDxtBlock block;
    LoadBlock(block, pixels);
    EncodeAlphaColour(block, out);
}

void DxtEncodeDXT5Block(const uint32 pixels[16], uint8 out[16])
{
    GDxtBlock block;
    LoadBlock(block, pixels);
    // Alpha fills the first eight bytes and colour the last eight. The colour half takes in all 16
    // pixels, including fully transparent ones.
    EncodeAlphaHalf(block, out);
    EncodeOpaqueColour(block, out + 8);
}

void DxtDecodeDXT1Block(const uint8 block[8], uint32 out[16])
{
    DecodeColourHalf(block, false, out);
}

void DxtDecodeDXT5Block(const uint8 block[16], uint32 out[16])
{
    // Writes each pixel with alpha 255 first; the last loop replaces that byte, so the colour half
    // has to be decoded before it.
    DecodeColourHalf(block + 8, true, out);
    int a[8];
    a[0] = block[0];
    a[1] = block[1];
    // A larger first value means six blends between the two ends. Otherwise there are four blends,
    // and indices 6 and 7 are the fixed values 0 and 255.
    if (a[0] > a[1])
    {
        // Weights move from a[0] to a[1] in sevenths, and the + 3 rounds to nearest: 170 and 100
        // give (6 * 170 + 100 + 3) / 7 = 160 for k = 2.
        for (int k = 2; k < 8; ++k)
            a[k] = ((8 - k) * a[0] + (k - 1) * a[1] + 3) / 7;
    }
    else
    {
        for (int k = 2; k < 6; ++k)
            a[k] = ((6 - k) * a[0] + (k - 1) * a[1] + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    uint64 bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0x00FFFFFFu) | uint32(a[(bits >> (3 * i)) & 7]) << 24;
}

void DxtEncodeNormalMapBlock(const uint8 red[16], const uint8 green[16], uint8 out[16])
{
    // Clearing first lets both halves skip their indices when a channel is flat: index 0 then
    // picks the first endpoint for each pixel.
    std::memset(out, 0, 16);

    int minR = 255, maxR = 0, minG = 255, maxG = 0;
    for (int i = 0; i < 16; ++i)
    {
        if (red[i] < minR)
            minR = red[i];
        if (red[i] > maxR)
            maxR = red[i];
        if (green[i] < minG)
            minG = green[i];
        if (green[i] > maxG)
            maxG = green[i];
    }

    // Alpha half: x.
    out[0] = uint8(maxR);
    out[1] = uint8(minR);
    if (minR != maxR)
    {
        // Steps count up from the minimum here, the reverse of EncodeAlphaHalf, so the order of
        // the codes is reversed too. With red from 100 to 170, 150 is step 5 and becomes index 3,
        // which decodes to 150.
        static const uint8 code[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        const float s = 7.0f / float(maxR - minR);
        const float offset = float(-minR) * s;
        uint64 bits = 0;
        for (int i = 0; i < 16; ++i)
        {
            // In the default rounding mode nearbyint sends halves to the even step, unlike the +
            // 0.5 in EncodeAlphaHalf: 2.5 becomes 2, not 3. Using one method for both would change
            // output bytes.
            int t = int(std::nearbyint(float(red[i]) * s + offset));
            t = t < 0 ? 0 : (t > 7 ? 7 : t);
            bits |= uint64(code[t]) << (3 * i);
        }
        PutIndexBits48(out + 2, bits);
    }

    // Colour half: y in the green bits.
    const uint16 cmin = uint16((minG & 0xFC) << 3), cmax = uint16((maxG & 0xFC) << 3);
    // The words hold the top six bits of green in the 5:6:5 position: 200 becomes 50 << 5. Greens
    // that differ only in the low two bits count as equal, and one word with zero indices is
    // enough.
    if (cmin == cmax)
    {
        StoreU16(out + 8, cmin);
        return;
    }
    // Limits halfway between the four palette levels, at one sixth, a half and five sixths of the
    // range: greens from 0 to 60 give 10, 30 and 50.
    const int mid = (minG + maxG) >> 1;
    const int tlo = (5 * minG + maxG) / 6;
    const int thi = (minG + 5 * maxG) / 6;
    uint32 bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        const int g = green[i];
        // c is numbered as if the minimum were the first endpoint. The maximum is stored first, so
        // the XOR swaps 0 with 1 and 2 with 3. In the 0 to 60 case green 20 gets c = 2 and index
        // 3, which decodes to 20.
        const uint32 c = g <= tlo ? 0u : g <= mid ? 2u : g <= thi ? 3u : 1u;
        bits |= (c ^ 1u) << (2 * i);
    }
    // cmax is strictly above cmin here, so the order of the words selects four colours as well.
    StoreU16(out + 8, cmax);
    StoreU16(out + 10, cmin);
    for (int k = 0; k < 4; ++k)
        out[12 + k] = uint8(bits >> (8 * k));
}

void DxtEncodeOpaqueDXT1(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width,
                         int32 height)
{
    // Eight bytes per block, so a row 10 pixels wide writes 3 blocks, 24 bytes; dstPitch should be
    // no smaller.
    EncodeRect(dst, dstPitch, src, srcPitch, width, height, 8, DxtEncodeOpaqueBlock);
}

void DxtEncodeAlphaDXT1(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width,
                        int32 height)
{
    EncodeRect(dst, dstPitch, src, srcPitch, width, height, 8, DxtEncodeAlphaBlock);
}

void DxtEncodeDXT5(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    // DXT5 blocks are twice as large as DXT1 blocks, since each has its own eight bytes of alpha.
    EncodeRect(dst, dstPitch, src, srcPitch, width, height, 16, DxtEncodeDXT5Block);
}

void DxtDecodeDXT1(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    // Alpha comes out as 0 or 255 only, as a DXT1 block has no values between.
    DecodeRect(dst, dstPitch, src, srcPitch, width, height, 8, DxtDecodeDXT1Block);
}

void DxtDecodeDXT5(uint8* dst, int32 dstPitch, const uint8* src, int32 srcPitch, int32 width, int32 height)
{
    DecodeRect(dst, dstPitch, src, srcPitch, width, height, 16, DxtDecodeDXT5Block);
}
