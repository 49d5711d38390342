// The single-instance lock: a second holder is refused until the first
// lets go, the folder is made when missing, and a symbolic link in the
// lock's place is never followed.

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/InstanceLock.h"
#include "support/TempDir.h"

using Platform::GInstanceLock;

TEST(InstanceLock, ASecondHolderWaitsForTheFirstToLetGo)
{
    TempDir dir;
    const std::string path = dir / "config/tessarine/instance.lock";
    int first = -1, second = -1;
    std::string failure;
    ASSERT_EQ(Platform::AcquireInstanceLock(path, first, &failure), GInstanceLock::Acquired) << failure;
    EXPECT_GE(first, 0);
    EXPECT_EQ(Platform::AcquireInstanceLock(path, second, &failure), GInstanceLock::Held);
    EXPECT_EQ(second, -1);
    Platform::ReleaseInstanceLock(first);
    ASSERT_EQ(Platform::AcquireInstanceLock(path, second, &failure), GInstanceLock::Acquired) << failure;
    Platform::ReleaseInstanceLock(second);
    Platform::ReleaseInstanceLock(-1);
}

TEST(InstanceLock, ALinkInTheLocksPlaceIsRefused)
{
    TempDir dir;
    const std::string target = dir / "elsewhere";
    const std::string path = dir / "instance.lock";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    int handle = -1;
    std::string failure;
    EXPECT_EQ(Platform::AcquireInstanceLock(path, handle, &failure), GInstanceLock::Failed);
    EXPECT_NE(failure.find("instance.lock"), std::string::npos);
    EXPECT_EQ(::access(target.c_str(), F_OK), -1);
}
