// The project's PAUSE: one key on a terminal, the terminal's mode as it was on every way out, and
// no wait at all when standard input is no terminal.
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <termios.h>

#include <cstring>

// Runs the PAUSE program as a child process and checks when it ends, with what status, and which
// terminal mode it leaves behind. Terminal records the mode, then spawns the child through
// StartPause on a pseudo-terminal. Its tests call WaitingForKey before they send a key or a
// signal, then collect the exit status and compare modes. The last test uses two pipes instead of
// a terminal.
extern char** environ;

namespace {

// The caller initialises actions and must not use them again, since they are destroyed here. A
// failed spawn is recorded but does not stop the test, so terminal tests check pid themselves.
pid_t StartPause(posix_spawn_file_actions_t& actions, bool ownProcessGroup = false)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The default action of SIGTSTP does not stop a process in an orphaned group. Group 0 makes
    // the child lead a group of its own, with its parent in another group of the same session, so
    // that group is not orphaned.
    if (ownProcessGroup) {  // so that Ctrl-Z stops it, as it does a job of a shell
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    char* arguments[] = {const_cast<char*>(PAUSE_PATH), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, PAUSE_PATH, &actions, &attributes, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

bool SameMode(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// PAUSE on a fresh pseudo-terminal, as a user's shell would start it.
struct Terminal {
    int master = -1;
    // Held open until the destructor, so the mode can still be read after PAUSE has exited.
    int slave = -1;      // our own handle on PAUSE's side, to read its mode
    termios before{};    // the mode before PAUSE ran
    pid_t pid = -1;

    explicit Terminal(bool ownProcessGroup = false)
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        tcgetattr(slave, &before);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, ptsname(master), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        pid = StartPause(actions, ownProcessGroup);
    }
    ~Terminal()
    {
        // Zero means the child still runs, as after a failed assertion. A child already reaped by
        // WaitForExit gives -1, so its old pid is never signalled.
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(slave);
        close(master);
    }

    termios Mode() const
    {
        termios mode{};
        tcgetattr(slave, &mode);
        return mode;
    }

    // True once PAUSE has written its prompt and switched the terminal to take single keys.
    bool WaitingForKey()
    {
        std::string screen;
        if (!ReadUntil(master, screen, "Press any key to continue . . .")) return false;
        // The prompt and the mode change are separate events, so seeing the prompt is not enough:
        // the mode is polled for up to 1000 x 10 ms = 10 s.
        for (int tries = 0; tries < 1000; ++tries) {
            if ((Mode().c_lflag & (ICANON | ECHO)) == 0) return true;
            usleep(10000);
        }
        return false;
    }
};

TEST(Pause, OneKeyWithoutEnterEndsIt)
{
    Terminal terminal;
    ASSERT_GT(terminal.pid, 0);
    ASSERT_TRUE(terminal.WaitingForKey());
    usleep(100000);
    EXPECT_EQ(waitpid(terminal.pid, nullptr, WNOHANG), 0) << "PAUSE must wait for a key";

    // No newline is sent: in canonical mode the terminal would hold the x back and PAUSE would not
    // see it.
    ASSERT_EQ(write(terminal.master, "x", 1), 1);
    EXPECT_EQ(WaitForExit(terminal.pid), 0);
    EXPECT_TRUE(SameMode(terminal.Mode(), terminal.before)) << "the terminal's mode must come back";
}

TEST(Pause, EndsAsTheSignalWouldWithTheTerminalAsItWas)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        Terminal terminal;
        ASSERT_GT(terminal.pid, 0);
        ASSERT_TRUE(terminal.WaitingForKey());
        kill(terminal.pid, signal);
        // WaitForExit gives 130 for SIGINT (2) whether the signal killed PAUSE or it exited with
        // status 130, so either passes.
        EXPECT_EQ(WaitForExit(terminal.pid), 128 + signal);
        EXPECT_TRUE(SameMode(terminal.Mode(), terminal.before));
    }
}

TEST(Pause, StopAndContinueHandTheTerminalBackAndTakeItAgain)
{
    Terminal terminal(true);
    ASSERT_GT(terminal.pid, 0);
    ASSERT_TRUE(terminal.WaitingForKey());

    kill(terminal.pid, SIGTSTP);
    int status = 0;
    // WUNTRACED makes waitpid report a stop; without it this call would block until PAUSE ended.
    ASSERT_EQ(waitpid(terminal.pid, &status, WUNTRACED), terminal.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(SameMode(terminal.Mode(), terminal.before)) << "a stopped PAUSE leaves the terminal usable";

    kill(terminal.pid, SIGCONT);
    for (int tries = 0; tries < 1000 && (terminal.Mode().c_lflag & ICANON) != 0; ++tries) usleep(10000);
    EXPECT_EQ(terminal.Mode().c_lflag & (ICANON | ECHO), 0u) << "after fg it waits for a key again";

    ASSERT_EQ(write(terminal.master, "\n", 1), 1);  // Enter is a key too
    EXPECT_EQ(WaitForExit(terminal.pid), 0);
    EXPECT_TRUE(SameMode(terminal.Mode(), terminal.before));
}

TEST(Pause, ReturnsAtOnceWhenInputIsNoTerminal)
{
    int input[2], output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // Actions run in the order added, so these closes must follow the dup2 calls that use the same
    // descriptors.
    for (int fd : {input[0], input[1], output[0], output[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const pid_t pid = StartPause(actions);
    close(input[0]);
    // With this write end still open here, ReadToEnd would see no end of stream and would return
    // only after its 10 s timeout.
    close(output[1]);

    EXPECT_EQ(WaitForExit(pid), 0) << "an open pipe with nothing in it must not hold PAUSE";
    EXPECT_EQ(ReadToEnd(output[0]), "");
    // Closed only now, so that PAUSE cannot have ended because its input reached end of file.
    close(input[1]);
    close(output[0]);
}

}  // namespace
