// hopfield capacity as a person at a terminal sees it: a progress line on standard error that
// each count overwrites and that is wiped at the end, while standard output holds the same table
// as in a pipe. Standard error is a fresh pseudo-terminal here; the end-to-end cases cover the
// pipe, where nothing is written on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "process.h"

extern char** environ;

TEST(Progress, OnATerminalTheLineIsOverwrittenAndWiped)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, ptsname(master), O_RDWR, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(HOPFIELD_PATH), const_cast<char*>("capacity"), const_cast<char*>("--neurons"),
                    const_cast<char*>("64"), const_cast<char*>("--count"), const_cast<char*>("2:14:4"),
                    const_cast<char*>("--trials"), const_cast<char*>("5"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, HOPFIELD_PATH, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    const std::string output = ReadToEnd(out[0]);
    close(out[0]);
    EXPECT_EQ(WaitForExit(pid), 0);

    // What reached the terminal, until it has nothing more.
    std::string screen;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);

    const std::string first = "\rcapacity: 2 patterns (0 of 4 counts done)";
    const std::string last = "\rcapacity: 14 patterns (3 of 4 counts done)";
    EXPECT_EQ(screen.rfind(first, 0), 0u) << screen;
    EXPECT_NE(screen.find(last), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;
    std::string wipe(last.size() + 1, ' ');  // carriage return, as many spaces as the line, return
    wipe.front() = wipe.back() = '\r';
    EXPECT_EQ(screen.substr(screen.size() - wipe.size()), wipe) << screen;

    std::ifstream expected(std::string(E2E_DIR) + "/hopfield/capacity_table.out");
    std::stringstream table;
    table << expected.rdbuf();
    EXPECT_EQ(output, table.str());
}
