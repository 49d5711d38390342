#pragma once
// What the scene tests share: an engine on the recording back end (or the
// caller's), a scene with a fake clock, model prototypes made from small
// authored sources, a camera, and an effect that stands in for the effects
// subsystem so that the scene's effect table can be driven.

#include <filesystem>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ModelTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"
#include "engine/effect/Effect.h"
#include "engine/model/PModel.h"
#include "engine/scene/Model.h"

// A live effect with a number of components, each holding one reference;
// Stop and Kill end them all. Render and Update calls are written to a
// shared log.
class FakeEffect : public GEffect
{
public:
    static inline int Components = 1;
    static inline std::vector<std::string>* Trace = nullptr;

    explicit FakeEffect(uint32 handle) : GEffect(nullptr, nullptr, int32(handle)), Live(Components)
    {
        Refs = 1 + Live;
    }
    int AddRef() override { return ++Refs; }
    int Release() override { return --Refs; } // deleting is the scene's job
    int GetRefCount() override { return Refs; }
    void Stop() override { Kill(); }
    void Kill() override
    {
        Refs -= Live;
        Live = 0;
    }
    GVector3 GetPosition() override { return World.GetTranslation(); }
    void SetPosition(const GVector3& position) override { World.SetTranslation(position); }
    void SetDirection(const GVector3& direction, float value) override
    {
        Direction = direction.GetNormalized();
        Value = value;
    }
    void SetVisible(bool visible) override { Visible = visible; }
    void SetAlpha(float alpha) override { Alpha = alpha; }
    void OnParentLost() override { Stop(); }
    void Update(GIViewport*, uint32 frameStamp, const GMatrix3*) override
    {
        if (UpdateFrame >= frameStamp)
            return;
        UpdateFrame = frameStamp;
        Log("update " + std::to_string(SceneIndex));
    }
    void Render(GIViewport*, int32 layer, const GArray<GPlane>*) override
    {
        Log("render " + std::to_string(SceneIndex) + " layer " + std::to_string(layer));
    }
    int32 GetLiveComponentCount() const override { return Live; }

    static GEffect* Create(GIEffectSite&, uint32, uint32 handle) { return new FakeEffect(handle); }

    int Live;
    int Refs;
    GVector3 Direction{0.0f, 0.0f, 0.0f};
    float Value = 0.0f;
    bool Visible = true;
    float Alpha = 1.0f;

private:
    static void Log(const std::string& line)
    {
        if (Trace != nullptr)
            Trace->push_back(line);
    }
};

class SceneTestBase : public EngineTestBase
{
protected:
    void SetUp() override
    {
        EngineTestBase::SetUp();
        std::filesystem::create_directories(Dir / "models");
    }
    void TearDown() override
    {
        GEffect::SetCreator(nullptr);
        FakeEffect::Trace = nullptr;
        FakeEffect::Components = 1;
        if (Scene != nullptr)
            Scene->Release();
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }

    // Engine options are set before the scene is made (its buffers follow
    // them).
    void StartEngine()
    {
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
    }
    void MakeScene()
    {
        Scene = static_cast<GScene*>(Engine->CreateScene(false));
        Scene->SetClock([this] { return Now; });
    }

    // A prototype of cubes of the given half sizes, each a root node
    // ("node0", "node1", ...) unless parents says otherwise.
    uint32 Prototype(const std::string& name, std::vector<float> halves, std::vector<int> parents = {})
    {
        G4DPModel model;
        for (size_t i = 0; i < halves.size(); ++i)
        {
            G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
            node.Name = ("node" + std::to_string(i)).c_str();
            node.Parent = i < parents.size() ? parents[i] : -1;
            if (halves[i] > 0.0f)
            {
                node.Mesh = new G4DPMesh();
                FillCube(*node.Mesh, [](int) { return 1u; }, halves[i]);
            }
        }
        const std::string file = "models/" + name + ".4dp";
        EXPECT_TRUE(GRTTI::SaveVariablesAsText((Dir / file).c_str(), model, GRTTIUnits()));
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, file.c_str(), 1.0f, nullptr, 0, false);
    }

    GModel* Model(uint32 prototype, bool dynamic)
    {
        return static_cast<GModel*>(Scene->CreateModel(prototype, dynamic ? 1 : 0));
    }

    // An 800 x 600 view with a 90° field of view from `position`.
    std::unique_ptr<GViewport> View(const GVector3& position, float yaw = 0.0f, float pitch = 0.0f)
    {
        auto view = std::make_unique<GViewport>(nullptr, 0, 0, 800, 600);
        view->SetProjection(1.5707964f, 1.0f, 150.0f);
        view->SetCamera(position, yaw, pitch, 0.0f);
        return view;
    }

    GEngine* Engine = nullptr;
    GScene* Scene = nullptr;
    double Now = 0.0;
};

// A test's own scene double (outside the engine's table, made from the
// engine as GScene is) over an engine that has the project's shaders; the
// double is released, with its terrain, when the test ends.
template <typename DoubleScene> class SceneDoubleTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        // The passes bind the project's shaders, compiled when first drawn.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        StartEngine();
    }
    void TearDown() override
    {
        if (Double != nullptr)
        {
            if (Double->GetTerrain() != nullptr)
                Double->DestroyTerrain();
            Double->Release();
        }
        SceneTestBase::TearDown();
    }
    // Engine options first: the scene's buffers follow them. A terrain of
    // cells x cells when cells is above 0.
    GTerrain* MakeDouble(int cells)
    {
        Double = new DoubleScene(*Engine);
        Double->SetClock([this] { return Now; });
        return cells > 0 ? Double->CreateTerrain(cells, cells, 1) : nullptr;
    }

    DoubleScene* Double = nullptr;
};
