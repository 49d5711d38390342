#pragma once
// What the model, animation, mesh and BSP-builder tests share: a scratch
// folder for ".4dp" sources, a fresh log to look for messages in, and
// builders of small source texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/model/ModelSource.h"
#include "support/TempDir.h"

class ModelTestBase : public testing::Test
{
protected:
    void SetUp() override { GLogger::OpenLogFile(LogPath().c_str(), "ModelTest", 1); }
    void TearDown() override { GLogger::CloseLogFile(); }

    std::string LogPath() const { return Dir / "test.log"; }
    // Everything logged so far; the log starts again empty.
    std::string Log()
    {
        GLogger::CloseLogFile();
        std::string text = ReadWholeFile(LogPath());
        GLogger::OpenLogFile(LogPath().c_str(), "ModelTest", 1);
        return text;
    }
    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = Dir / name;
        WriteWholeFile(path, text);
        return path;
    }

    TempDir Dir;
};

inline std::string StreamBytes(GStreamBuffer& stream)
{
    std::string bytes(stream.GetSize(), '\0');
    stream.Rewind();
    if (!bytes.empty())
        stream.Read(bytes.data(), uint32(bytes.size()));
    stream.Rewind();
    return bytes;
}

// A Bezier curve's text with keys (time, value) and zero tangents.
inline std::string CurveText(const char* before, const char* after, const std::string& keys, int count)
{
    return std::string("G4DPTrackFloatBezier { enum G4DPTrackOORType Before = ") + before +
           "; enum G4DPTrackOORType After = " + after + "; struct G4DPKeyFloatBezier[] Keys = " +
           std::to_string(count) + " {" + keys + "}; }";
}

// count keys from t0 in steps of dt; value = base + index.
inline std::string GridKeys(int count, double t0, double dt, double base)
{
    std::string keys;
    for (int i = 0; i < count; ++i)
    {
        char key[160];
        std::snprintf(key, sizeof key, "%s{ float Time = %.9g; float Value = %.9g; float In = 0; float Out = 0; }",
                      i ? ", " : "", t0 + dt * i, base + i);
        keys += key;
    }
    return keys;
}

// ---------------------------------------------------------------------------
// A closed cube of side 2 around the origin: vertex i has the coordinates
// of bits 2 (x), 1 (y) and 0 (z) of i, -1 or +1; every triangle's
// (p1 - p0) x (p2 - p0) points out of the box. Texture coordinate i belongs
// to vertex i, so corners at one position share one.


inline const uint32 kCubeFaces[12][3] = {
    {0, 1, 3}, {0, 3, 2},  // -x
    {4, 6, 7}, {4, 7, 5},  // +x
    {0, 4, 5}, {0, 5, 1},  // -y
    {2, 3, 7}, {2, 7, 6},  // +y
    {0, 2, 6}, {0, 6, 4},  // -z
    {1, 5, 7}, {1, 7, 3},  // +z
};

inline GPoint3 CubeCorner(int i, float half = 1.0f)
{
    return GPoint3(i & 4 ? half : -half, i & 2 ? half : -half, i & 1 ? half : -half);
}

// groupOfSide gives the smoothing-group bits of side s (0..5).
template <typename Groups> void FillCube(G4DPMesh& mesh, Groups groupOfSide, float half = 1.0f)
{
    for (int i = 0; i < 8; ++i)
    {
        mesh.Vertices.Add(CubeCorner(i, half));
        mesh.TexCoords.Add(GTexCoords(float(i & 4 ? 1 : 0), float(i & 2 ? 1 : 0)));
    }
    for (int f = 0; f < 12; ++f)
    {
        G4DPFace face;
        for (int c = 0; c < 3; ++c)
            face.Vertices[c] = face.TexCoords[c] = kCubeFaces[f][c];
        face.SmoothingGroup = groupOfSide(f / 2);
        face.MaterialID = 0;
        mesh.Faces.Add(face);
    }
    G4DPMaterialData material;
    material.Name = "cube.mtl";
    mesh.Materials.Add(material);
}
