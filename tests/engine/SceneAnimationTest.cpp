// Model animation: the sequence state machine, node evaluation with
// cross-fades, layers, root motion, position-only inheritance, vertex keys,
// sway and the automatic looping of static models; prototypes that refer
// outside their own tables.

#include <cmath>
#include <functional>

#include "SceneTestSupport.h"

namespace
{
// position = start + velocity x t.
struct LinearPosition : GITrackPosition
{
    LinearPosition(GVector3 s, GVector3 v) : Start(s), Velocity(v) {}
    GVector3* Evaluate(GVector3* out, float t) const override
    {
        *out = Start + Velocity * t;
        return out;
    }
    GVector3 Start, Velocity;
};

struct SequenceSpec
{
    const char* Name;
    float Length;
    int32 Next;
    float Intro = 0.0f;
    float Speed = 0.0f;
};

GQuaternion TurnY(float angle)
{
    GQuaternion q;
    q.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), angle);
    return q;
}

void ExpectNear(const GVector3& a, const GVector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

class SceneAnimationTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
        View_ = View(GVector3(0.0f, 0.0f, -50.0f));
    }

    // A prototype of cubes (see Prototype) given sequences in name order;
    // every node animation starts at the rest pose. Axis flags off, so that
    // the numbers read plainly.
    GPModel& Animated(const std::string& name, std::vector<float> halves, std::vector<int> parents,
                      std::vector<SequenceSpec> sequences, uint32* handle = nullptr)
    {
        const uint32 h = Prototype(name, halves, parents);
        if (handle != nullptr)
            *handle = h;
        GPModel& proto = *Engine->GetModelPrototype(h);
        proto.SwapAxes = false;
        proto.NegateZ = false;
        for (const SequenceSpec& spec : sequences)
        {
            GPModelSequence& s = proto.Sequences[proto.Sequences.AddEmpty()];
            s.Name = spec.Name;
            s.Length = spec.Length;
            s.NextSequence = spec.Next;
            s.IntroLength = spec.Intro;
            s.TranslationSpeed = spec.Speed;
            s.NodeAnimations.Clear(proto.Nodes.GetCount());
        }
        return proto;
    }
    GModel* Instance(GPModel& proto, uint32 handle, bool dynamic = true)
    {
        (void)proto;
        return Model(handle, dynamic);
    }
    std::unique_ptr<GViewport> View_;
};

// a loops (1 s); b stops (1 s, 0.5 s intro); c chains to d (0.5 s, 0.2 s
// intro); d chains to a (0.5 s, 0.4 s intro, 2 units per second).
std::vector<SequenceSpec> StateTable()
{
    return {{"a_loop", 1.0f, -2}, {"b_stop", 1.0f, -1, 0.5f}, {"c_chain", 0.5f, 3, 0.2f},
            {"d_chain", 0.5f, 0, 0.4f, 2.0f}};
}
} // namespace

