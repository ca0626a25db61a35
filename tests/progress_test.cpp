// hopfield as a person at a terminal sees it: a progress line on standard error that each count
// (or each pattern learned) overwrites and that is wiped at the end, while standard output holds
// the same report as in a pipe; and a one-line prompt when the start is typed at a terminal.
// Standard error or input is a fresh pseudo-terminal here; the end-to-end cases cover the pipe,
// where nothing is written on standard error.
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
#include <vector>

#include "process.h"

extern char** environ;

namespace {

// A new pseudo-terminal's master side; its other side is opened by name (ptsname).
int OpenTerminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    return master;
}

// One standard stream of the child: a file opened by name, or a descriptor of ours.
struct Stream {
    const char* path = nullptr;
    int fd = -1;
};

// Starts hopfield with args and the three streams; closes ours in the child.
pid_t StartHopfield(const std::vector<std::string>& args, Stream in, Stream out, Stream err, const std::vector<int>& ours)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const Stream streams[] = {in, out, err};
    for (int k = 0; k < 3; ++k) {
        if (streams[k].path != nullptr)
            posix_spawn_file_actions_addopen(&actions, k, streams[k].path, k == 0 ? O_RDONLY : O_RDWR, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, streams[k].fd, k);
    }
    for (int fd : ours) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv{const_cast<char*>(HOPFIELD_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, HOPFIELD_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// What reached the terminal, until it has nothing more.
std::string Screen(int master)
{
    std::string screen;
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    return screen;
}

// Runs hopfield with standard error on a terminal; its standard output, and in screen what the
// terminal showed.
std::string RunWithErrorOnTerminal(const std::vector<std::string>& args, std::string& screen)
{
    const int master = OpenTerminal();
    EXPECT_GE(master, 0);
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t pid = StartHopfield(args, {"/dev/null", -1}, {nullptr, out[1]}, {ptsname(master), -1}, {out[0]});
    EXPECT_GT(pid, 0);
    close(out[1]);
    const std::string output = ReadToEnd(out[0]);
    close(out[0]);
    EXPECT_EQ(WaitForExit(pid), 0);
    screen = Screen(master);
    close(master);
    return output;
}

// The carriage return, as many spaces as the line, and the return that wipe a progress line.
std::string Wipe(const std::string& line)
{
    std::string wipe(line.size() + 1, ' ');
    wipe.front() = wipe.back() = '\r';
    return wipe;
}

const std::string kExamples = std::string(E2E_DIR) + "/../../examples/";

TEST(Progress, OnATerminalTheLineIsOverwrittenAndWiped)
{
    std::string screen;
    const std::string output =
        RunWithErrorOnTerminal({"capacity", "--neurons", "64", "--count", "2:14:4", "--trials", "5"}, screen);

    const std::string first = "\rcapacity: 2 patterns (0 of 4 counts done)";
    const std::string last = "\rcapacity: 14 patterns (3 of 4 counts done)";
    EXPECT_EQ(screen.rfind(first, 0), 0u) << screen;
    EXPECT_NE(screen.find(last), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;
    const std::string wipe = Wipe(last);
    EXPECT_EQ(screen.substr(screen.size() - wipe.size()), wipe) << screen;

    std::ifstream expected(std::string(E2E_DIR) + "/hopfield/capacity_table.out");
    std::stringstream table;
    table << expected.rdbuf();
    EXPECT_EQ(output, table.str());
}

// The storkey rule learns one pattern at a time; the line counts them.
TEST(Progress, LearningPatternByPatternShowsTheCount)
{
    std::string screen;
    const std::string output = RunWithErrorOnTerminal(
        {"recall", "--patterns", kExamples + "letters.cells", "--rule", "storkey", "--start", "A"}, screen);

    const std::string first = "\rlearning: 0 of 10 patterns (storkey rule, 49 neurons)";
    const std::string last = "\rlearning: 9 of 10 patterns (storkey rule, 49 neurons)";
    EXPECT_EQ(screen.rfind(first, 0), 0u) << screen;
    EXPECT_NE(screen.find(last), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;
    const std::string wipe = Wipe(last);
    EXPECT_EQ(screen.substr(screen.size() - wipe.size()), wipe) << screen;
    EXPECT_NE(output.find("fixed point after 1 step: the stored pattern A\n"), std::string::npos) << output;
}

// Typed at a terminal, the start is asked for before the program waits for it, and one Ctrl-D at
// the start of a line ends it.
TEST(Prompt, AStartTypedAtATerminalIsAskedFor)
{
    const int master = OpenTerminal();
    ASSERT_GE(master, 0);
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = StartHopfield({"recall", "--patterns", kExamples + "plus-minus.cells"}, {ptsname(master), -1},
                                    {nullptr, out[1]}, {nullptr, err[1]}, {out[0], err[0]});
    ASSERT_GT(pid, 0);
    close(out[1]);
    close(err[1]);

    const std::string prompt =
        "hopfield: type the start, 3 rows of 3 cells ('.' off, 'O' on), then Ctrl-D on a line of its own\n";
    std::string said;
    EXPECT_TRUE(ReadUntil(err[0], said, prompt)) << said;
    EXPECT_EQ(said, prompt);
    const std::string typed = ".O.\nOOO\n.O.\n\x04";
    EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const std::string output = ReadToEnd(out[0]);
    said += ReadToEnd(err[0]);
    close(out[0]);
    close(err[0]);
    EXPECT_EQ(WaitForExit(pid), 0);
    close(master);

    EXPECT_EQ(said, prompt);
    EXPECT_NE(output.find("start: a pattern from standard input\n"), std::string::npos) << output;
    EXPECT_NE(output.find("fixed point after 1 step: the stored pattern PLUS\n"), std::string::npos) << output;
}

}  // namespace
