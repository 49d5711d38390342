// The authored infantry figure walking, drawn by the scene on OpenGL: the
// skinned body at two times of its walk, whose silhouettes differ where
// the legs swing; the pictures go to build/pictures/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "EngineGLTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelFrames.h"

namespace
{
constexpr uint32 kSize = 128;

uint32 Pixel(const GImage& image, int x, int y)
{
    uint32 pixel = 0;
    std::memcpy(&pixel, image.Data + size_t(y) * size_t(image.Pitch) + size_t(x) * 4, 4);
    return pixel;
}

bool Covered(const GImage& image, int x, int y)
{
    return (Pixel(image, x, y) & 0xFFFFFFu) != (GModelFrames::Background & 0xFFFFFFu);
}

// The pixel of a point in the model's world.
void Project(GViewport& view, const GVector3& point, int& x, int& y)
{
    float fx = 0.0f, fy = 0.0f, scale = 0.0f;
    view.ProjectToScreen(point, fx, fy, scale);
    x = int(fx);
    y = int(fy);
}
} // namespace

// The authored soldier in a frame of its own, on a GL engine over a copy of
// the shaders and unit models; loaded at the game's scale (its source is in
// centimetres, 150 to a world unit).
class ModelAnimationGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        std::filesystem::create_directories(Dir / "models");
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/models/units", Dir / "models/units",
                              std::filesystem::copy_options::recursive);
        std::string failure;
        Engine = StartGLEngine(Dir, Units, Params, failure);
        ASSERT_NE(Engine, nullptr) << failure;
        uint32 handle = 0;
        ASSERT_NE(Engine->LoadModelPrototype(handle, "models/units/soldier.4dp", 1.0f / 150.0f, nullptr, 0, false), 0u);
        Frames = std::make_unique<GModelFrames>(*Engine, handle, kSize, kSize);
        ASSERT_TRUE(Frames->IsValid());
    }
    void TearDown() override
    {
        Frames.reset();
        if (Engine != nullptr)
            EngineInit::DestroyEngine();
        GLogger::CloseLogFile();
    }

    TempDir Dir;
    const GRTTIUnits Units;
    GEngineStartParams Params;
    GEngine* Engine = nullptr;
    std::unique_ptr<GModelFrames> Frames;
};

TEST_F(ModelAnimationGLTest, TheWalkingFigureMovesItsLegsBetweenTwoTimes)
{
    GModelFrames& frames = *Frames;
    {
        GModel& figure = frames.GetModel();
        ASSERT_TRUE(figure.PlaySequence("walk", false));
        GImage* first = frames.Draw();
        figure.AdvanceSequence(0.5f); // the other leg forward
        GImage* second = frames.Draw();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        EXPECT_TRUE(first->SaveTGA(TESS_BINARY_DIR "/pictures/soldier_walk_0.tga", "ModelAnimationGLTest"));
        EXPECT_TRUE(second->SaveTGA(TESS_BINARY_DIR "/pictures/soldier_walk_1.tga", "ModelAnimationGLTest"));

        int coveredFirst = 0, coveredSecond = 0, changed = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x)
            {
                const bool a = Covered(*first, x, y);
                const bool b = Covered(*second, x, y);
                coveredFirst += a ? 1 : 0;
                coveredSecond += b ? 1 : 0;
                changed += a != b ? 1 : 0;
            }
        EXPECT_GT(coveredFirst, 300);
        EXPECT_GT(coveredSecond, 300);
        // The legs swing: a good part of the lower silhouette moved.
        EXPECT_GT(changed, 60) << coveredFirst << " " << coveredSecond;

        // The chest (about 1.3 m up) is drawn in both and stays in place:
        // root motion is taken out of the walk.
        const GVector3 at = figure.GetPosition();
        int cx = 0, cy = 0;
        Project(frames.GetView(), GVector3(at.x, at.y + 0.9f, at.z), cx, cy);
        ASSERT_GE(cx, 0);
        ASSERT_LT(cx, int(kSize));
        ASSERT_GE(cy, 0);
        ASSERT_LT(cy, int(kSize));
        EXPECT_TRUE(Covered(*first, cx, cy)) << std::hex << Pixel(*first, cx, cy);
        EXPECT_TRUE(Covered(*second, cx, cy)) << std::hex << Pixel(*second, cx, cy);
        // High above the head is background.
        int hx = 0, hy = 0;
        Project(frames.GetView(), GVector3(at.x, at.y + 1.45f, at.z), hx, hy);
        if (hy >= 0 && hy < int(kSize) && hx >= 0 && hx < int(kSize))
        {
            EXPECT_FALSE(Covered(*first, hx, hy));
        }
        delete first;
        delete second;
    }
}