TEST_F(SceneAnimationTest, TheSequenceStateLoopsStopsChainsAndCrossFades)
{
    uint32 handle = 0;
    GPModel& proto = Animated("states", {1.0f}, {}, StateTable(), &handle);
    GModel* model = Instance(proto, handle);
    auto expect = [&](int32 current, int32 previous, float time, float blend, const char* step)
    {
        const GSequenceState& s = model->GetSequenceState();
        EXPECT_EQ(s.Current, current) << step;
        EXPECT_EQ(s.Previous, previous) << step;
        EXPECT_NEAR(s.Time, time, 1e-5f) << step;
        EXPECT_NEAR(s.Blend, blend, 1e-5f) << step;
    };
    EXPECT_EQ(model->FindSequence("C_CHAIN"), 2);
    EXPECT_EQ(model->FindSequence("none"), -1);
    EXPECT_EQ(model->GetSequenceCount(), 4);
    EXPECT_STREQ(model->GetSequenceNameByIndex(1), "b_stop");
    EXPECT_EQ(model->GetSequenceNameByIndex(4), nullptr);
    EXPECT_EQ(model->GetSequenceLengthByIndex(-1), 0.0f);
    EXPECT_EQ(model->GetSequenceBlendTime("d_chain"), 0.4f);
    EXPECT_EQ(model->GetSequenceLength("none"), 0.0f);

    // The playing sequence is not restarted.
    EXPECT_FALSE(model->PlaySequence("a_loop", false));
    EXPECT_FALSE(model->PlaySequence("none", false));
    model->AdvanceSequence(2.25f);
    expect(0, -1, 0.25f, 1.0f, "loop wraps");
    model->AdvanceSequence(-0.5f);
    expect(0, -1, 0.75f, 1.0f, "negative step wraps back");
    // Speed 0: distance does nothing.
    model->AdvanceSequenceByDistance(5.0f);
    expect(0, -1, 0.75f, 1.0f, "no translation speed");

    // Chain with overshoot: 0.1 s into d, cross-faded from c over 0.4 s.
    EXPECT_TRUE(model->PlaySequence("c_chain", false));
    model->AdvanceSequence(0.6f);
    expect(3, 2, 0.1f, 0.25f, "chain");
    EXPECT_NEAR(model->GetSequenceState().PreviousTime, 0.6f, 1e-5f);
    // By distance: 0.2 units at 2 units per second is 0.1 s.
    model->AdvanceSequenceByDistance(0.2f);
    expect(3, 2, 0.2f, 0.5f, "by distance");
    // A long step chains through several sequences at once.
    EXPECT_TRUE(model->PlaySequence("c_chain", false));
    model->AdvanceSequence(1.25f);
    expect(0, -1, 0.25f, 1.0f, "two chains");
    EXPECT_EQ(model->GetSequenceName(), GBaseString<char>("a_loop"));

    // A stopping sequence holds its end.
    EXPECT_TRUE(model->PlaySequence("b_stop", false));
    model->AdvanceSequence(3.0f);
    expect(1, -1, 1.0f, 1.0f, "stop");

    // A cross-fade less than half done keeps its source...
    EXPECT_TRUE(model->PlaySequence("a_loop", false));
    model->AdvanceSequence(0.3f);
    EXPECT_TRUE(model->PlaySequence("b_stop", true));
    expect(1, 0, 0.0f, 0.0f, "fade starts at 0");
    model->AdvanceSequence(0.1f);
    expect(1, 0, 0.1f, 0.2f, "fading");
    EXPECT_TRUE(model->PlaySequence("c_chain", true));
    expect(2, 0, 0.0f, 0.0f, "source kept below half");
    EXPECT_NEAR(model->GetSequenceState().PreviousTime, 0.4f, 1e-5f);
    // ...one past half takes the sequence it was fading to.
    EXPECT_TRUE(model->PlaySequence("b_stop", true));
    model->AdvanceSequence(0.4f);
    EXPECT_TRUE(model->PlaySequence("c_chain", true));
    expect(2, 1, 0.0f, 0.0f, "source replaced above half");
    // A negative step ends the fade.
    model->AdvanceSequence(-0.1f);
    expect(2, -1, 0.4f, 1.0f, "negative step ends fade");
    // Restart with blend fades from the sequence's own pose.
    model->RestartSequence(true);
    expect(2, 2, 0.0f, 0.0f, "restart");
    model->Release();
}

TEST_F(SceneAnimationTest, EvaluationBlendsPosesRemovesRootMotionAndAddsLayers)
{
    uint32 handle = 0;
    // node0: the root-motion node; node1: the body, a second root; node2
    // hangs on the body.
    GPModel& proto = Animated("walker", {0.0f, 1.0f, 0.5f}, {-1, -1, 1},
                              {{"idle", 1.0f, -2}, {"layer_neg", 1.0f, -2}, {"layer_pos", 1.0f, -2},
                               {"walk", 1.0f, -2, 1.0f}},
                              &handle);
    GPModelSequence& idle = proto.Sequences[0];
    GPModelSequence& walk = proto.Sequences[3];
    idle.NodeAnimations[1].LocalNodePosition = GVector3(0.0f, 1.0f, 0.0f);
    idle.NodeAnimations[2].LocalNodePosition = GVector3(0.0f, 1.0f, 0.0f);
    // Walking moves the root and the body 2 units forward per second.
    walk.NodeAnimations[0].PositionTrack = new LinearPosition(GVector3(0, 0, 0), GVector3(0, 0, 2));
    walk.NodeAnimations[1].PositionTrack = new LinearPosition(GVector3(0, 3, 0), GVector3(0, 0, 2));
    walk.NodeAnimations[2].LocalNodePosition = GVector3(0.0f, 1.0f, 0.0f);
    proto.Sequences[2].NodeAnimations[1].LocalNodeRotation = TurnY(1.5707964f);
    proto.Sequences[2].NodeAnimations[1].LocalNodePosition = GVector3(2.0f, 1.0f, 0.0f);
    proto.Sequences[1].NodeAnimations[1].LocalNodeRotation = TurnY(-1.5707964f);

    GModel* model = Instance(proto, handle);
    model->SetPosition(GVector3(10.0f, 0.0f, 0.0f));
    ExpectNear(model->GetNodePosition(1), GVector3(10.0f, 1.0f, 0.0f), "idle body");
    ExpectNear(model->GetNodePosition(2), GVector3(10.0f, 2.0f, 0.0f), "idle head");

    // Half-way through the cross-fade: half the way between the poses.
    EXPECT_TRUE(model->PlaySequence("walk", true));
    model->AdvanceSequence(0.5f);
    ExpectNear(model->GetNodePosition(1), GVector3(10.0f, 2.0f, 0.0f), "blended body");
    // Once faded in: node 0 stays in animation space and the body keeps
    // its place relative to it, so root motion is taken out.
    model->AdvanceSequence(0.6f);
    ExpectNear(model->GetNodePosition(0), GVector3(0.0f, 0.0f, 2.0f * 0.1f), "root in animation space");
    ExpectNear(model->GetNodePosition(1), GVector3(10.0f, 3.0f, 0.0f), "body stays");
    ExpectNear(model->GetNodePosition(2), GVector3(10.0f, 4.0f, 0.0f), "head on body");

    // Layers: half the rest-pose difference toward the positive or the
    // negative sequence.
    EXPECT_TRUE(model->PlaySequence("idle", false));
    const int32 layer = model->AddAnimationLayer("idle", "layer_pos", "layer_neg");
    const int32 unknown = model->AddAnimationLayer("idle", "none", "none");
    EXPECT_NE(layer, unknown);
    model->SetAnimationLayerBlend(unknown, 1.0f); // falls back to the base: no effect
    model->SetAnimationLayerBlend(layer, 0.5f);
    GMatrix3 expected;
    TurnY(0.7853982f).ToMatrix(expected);
    const GMatrix3 half = model->GetNodeMatrix(1);
    ExpectNear(half.GetXAxis(), expected.GetXAxis(), "positive layer rotation");
    ExpectNear(half.GetTranslation(), GVector3(11.0f, 1.0f, 0.0f), "positive layer position");
    model->SetAnimationLayerBlend(layer, -0.5f);
    TurnY(-0.7853982f).ToMatrix(expected);
    ExpectNear(model->GetNodeMatrix(1).GetXAxis(), expected.GetXAxis(), "negative layer rotation");
    model->RemoveAnimationLayer(layer);
    ExpectNear(model->GetNodeMatrix(1).GetXAxis(), GVector3(1.0f, 0.0f, 0.0f), "layer removed");
    EXPECT_DEATH(model->SetAnimationLayerBlend(layer, 1.0f), "Invalid animation layer: 0");
    EXPECT_DEATH(model->RemoveAnimationLayer(7), "Invalid animation layer: 7");
    EXPECT_DEATH(model->AddAnimationLayer("nothing", "idle", "idle"), "Invalid base_sequence_id: 'nothing'");
    model->Release();
}

