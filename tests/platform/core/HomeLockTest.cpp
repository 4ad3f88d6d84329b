/*
 * Checks HomeLock, which claims a home folder for one process through a lock file holding the
 * holder's pid and a newline. A refused acquire names the holder, gives an empty error, leaves the
 * file unchanged and may be retried; a killed holder blocks no one; a folder that cannot hold the
 * lock gives holder 0 and an error.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "platform/core/File.h"
#include "platform/core/HomeLock.h"
#include "testing/Fresh.h"

using namespace core;

class HomeLockTest : public lmtest::Fresh {};

TEST_F(HomeLockTest, ASecondOnAHomeInUseIsRefusedNamingTheHolderAndChangingNothing)
{
    auto first = std::make_unique<HomeLock>(home());
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->acquire()) << "held already";
    const std::string pid = std::to_string(::getpid()) + "\n";
    EXPECT_EQ(File::read(first->file()), pid);
    struct stat before {};
    ASSERT_EQ(::stat(first->file().c_str(), &before), 0);

    HomeLock second(home());
    EXPECT_FALSE(second.acquire());
    EXPECT_EQ(second.holder(), ::getpid());
    EXPECT_EQ(second.error(), "");
    struct stat after {};
    ASSERT_EQ(::stat(first->file().c_str(), &after), 0);
    // Equal modification times show the refused attempt did not write the file.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(File::read(first->file()), pid);

    // Another home is another lock.
    const auto other = home() / "other";
    std::filesystem::create_directories(other);
    EXPECT_TRUE(HomeLock(other).acquire());

    first.reset();
    // Destroying the first lock frees the home, so the refused object can simply try again.
    EXPECT_TRUE(second.acquire());
}

TEST_F(HomeLockTest, TheLockOfAKilledProcessBlocksNothing)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child exits with 1 if it cannot lock, so only a child that took the lock dies by
    // SIGKILL, which WIFSIGNALED tells apart.
    if (child == 0) {
        HomeLock lock(home());
        ::_exit(lock.acquire() ? (::raise(SIGKILL), 0) : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not take the lock";
    // Its pid is still written, but the lock went with it.
    EXPECT_EQ(File::read(home() / HomeLock::kFileName), std::to_string(child) + "\n");
    HomeLock next(home());
    EXPECT_TRUE(next.acquire());
    // The new holder rewrites the file with its own pid.
    EXPECT_EQ(File::read(next.file()), std::to_string(::getpid()) + "\n");
}

TEST_F(HomeLockTest, AHomeThatCannotHoldTheLockSaysWhy)
{
    HomeLock lock(home() / "missing");
    EXPECT_FALSE(lock.acquire());
    EXPECT_EQ(lock.holder(), 0);
    EXPECT_NE(lock.error(), "");
}