// How the authored walk reads: over one cycle (sampled every eighth of a
// second, after a first cycle has faded in from the rest pose) the feet
// are never both forward of the hips, each hand swings against the foot on
// its side, and a foot on the ground moves back at an even pace, so that
// neighbouring frames differ as much in the middle of a step as at its
// ends. The frames at 0 and 0.125 s go to build/pictures/.
TEST_F(ModelAnimationGLTest, TheWalkSwingsTheLegsInOppositionAndTheArmsAgainstThem)
{
    GModelFrames& frames = *Frames;
    {
        GModel& figure = frames.GetModel();
        ASSERT_TRUE(figure.PlaySequence("walk", false));
        figure.AdvanceSequence(1.0f);

        // The end of a limb (in the skeleton's own z-up source units, 150
        // to a world unit, below its joint) ahead of its joint along the
        // figure's forward direction.
        struct Limb
        {
            const char* Node;
            float Length;
        };
        const Limb limbs[4] = {{"leg_l", 90.0f}, {"leg_r", 90.0f}, {"arm_l", 61.5f}, {"arm_r", 61.5f}};
        auto ahead = [&](const Limb& limb)
        {
            const int node = figure.FindNode(limb.Node);
            EXPECT_GE(node, 0) << limb.Node;
            const GMatrix3 m = figure.GetNodeMatrix(node);
            GVector3 forward = figure.GetNodeMatrix(figure.FindNode("pelvis")).TransformVector(GVector3(0, 1, 0));
            forward.Normalize();
            return (m.TransformPoint(GVector3(0, 0, -limb.Length)) - m.GetTranslation()).Dot(forward);
        };
        float foot[8][2] = {};
        for (int k = 0; k < 8; ++k)
        {
            const float l = ahead(limbs[0]), r = ahead(limbs[1]), hl = ahead(limbs[2]), hr = ahead(limbs[3]);
            foot[k][0] = l, foot[k][1] = r;
            EXPECT_LE(l * r, 0.001f) << "both feet on one side at " << k * 0.125f << " s: " << l << " " << r;
            EXPECT_LE(l * hl, 0.001f) << "left hand with the left foot at " << k * 0.125f << " s";
            EXPECT_LE(r * hr, 0.001f) << "right hand with the right foot at " << k * 0.125f << " s";
            figure.AdvanceSequence(0.125f);
        }
        // The left foot is down from 0 to 0.5 s: four even steps back.
        const float first = foot[0][0] - foot[1][0];
        EXPECT_GT(first, 0.05f) << "the first two frames are almost the same";
        for (int k = 1; k < 4; ++k)
            EXPECT_NEAR(foot[k][0] - foot[k + 1][0], first, 0.25f * first) << "step " << k;

        // The pictures at 0 and 0.125 s: the front foot is drawn where its
        // end projects, and the two silhouettes differ.
        figure.AdvanceSequence(-1.0f);
        GImage* start = frames.Draw();
        int fx = 0, fy = 0;
        {
            const GMatrix3 m = figure.GetNodeMatrix(figure.FindNode("leg_l"));
            Project(frames.GetView(), m.TransformPoint(GVector3(0, 0, -75.0f)), fx, fy);
        }
        figure.AdvanceSequence(0.125f);
        GImage* next = frames.Draw();
        ASSERT_NE(start, nullptr);
        ASSERT_NE(next, nullptr);
        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        EXPECT_TRUE(start->SaveTGA(TESS_BINARY_DIR "/pictures/soldier_step_0.tga", "ModelAnimationGLTest"));
        EXPECT_TRUE(next->SaveTGA(TESS_BINARY_DIR "/pictures/soldier_step_1.tga", "ModelAnimationGLTest"));
        ASSERT_TRUE(fx >= 0 && fx < int(kSize) && fy >= 0 && fy < int(kSize));
        EXPECT_TRUE(Covered(*start, fx, fy)) << fx << " " << fy;
        int changed = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x)
                changed += Covered(*start, x, y) != Covered(*next, x, y) ? 1 : 0;
        EXPECT_GT(changed, 40);
        delete start;
        delete next;
    }
}

