#pragma once
// A scene of its own (outside the engine's table) whose drawing steps a
// test can call one by one, with a 64 x 64 terrain whose parcels are all
// drawn, and readers for what the steps sent to the recording device.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/terrain/Terrain.h"

class OverlayScene : public GScene
{
public:
    explicit OverlayScene(GEngine& engine) : GScene(engine, -1, false) {}
    using GScene::RenderGroundRects;
    using GScene::RenderLineGroups;
    using GScene::RenderSkyBox;
    using GScene::RenderWeather;
    using GScene::RenderWires;
    using GScene::UpdateWeather;
};

class OverlaySceneTest : public SceneDoubleTest<OverlayScene>
{
protected:
    void MakeOverlay(int cells = 64)
    {
        Terrain = MakeDouble(cells);
        if (Terrain != nullptr)
            ShowAllParcels();
    }
    void ShowAllParcels()
    {
        for (int px = 0; px < Terrain->GetParcelsX(); ++px)
            for (int pz = 0; pz < Terrain->GetParcelsZ(); ++pz)
            {
                Terrain->GetParcel(px, pz).Visible = 1;
                Terrain->GetParcel(px, pz).EdgeKind = kEdgeOpen;
            }
    }
    // Heights of the terrain's vertex grid from a function of (x, z).
    template <typename F> void ShapeTerrain(F height)
    {
        GField<float> heights(Terrain->GetHeights());
        GField<float> fine(Terrain->GetFineHeights());
        for (int z = 0; z <= Terrain->GetHeight(); ++z)
            for (int x = 0; x <= Terrain->GetWidth(); ++x)
                heights(x, z) = height(float(x), float(z));
        for (int z = 0; z <= 2 * Terrain->GetHeight(); ++z)
            for (int x = 0; x <= 2 * Terrain->GetWidth(); ++x)
                fine(x, z) = height(0.5f * float(x), 0.5f * float(z));
    }

    // The vertices of the last draw from the dynamic ring, as T.
    template <typename T> std::vector<T> LastRingVertices(size_t count)
    {
        const Platform::GDeviceCall* lock = Recording->Last("LockBuffer");
        std::vector<uint8> bytes;
        EXPECT_TRUE(Recording->ReadContents(Platform::GDeviceHandle(lock->Args[0]), 0, 0, bytes));
        std::vector<T> out(count);
        const size_t offset = size_t(lock->Args[1]);
        if (offset + count * sizeof(T) <= bytes.size())
            std::memcpy(out.data(), bytes.data() + offset, count * sizeof(T));
        return out;
    }
    // Draw calls of one name with their primitive type, as (type, count).
    std::vector<std::pair<int64, int64>> Draws(const char* name = "DrawPrimitive")
    {
        std::vector<std::pair<int64, int64>> out;
        for (const Platform::GDeviceCall* call : Recording->Named(name))
            out.emplace_back(call->Args[0], name[std::strlen(name) - 1] == 'P' ? call->Args[1] : call->Args[2]);
        return out;
    }

    OverlayScene*& Overlay = Double;
    GTerrain* Terrain = nullptr;
};
