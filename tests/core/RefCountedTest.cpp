/*
 * Checks the counting base class with a small resource type whose owner deletes it. Every test
 * runs once with an unsigned and once with a signed count. An object starts at count 1, AddRef and
 * Release return the new count, and deletion is a separate step taken by the test. The other two
 * cases cover Release at count 0, which ends the process, and destruction while still referenced,
 * which writes a log line.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/base/Logger.h"
#include "core/dstruct/RefCounted.h"

namespace
{
// The tests match three of these texts: the message at count 0, the destructor's name and the word
// "widget" inside the logged sentence.
const GRefCountNames kNames = {"test/Widget", "GWidgetRes::Release", "Widget has 0 reference",
                               "GWidgetRes::~GWidgetRes", "widget"};

// A table-owned resource as the engine's kinds are: the owner deletes it.
template <typename Count> class GCountedRes : public GRefCounted<Count>
{
public:
    explicit GCountedRes(int* destroyed = nullptr) : GRefCounted<Count>(kNames), Destroyed(destroyed) {}
    ~GCountedRes()
    {
        // Reported here because Name is still alive in this destructor body; it is gone by the
        // time the base destructor runs.
        this->ReportIfReferenced(Name.c_str());
        if (Destroyed != nullptr)
            ++*Destroyed;
    }
    std::string Name = "widgets/a.res";
    int* Destroyed;
};

template <typename Count> class RefCountedTest : public testing::Test
{
};
using CountTypes = testing::Types<uint32, int32>;
TYPED_TEST_SUITE(RefCountedTest, CountTypes);

std::string ReadAndRemove(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::remove(path.c_str());
    return text.str();
}
} // namespace

TYPED_TEST(RefCountedTest, AddRefAndReleaseAnswerTheCountAndNeverDelete)
{
    int destroyed = 0;
    auto* res = new GCountedRes<TypeParam>(&destroyed);
    EXPECT_EQ(res->GetRefCount(), TypeParam(1));
    EXPECT_EQ(res->AddRef(), TypeParam(2));
    EXPECT_EQ(res->AddRef(), TypeParam(3));
    EXPECT_EQ(res->Release(), TypeParam(2));
    EXPECT_EQ(res->Release(), TypeParam(1));
    EXPECT_TRUE(res->IsReferenced());
    EXPECT_EQ(res->Release(), TypeParam(0));
    // The owner decides when the object goes; it is still whole here.
    EXPECT_FALSE(res->IsReferenced());
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(res->Name, "widgets/a.res");
    delete res;
    EXPECT_EQ(destroyed, 1);
}

TYPED_TEST(RefCountedTest, ReleaseAtZeroStopsWithTheKindsMessage)
{
    GCountedRes<TypeParam> res;
    // Set directly, so that the one Release under test is the call that finds 0.
    res.RefCount = 0;
    EXPECT_EXIT(res.Release(), testing::ExitedWithCode(1), "Widget has 0 reference");
}

TYPED_TEST(RefCountedTest, DestroyingAReferencedObjectIsLoggedWithItsName)
{
    const std::string path = testing::TempDir() + "ref_counted_" + std::to_string(getpid()) + ".log";
    GLogger::OpenLogFile(path.c_str(), "RefCountedTest", 0);
    {
        GCountedRes<TypeParam> referenced; // count 1 at its end
        GCountedRes<TypeParam> released;
        released.Name = "widgets/b.res";
        released.Release(); // count 0: nothing to report
    }
    // Closed before reading, so that the text is complete.
    GLogger::CloseLogFile();
    const std::string text = ReadAndRemove(path);
    const std::string expected = "Deleted widget with nonzero reference-count: widgets/a.res";
    const size_t first = text.find(expected);
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from first + 1 shows that the line was logged once.
    EXPECT_EQ(text.find(expected, first + 1), std::string::npos) << text;
    EXPECT_NE(text.find("GWidgetRes::~GWidgetRes"), std::string::npos) << text;
    EXPECT_EQ(text.find("widgets/b.res"), std::string::npos) << text;
}