TEST_F(SceneAnimationTest, PositionOnlyInheritanceFollowsTheParentsPlaceNotItsTurn)
{
    uint32 handle = 0;
    GPModel& proto = Animated("turret", {0.0f, 1.0f, 0.5f, 0.5f}, {-1, -1, 1, 1}, {{"rest", 1.0f, -2}}, &handle);
    GPModelSequence& rest = proto.Sequences[0];
    rest.NodeAnimations[1].LocalNodeRotation = TurnY(1.5707964f);
    for (int n : {2, 3})
        rest.NodeAnimations[n].LocalNodePosition = GVector3(1.0f, 0.0f, 0.0f);
    rest.NodeAnimations[2].InheritanceFlags = 56;
    rest.NodeAnimations[3].InheritanceFlags = 8; // anything else inherits fully
    GModel* model = Instance(proto, handle);
    model->SetPosition(GVector3(0.0f, 5.0f, 0.0f));
    const GMatrix3 body = model->GetNodeMatrix(1);
    const GMatrix3 follower = model->GetNodeMatrix(2);
    const GMatrix3 child = model->GetNodeMatrix(3);
    ExpectNear(follower.GetTranslation(), body.TransformPoint(GVector3(1.0f, 0.0f, 0.0f)), "place carried");
    ExpectNear(follower.GetXAxis(), GVector3(1.0f, 0.0f, 0.0f), "turn not inherited");
    ExpectNear(child.GetTranslation(), follower.GetTranslation(), "same place");
    ExpectNear(child.GetXAxis(), body.GetXAxis(), "turn inherited");
    model->Release();
}

TEST_F(SceneAnimationTest, VertexKeysAreChosenByTheFrameEvaluation)
{
    uint32 handle = 0;
    GPModel& proto = Animated("flag", {1.0f}, {}, {{"wave", 3.0f, -1}}, &handle);
    GPVertexAnimation* track = new GPVertexAnimation();
    for (int k = 0; k < 3; ++k)
    {
        GPVertexAnimationKey key;
        key.Time = float(k);
        key.BufferHandle = 5 + k;
        key.ByteOffset = 64u * uint32(k);
        track->Keys.Add(key);
    }
    proto.Sequences[0].NodeAnimations[0].VertexTrack = track;
    GModel* model = Instance(proto, handle);
    struct Case
    {
        float Advance;
        int32 Mode;
        uint32 SourceA, ValueA, SourceB;
        float Blend;
    };
    const Case cases[] = {
        {0.0f, 1, 5, 0, 0, 0.0f},     // at the first key
        {0.5f, 2, 5, 0, 6, 0.5f},     // between the first two
        {1.25f, 2, 6, 64, 7, 0.75f},  // between the last two
        {5.0f, 1, 7, 128, 0, 0.0f},   // held at the last
    };
    uint32 stamp = 1;
    for (const Case& c : cases)
    {
        model->AdvanceSequence(c.Advance);
        // Queries never choose keys; the frame update does.
        model->GetNodePosition(0);
        model->Update(View_.get(), ++stamp, nullptr);
        const GMorphSelection& m = model->GetNode(0).Morph;
        EXPECT_EQ(m.Mode, c.Mode) << c.Advance;
        EXPECT_EQ(m.SourceA, c.SourceA) << c.Advance;
        EXPECT_EQ(m.ValueA, c.ValueA) << c.Advance;
        if (c.Mode == 2)
        {
            EXPECT_EQ(m.SourceB, c.SourceB) << c.Advance;
            EXPECT_NEAR(m.Blend, c.Blend, 1e-6f) << c.Advance;
        }
    }
    model->Release();
}

TEST_F(SceneAnimationTest, SwayingModelsWaitForTheDrawAndStaticAnimatedModelsLoopBySceneTime)
{
    const uint32 bush = Prototype("bush", {1.0f});
    Engine->GetModelPrototype(bush)->SwapAxes = false;
    GModel* swaying = Model(bush, false);
    swaying->SetFlags(GModel::FlagSway);
    swaying->SetSwayPhase(0.3f);
    Scene->AdvanceSceneTime(1500000);
    swaying->Update(View_.get(), 1, nullptr);
    const GVector3 first = swaying->GetNode(0).FrameMatrix.GetYAxis();
    EXPECT_GT(std::fabs(first.x) + std::fabs(first.z), 1e-3f); // leaning
    // Nothing changed: the next update leaves the evaluation to the draw.
    Scene->AdvanceSceneTime(700000);
    swaying->Update(View_.get(), 2, nullptr);
    EXPECT_EQ(swaying->GetNode(0).FrameMatrix.GetYAxis(), first);
    swaying->Render(View_.get(), PASS_NORMAL);
    EXPECT_NE(swaying->GetNode(0).FrameMatrix.GetYAxis(), first);
    // Without the flag the same model stands upright.
    swaying->SetFlags(0);
    swaying->SetPosition(GVector3(0.0f, 0.0f, 1.0f));
    swaying->Update(View_.get(), 3, nullptr);
    ExpectNear(swaying->GetNode(0).FrameMatrix.GetYAxis(), GVector3(0.0f, 1.0f, 0.0f), "upright");
    swaying->Release();

    uint32 handle = 0;
    GPModel& proto = Animated("mill", {1.0f}, {}, {{"turn", 2.0f, -2}}, &handle);
    proto.Sequences[0].NodeAnimations[0].PositionTrack = new LinearPosition(GVector3(0, 0, 0), GVector3(1, 0, 0));
    GModel* mill = Model(handle, false);
    // Scene time is 2.2 s: 0.2 s into the 2 s loop.
    mill->Update(View_.get(), 1, nullptr);
    EXPECT_NEAR(mill->GetSequenceTime(), 0.2f, 1e-5f);
    EXPECT_NEAR(mill->GetNode(0).FrameMatrix.GetTranslation().x, 0.2f, 1e-5f);
    EXPECT_TRUE(mill->IsFrameStale()); // evaluated every frame
    mill->Release();
}

TEST_F(SceneAnimationTest, IndicesOutsideTheirTablesMakeABrokenModelThatIsNeverDrawn)
{
    struct Case
    {
        const char* Name;
        std::function<void(GPModel&)> Damage;
        const char* Message;
    };
    const Case cases[] = {
        {"parent", [](GPModel& p) { p.Nodes[1].Parent = 5; }, "invalid parent of node 1"},
        {"forward", [](GPModel& p) { p.Nodes[0].Parent = 1; }, "invalid parent of node 0"},
        {"bone",
         [](GPModel& p) {
             G4DPBone bone;
             bone.Bone = 9;
             p.Nodes[0].Bones.Add(bone);
         },
         "invalid bone node in node 0"},
        {"next", [](GPModel& p) { p.Sequences[0].NextSequence = 4; }, "invalid next sequence of sequence 0"},
    };
    for (const Case& c : cases)
    {
        uint32 handle = 0;
        GPModel& proto = Animated(std::string("broken_") + c.Name, {1.0f, 1.0f}, {-1, 0}, {{"seq", 1.0f, -2}}, &handle);
        c.Damage(proto);
        GModel* model = Model(handle, true);
        EXPECT_TRUE(model->IsBroken()) << c.Name;
        EXPECT_NE(Log().find(c.Message), std::string::npos) << c.Name;
        model->AdvanceSequence(0.5f);
        EXPECT_FALSE(model->PlaySequence("seq", true)) << c.Name;
        model->SetPosition(GVector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(model->GetNodePosition(1), GVector3(1.0f, 2.0f, 3.0f)) << c.Name;
        model->Update(View_.get(), 1, nullptr);
        const int before = Engine->GetPendingRenderBlockCount();
        model->Render(View_.get(), PASS_NORMAL);
        EXPECT_EQ(Engine->GetPendingRenderBlockCount(), before) << c.Name;
        model->Release();
    }
}
