// Termination requests while a dialog is waited for: taken during the wait,
// handed on once at its end to the handling that was there before, ignored
// signals left ignored, and the process a dialog forks ended by a request.
#include "platform/DialogWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<int> s_EarlierRuns{0};
void EarlierHandler(int) { s_EarlierRuns++; }

bool Readable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// Before each case SIGTERM has a handler of the program's own (as the
// window library installs) and SIGINT is ignored (as in a program started
// in the background).
class DialogWait : public testing::Test {
protected:
    void SetUp() override
    {
        DialogWait_Reset();
        s_EarlierRuns = 0;
        std::signal(SIGTERM, EarlierHandler);
        std::signal(SIGINT, SIG_IGN);
    }
    void TearDown() override
    {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        DialogWait_Reset();
    }
};

} // namespace

TEST_F(DialogWait, ARequestIsTakenAndHandedOnOnceWhenTheWaitEnds)
{
    DialogWait_Begin();
    EXPECT_FALSE(DialogWait_Requested());
    EXPECT_FALSE(Readable(DialogWait_RequestFd()));
    std::raise(SIGTERM);
    EXPECT_EQ(s_EarlierRuns, 0) << "the request reached the earlier handler during the wait";
    EXPECT_TRUE(DialogWait_Requested());
    EXPECT_TRUE(Readable(DialogWait_RequestFd()));
    DialogWait_End();
    EXPECT_EQ(s_EarlierRuns, 1);

    // The earlier handler is back; a later wait of the run still sees the
    // request and hands nothing on again.
    std::raise(SIGTERM);
    EXPECT_EQ(s_EarlierRuns, 2);
    DialogWait_Begin();
    EXPECT_TRUE(DialogWait_Requested());
    DialogWait_End();
    EXPECT_EQ(s_EarlierRuns, 2);

    // A new run forgets it.
    DialogWait_Reset();
    EXPECT_FALSE(DialogWait_Requested());
    EXPECT_FALSE(Readable(DialogWait_RequestFd()));
}

TEST_F(DialogWait, AnIgnoredSignalStaysIgnored)
{
    DialogWait_Begin();
    std::raise(SIGINT);
    EXPECT_FALSE(DialogWait_Requested());
    DialogWait_End();
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// As the window library shows its box on X11: from a forked process it waits
// for, trying another process when that one fails. The request ends the
// first; the one forked after it ends at once; neither waits for its time.
TEST_F(DialogWait, ARequestEndsTheProcessesTheDialogForks)
{
    int status[2] = {0, 0};
    const bool answered = DialogWait_RunForking([&] {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const pid_t pid = fork();
            if (pid == 0) {
                sleep(100);
                _exit(0);
            }
            ASSERT_GT(pid, 0);
            if (attempt == 0) std::raise(SIGTERM);
            while (waitpid(pid, &status[attempt], 0) < 0 && errno == EINTR) {
            }
        }
    });
    EXPECT_FALSE(answered);
    for (int s : status) EXPECT_FALSE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << "a dialog's process ran its course";
    EXPECT_EQ(s_EarlierRuns, 1);
}