// The soldier's stances and death as the walker plays them: kneeling is
// lower than standing, lying and the end of the death lower still and
// wider than tall, and an aim layer raises the rifle arms in the walk. The
// frames go to build/pictures/soldier_<pose>.tga.
TEST_F(ModelAnimationGLTest, StancesDeathAndAimLayerHaveTheirOwnSilhouettes)
{
    GModelFrames& frames = *Frames;
    GModel& figure = frames.GetModel();
    struct Box
    {
        int Top = kSize, Bottom = -1, Left = kSize, Right = -1, Covered = 0;
        int Height() const { return Bottom - Top; }
        int Width() const { return Right - Left; }
    };
    auto measure = [&](const char* name, GImage*& image) {
        image = frames.Draw();
        Box box;
        EXPECT_NE(image, nullptr) << name;
        if (image == nullptr)
            return box;
        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        EXPECT_TRUE(image->SaveTGA((std::string(TESS_BINARY_DIR "/pictures/soldier_") + name + ".tga").c_str(),
                                   "ModelAnimationGLTest"));
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x)
                if (Covered(*image, x, y))
                {
                    ++box.Covered;
                    box.Top = std::min(box.Top, y);
                    box.Bottom = std::max(box.Bottom, y);
                    box.Left = std::min(box.Left, x);
                    box.Right = std::max(box.Right, x);
                }
        return box;
    };
    auto pose = [&](const char* sequence, float time, const char* name, GImage*& image) {
        EXPECT_TRUE(figure.PlaySequence(sequence, false)) << sequence;
        figure.AdvanceSequence(time);
        return measure(name, image);
    };
    GImage* pictures[5] = {};
    const Box stand = pose("normal_stand", 0.0f, "stand", pictures[0]);
    const Box kneel = pose("kneel_stand", 0.0f, "kneel", pictures[1]);
    const Box lay = pose("lay_stand", 0.0f, "lay", pictures[2]);
    // The death stops on its last frame.
    const Box dead = pose("normal_die1", 3.0f, "dead", pictures[3]);
    ASSERT_GT(stand.Covered, 300);
    EXPECT_GT(kneel.Covered, 150);
    EXPECT_GT(lay.Covered, 100);
    EXPECT_GT(dead.Covered, 100);
    // Screen y grows downwards: a lower figure starts further down.
    EXPECT_GT(kneel.Top, stand.Top + 5);
    EXPECT_LT(kneel.Height(), stand.Height());
    EXPECT_LT(lay.Height(), kneel.Height());
    EXPECT_LT(dead.Height(), kneel.Height());

    // Walking with the standing aim layer raised all the way: the arms
    // move against the plain walk at the same time.
    const int layer = figure.AddAnimationLayer("normal_aim", "normal_aim_up", "normal_aim_down");
    ASSERT_GE(layer, 0);
    ASSERT_TRUE(figure.PlaySequence("walk", false));
    figure.AdvanceSequence(0.25f);
    GImage* plain = nullptr;
    const Box walk = measure("walk", plain);
    figure.SetAnimationLayerBlend(layer, 1.0f);
    const Box aimed = measure("walk_aim_up", pictures[4]);
    int changed = 0;
    if (plain != nullptr && pictures[4] != nullptr)
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x)
                changed += Covered(*plain, x, y) != Covered(*pictures[4], x, y) ? 1 : 0;
    EXPECT_GT(walk.Covered, 300);
    EXPECT_GT(aimed.Covered, 300);
    EXPECT_GT(changed, 40);
    delete plain;
    for (GImage* picture : pictures)
        delete picture;
}

// The soldier as the game shows it: lit by the sun and the ambient light,
// also when the game marks him for the extra pass that shows units behind
// other geometry (as every walker is). That pass draws only where
// something nearer hides the figure, so here, in the open, it leaves the
// lit picture as it is. The frames go to build/pictures/soldier_lit_*.tga.
TEST_F(ModelAnimationGLTest, TheSoldierIsLitWithOrWithoutTheHiddenUnitPass)
{
    GModelFrames& frames = *Frames;
    GModel& figure = frames.GetModel();
    ASSERT_TRUE(figure.PlaySequence("normal_stand", false));
    struct Case
    {
        const char* Name;
        bool Flagged;
    };
    const Case cases[] = {{"plain", false}, {"flagged", true}};
    std::unique_ptr<GImage> pictures[2];
    for (int c = 0; c < 2; ++c)
    {
        const uint32 flags = figure.GetFlags() & ~uint32(GModel::FlagTintPass);
        figure.SetFlags(cases[c].Flagged ? flags | GModel::FlagTintPass : flags);
        pictures[c].reset(frames.Draw());
        ASSERT_NE(pictures[c], nullptr) << cases[c].Name;
        std::filesystem::create_directories(TESS_BINARY_DIR "/pictures");
        EXPECT_TRUE(pictures[c]->SaveTGA(
            (std::string(TESS_BINARY_DIR "/pictures/soldier_lit_") + cases[c].Name + ".tga").c_str(),
            "ModelAnimationGLTest"));
        // The mean brightness of the figure's pixels: its olive cloth (the
        // sides show the texture's darker border, (45, 55, 30)) under the
        // sun and the ambient light, about 28; a black figure is below 5.
        int covered = 0;
        double sum = 0.0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x)
                if (Covered(*pictures[c], x, y))
                {
                    const uint32 p = Pixel(*pictures[c], x, y);
                    sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
                    ++covered;
                }
        ASSERT_GT(covered, 300) << cases[c].Name;
        EXPECT_GT(sum / covered, 15.0) << cases[c].Name;
    }
    figure.SetFlags(figure.GetFlags() & ~uint32(GModel::FlagTintPass));
    int differing = 0;
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x)
            differing += Pixel(*pictures[0], x, y) != Pixel(*pictures[1], x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
}
