// The engine's animation table: loads through the real packed-asset cache,
// sharing by the exact name, references and the clean-up.

#include <filesystem>
#include <string>

#include "StartedEngineSupport.h"
#include "engine/cache/Cache.h"
#include "engine/model/PAnimation.h"

namespace
{
// One sequence over two nodes; node "hip" has a rest position.
std::string AnimText(float length)
{
    return "{\n\tbool FromXSI = true;\n\tstruct G4DPNode[] Nodes = 2 { { string Name = \"hip\"; }, { string Name = "
           "\"knee\"; } };\n\tstruct G4DPSequence[] Sequences = 1 { { string Name = \"walk\"; float Length = " +
           std::to_string(length) +
           "; dword Flags = 2; struct G4DPNodeAnimation[] NodeAnimations = 2 { { vector3 LocalNodePosition = {1, 2, "
           "3}; }, { } }; } };\n}\n";
}

class AnimTableTest : public StartedEngineTest, public testing::WithParamInterface<bool>
{
protected:
    void Started() override
    {
        if (GetParam())
            Engine->SetCacheDirectory("cache");
        std::filesystem::create_directories(Dir / "anims");
        WriteWholeFile(Dir / "anims/walk.4dp", AnimText(1.5f));
    }
};
} // namespace

TEST_P(AnimTableTest, LoadsSharesAndCleansUp)
{
    uint32 handle = 99;
    EXPECT_EQ(Engine->LoadAnimationPrototype(handle, ""), 0u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(Engine->LoadAnimationPrototype(handle, nullptr), 0u);
    EXPECT_EQ(Engine->LoadAnimationPrototype(handle, "anims/missing.4dp"), 0u);

    uint32 walk = 0;
    ASSERT_NE(Engine->LoadAnimationPrototype(walk, "anims/walk.4dp"), 0u);
    GPAnimation* animation = Engine->GetAnimationPrototype(walk);
    ASSERT_NE(animation, nullptr);
    EXPECT_STREQ(animation->Name.CStr(), "anims/walk.4dp");
    EXPECT_EQ(animation->Length, 1.5f);
    EXPECT_EQ(animation->Flags, 2u);
    ASSERT_EQ(animation->NodeNames.GetCount(), 2);
    EXPECT_STREQ(animation->NodeNames[1].CStr(), "knee");
    EXPECT_EQ(animation->Nodes[0].LocalNodePosition, GVector3(1, 2, 3));
    EXPECT_EQ(std::filesystem::exists(Dir / GetCacheFileName(Engine->GetCacheDirectory(), EntityAnimation,
                                                              "anims/walk.4dp").CStr()),
              GetParam());

    // The same name shares the prototype; another spelling is another one
    // (the cache folds case in its file names, so both read one packed file).
    uint32 again = 0;
    EXPECT_EQ(Engine->LoadAnimationPrototype(again, "anims/walk.4dp"), walk);
    EXPECT_EQ(animation->GetRefCount(), 2u);
    WriteWholeFile(Dir / "anims/Walk.4dp", AnimText(1.5f));
    uint32 other = 0;
    ASSERT_NE(Engine->LoadAnimationPrototype(other, "anims/Walk.4dp"), 0u);
    EXPECT_NE(other, walk);
    EXPECT_NE(Engine->GetAnimationPrototype(other), animation);
    EXPECT_STREQ(Engine->GetAnimationPrototype(other)->Name.CStr(), "anims/Walk.4dp");

    // Releases only count down; the clean-up frees what nothing references.
    Engine->ReleaseAnimationPrototype(walk);
    Engine->ReleaseAnimationPrototype(walk);
    EXPECT_EQ(Engine->GetAnimationPrototype(walk), animation);
    Engine->ReleaseAnimationPrototype(0);
    Engine->ReleaseAnimationPrototype(1000);
    EXPECT_EQ(Engine->CleanupAnimationPrototypes(), 1);
    EXPECT_EQ(Engine->GetAnimationPrototype(walk), nullptr);
    EXPECT_STREQ(Engine->GetAnimationPrototype(other)->Name.CStr(), "anims/Walk.4dp");

    // The next load reads the source again; the engine frees the rest.
    WriteWholeFile(Dir / "anims/walk.4dp", AnimText(3.0f));
    if (GetParam())
        std::filesystem::remove_all(Dir / "cache");
    if (GetParam())
        Engine->SetCacheDirectory("cache");
    ASSERT_NE(Engine->LoadAnimationPrototype(walk, "anims/walk.4dp"), 0u);
    EXPECT_EQ(Engine->GetAnimationPrototype(walk)->Length, 3.0f);
    EXPECT_EQ(Log().find("Deleted anim prototype"), std::string::npos);
}

TEST_P(AnimTableTest, UnusableSourceStops)
{
    WriteWholeFile(Dir / "anims/bad.4dp", "{ struct G4DPSequence[] Sequences = 0 { }; }");
    uint32 handle = 0;
    EXPECT_DEATH(Engine->LoadAnimationPrototype(handle, "anims/bad.4dp"), "Invalid anim file");
}

INSTANTIATE_TEST_SUITE_P(CacheFolder, AnimTableTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });
