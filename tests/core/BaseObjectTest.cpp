/*
 * Tests the reference counting of GBaseObject: a new object starts at one, AddRef and Release
 * return the new count, and the last Release destroys the object. GTestShape joins an interface
 * and GBaseObject over one virtual GIBaseObject, so the count is the same through whichever
 * pointer it is changed. The destructor counts its runs in gDestroyed, which the fixture resets
 * before each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/base/Logger.h"
#include "core/dstruct/BaseObject.h"

namespace
{
int gDestroyed = 0;

// An interface that, like the engine's and the scene's, brings its own
// GIBaseObject; the object must still hold one count.
class GITestShape : public virtual GIBaseObject
{
public:
    virtual int GetCorners() = 0;

protected:
    // Protected, so outside code cannot delete through this interface and has to call Release.
    ~GITestShape() = default;
};

class GTestShape : public GITestShape, public GBaseObject
{
public:
    ~GTestShape() override { ++gDestroyed; }
    int GetCorners() override { return 4; }
};

class BaseObjectTest : public testing::Test
{
protected:
    void SetUp() override { gDestroyed = 0; }
};
} // namespace

TEST_F(BaseObjectTest, NewObjectHoldsOneReference)
{
    GTestShape* shape = new GTestShape;
    EXPECT_EQ(shape->GetRefCount(), 1);
    EXPECT_EQ(shape->Release(), 0);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(BaseObjectTest, LastReleaseDestroysExactlyOnce)
{
    GTestShape* shape = new GTestShape;
    EXPECT_EQ(shape->AddRef(), 2);
    EXPECT_EQ(shape->AddRef(), 3);
    EXPECT_EQ(shape->Release(), 2);
    EXPECT_EQ(shape->Release(), 1);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(shape->Release(), 0);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(BaseObjectTest, EveryInterfaceSharesOneCount)
{
    GTestShape* shape = new GTestShape;
    GITestShape* asShape = shape;
    GIBaseObject* viaInterface = asShape;
    GBaseObject& asBase = *shape;
    GIBaseObject* viaBase = &static_cast<GIBaseObject&>(asBase);
    // This holds because GIBaseObject is a virtual base on both paths; otherwise there would be
    // two parts and two counts.
    EXPECT_EQ(viaInterface, viaBase); // one shared GIBaseObject part

    EXPECT_EQ(viaInterface->AddRef(), 2);
    EXPECT_EQ(static_cast<GBaseObject*>(shape)->GetRefCount(), 2);
    EXPECT_EQ(asShape->GetCorners(), 4);
    EXPECT_EQ(viaBase->Release(), 1);
    EXPECT_EQ(viaInterface->Release(), 0);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(BaseObjectTest, DestroyingAReferencedObjectWarnsAndGoesOn)
{
    // Per process: test cases may run in parallel.
    const std::string path = testing::TempDir() + "base_object_warning_" + std::to_string(getpid()) + ".log";
    GLogger::OpenLogFile(path.c_str(), "BaseObjectTest", 0);
    {
        // Lives on the stack, so the end of the scope destroys it while its count is still 1.
        GTestShape referenced; // count 1, never released
    }
    GTestShape* released = new GTestShape; // destroyed by its last Release: no warning
    released->AddRef();
    released->Release();
    released->Release();
    // The log has to be closed before it is read back, so that its text is completely in the file.
    GLogger::CloseLogFile();
    EXPECT_EQ(gDestroyed, 2);

    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Removed ahead of the assertions, so a failing test leaves no file behind.
    std::remove(path.c_str());
    const std::string expected =
        "core/dstruct/BaseObject(16): GBaseObject::~GBaseObject: <Warning> RefCount != 0\r\n";
    const size_t first = text.str().find(expected);
    ASSERT_NE(first, std::string::npos) << text.str();
    // A second match would mean that the properly released object had warned too.
    EXPECT_EQ(text.str().find(expected, first + 1), std::string::npos) << text.str();
}
