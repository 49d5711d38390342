// The lens-flare component against a real scene on the recording device:
// the visibility steps from the test quad's pixel count, one query per
// viewport and scene frame read in the next (the first read at once), a
// hidden effect neither tested nor drawn, the step cap, the first sheet
// cell and the component's end.

#include "EffectComponentTestSupport.h"
#include "engine/effect/FlareEffect.h"

namespace
{
class FlareEffectTest : public EffectComponentTestBase
{
protected:
    // Colour (1, 0.5, 0.25, 0.8); size rising from 40 to 140 pixels over
    // one second.
    static GPFlareEffect* Flare(float duration)
    {
        auto* flare = new GPFlareEffect();
        flare->Duration = duration;
        flare->Color = GColor(1.0f, 0.5f, 0.25f, 0.8f);
        auto* size = new GPCurveLinearScalar(40.0f);
        size->Keys.Add(GPCurveScalarKey{1.0f, 140.0f});
        delete flare->Size;
        flare->Size = size;
        return flare;
    }
    static GFlareEffect* Component(GEffect* effect)
    {
        const int32 slot = effect->Components.FindNextUsed(-1);
        return slot >= 0 ? static_cast<GFlareEffect*>(effect->Components[slot]) : nullptr;
    }
    static float AlphaOf(const GFlareVertex& v) { return float(v.Colour >> 24) / 255.0f; }
};
} // namespace

TEST_F(FlareEffectTest, VisibilityFollowsTheTestQuadsVisiblePixels)
{
    struct Case
    {
        uint32 Pixels;
        float Visibility;
    };
    const Case cases[] = {{0, 0.0f}, {12, 0.0f}, {13, 0.01f}, {62, 0.5f}, {112, 1.0f}, {400, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GFlareEffect::VisibilityOf(c.Pixels), c.Visibility) << c.Pixels;

    const uint32 prototype = Prototype({Flare(0.0f)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Pixels);
        Recording->OcclusionPixels = c.Pixels;
        GEffect* effect = Start(prototype);
        GFlareEffect* flare = Component(effect);
        ASSERT_NE(flare, nullptr);
        const size_t queries = Recording->Count("CreateQuery");
        Frame(0.05);
        // The first frame reads the query it has just issued.
        EXPECT_EQ(Recording->Count("CreateQuery"), queries + 1);
        EXPECT_FLOAT_EQ(flare->Visibility, c.Visibility);
        // Prepared: size 45 at 0.05 s, alpha 0.8.
        EXPECT_NEAR(flare->Quad[0].Size, 45.0f, 1e-4f);
        EXPECT_NEAR(AlphaOf(flare->Quad[0]), 0.8f, 0.5f / 255.0f);
        if (c.Visibility > 0.0f)
        {
            // Alpha × visibility, size × (visibility + 1) / 2.
            for (const GFlareVertex& v : flare->Drawn)
            {
                EXPECT_NEAR(AlphaOf(v), 0.8f * c.Visibility, 1.5f / 255.0f);
                EXPECT_NEAR(v.Size, 45.0f * (c.Visibility + 1.0f) * 0.5f, 1e-4f);
            }
        }
        effect->Kill();
        effect->Release();
        Frame(0.05);
    }
}

TEST_F(FlareEffectTest, EachFrameIssuesOneQueryAndReadsTheLastFramesOne)
{
    Recording->OcclusionPixels = 62;
    GEffect* effect = Start(Prototype({Flare(0.0f)}));
    GFlareEffect* flare = Component(effect);
    ASSERT_NE(flare, nullptr);

    const size_t queries = Recording->Count("CreateQuery");
    Frame(0.05);
    ASSERT_EQ(flare->Queries.size(), 1u);
    EXPECT_EQ(flare->Queries[0].Viewport, View_.get());

    // The next frame reads the first query and issues its own; a query two
    // frames old goes.
    Recording->OcclusionPixels = 112;
    Frame(0.05);
    ASSERT_EQ(flare->Queries.size(), 2u);
    EXPECT_FLOAT_EQ(flare->Visibility, 0.5f) << "last frame's count";
    Frame(0.05);
    ASSERT_EQ(flare->Queries.size(), 2u);
    // Held: the last two frames' (the first one's slot may serve again).
    EXPECT_EQ(flare->Queries[0].Frame + 1, flare->Queries[1].Frame);
    EXPECT_NE(flare->Queries[0].Handle, flare->Queries[1].Handle);
    EXPECT_EQ(Recording->Count("CreateQuery"), queries + 3);
    EXPECT_FLOAT_EQ(flare->Visibility, 1.0f);

    // The component's end takes its queries with it.
    const std::vector<GFlareEffect::Query> held = flare->Queries;
    effect->Kill();
    effect->Release();
    Frame(0.05);
    for (const GFlareEffect::Query& query : held)
        EXPECT_EQ(Engine->GetQuery(query.Handle), nullptr);
}

TEST_F(FlareEffectTest, AHiddenEffectIsNeitherTestedNorDrawn)
{
    Recording->OcclusionPixels = 200;
    GEffect* effect = Start(Prototype({Flare(0.0f)}));
    effect->SetVisible(false);
    const size_t queries = Recording->Count("CreateQuery");
    Frame(0.05);
    Frame(0.05);
    EXPECT_EQ(Recording->Count("CreateQuery"), queries);
    EXPECT_TRUE(Component(effect)->Queries.empty());
    EXPECT_FLOAT_EQ(Component(effect)->Visibility, 0.0f);
    effect->SetVisible(true);
    Frame(0.05);
    EXPECT_EQ(Recording->Count("CreateQuery"), queries + 1);
    EXPECT_FLOAT_EQ(Component(effect)->Visibility, 1.0f);
    effect->Release();
}

TEST_F(FlareEffectTest, LongStepsAdvanceByATenthAndTheDurationEndsTheFlare)
{
    GEffect* effect = Start(Prototype({Flare(0.25f)}));
    GFlareEffect* flare = Component(effect);
    ASSERT_NE(flare, nullptr);
    Frame(0.5);
    EXPECT_FLOAT_EQ(flare->Elapsed, 0.1f);
    EXPECT_NEAR(flare->Quad[0].Size, 50.0f, 1e-4f);
    // No sheet: the whole texture, first corner top left.
    EXPECT_EQ(flare->Quad[0].U, 0.0f);
    EXPECT_EQ(flare->Quad[0].V, 0.0f);
    EXPECT_EQ(flare->Quad[1].U, 1.0f);
    EXPECT_EQ(flare->Quad[1].V, 1.0f);
    EXPECT_EQ(flare->Quad[0].CornerX, -0.5f);
    EXPECT_EQ(flare->Quad[0].CornerY, 0.5f);
    // A frame with no time changes nothing.
    RealFrame(0.1);
    EXPECT_FLOAT_EQ(flare->Elapsed, 0.1f);
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(effect->GetLiveComponentCount(), 0);
    effect->Release();
}
