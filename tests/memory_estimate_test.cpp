// Each subcommand's memory estimate, the size it refuses with exit status 3 above this machine's
// memory, against the peak that the command itself reaches: hopfield run as a process on patterns
// large enough that their memory, not the program, makes the peak, and its resident high-water
// mark (wait4's ru_maxrss) compared with BytesNeeded for the same command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tasks.h"

namespace {

// count random patterns of side by side cells, as text grids, in the build's temporary folder.
std::string PatternFile(std::size_t side, std::size_t count)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("estimate_" + std::to_string(side) + "x" + std::to_string(count) + ".cells");
    std::mt19937 draw(static_cast<unsigned>(side * 65537 + count));
    std::ofstream out(path);
    for (std::size_t mu = 0; mu < count; ++mu) {
        if (mu) out << '\n';
        for (std::size_t r = 0; r < side; ++r) {
            for (std::size_t c = 0; c < side; ++c) out << ((draw() & 1) ? 'O' : '.');
            out << '\n';
        }
    }
    return path.string();
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The estimate for the command line, as the command computes it before it runs: its options set
// one by one from their text, as the command line sets them.
double Estimate(const std::vector<std::string>& words)
{
    const std::pair<const char*, Task> tasks[] = {{"recall", Task::recall}, {"map", Task::map},         {"capacity", Task::capacity},
                                                  {"weights", Task::weights}, {"beta", Task::beta}, {"phase", Task::phase}};
    Command command;
    for (const auto& [name, task] : tasks)
        if (words[0] == name) command.task = task;
    command.modern = command.task == Task::beta;
    for (std::size_t k = 1; k < words.size(); k += 2) {
        const std::string option = words[k].substr(2), text = k + 1 < words.size() ? words[k + 1] : "";
        if (option == "patterns") command.patterns.push_back(text);
        else if (option == "start") command.start = text;
        else if (option == "json") {
            command.format = Format::json;
            --k;
        } else EXPECT_EQ(SetOptionText(command, option, text), "") << option;
    }
    if (command.task == Task::capacity || command.task == Task::phase) return BytesNeeded(command);
    Failure failure;
    const auto loaded = ReadPatternFiles(command, failure);
    EXPECT_TRUE(loaded) << failure.message;
    return loaded ? BytesNeeded(command, *loaded) : 0.0;
}

// The command's resident high-water mark in bytes, run with its output thrown away; 0 where it fails.
double Peak(const std::vector<std::string>& words)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(HOPFIELD_PATH)};
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(HOPFIELD_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0.0;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

struct Case {
    const char* name;
    std::size_t side, count;  // the pattern file's, where the subcommand reads one
    const char* arguments;   // FILE stands for the pattern file
};

// Every subcommand, and the ways each holds its memory: the rules' own stores, a noisy run's
// record, capacity's ways of running a trial (and a sequence's), phase's trials held together.
const Case kCases[] = {
    {"recall_hebb", 64, 1000, "recall --patterns FILE --start 1"},
    {"recall_storkey", 50, 20, "recall --patterns FILE --start 1 --rule storkey"},
    {"recall_pinv", 32, 700, "recall --patterns FILE --start 1 --rule pinv"},
    {"recall_covariance", 50, 100, "recall --patterns FILE --start 1 --rule covariance"},
    {"recall_modern", 64, 1000, "recall --patterns FILE --start 1 --rule modern"},
    {"recall_noisy", 10, 300, "recall --patterns FILE --start 1 --temperature 0.5 --max-steps 20000"},
    {"weights_hebb", 45, 20, "weights --patterns FILE"},
    {"weights_storkey", 40, 20, "weights --patterns FILE --rule storkey --json"},
    {"map", 4, 3, "map --patterns FILE"},
    {"beta", 64, 1000, "beta --patterns FILE --start 1 --beta 0.01:1"},
    {"capacity_hebb", 0, 0, "capacity --neurons 2000 --count 400:400 --trials 4"},
    {"capacity_hebb_bytes", 0, 0, "capacity --neurons 5000 --count 400:400 --trials 1 --update sync"},
    {"capacity_storkey", 0, 0, "capacity --neurons 1500 --count 100:100 --trials 2 --rule storkey"},
    {"capacity_covariance", 0, 0, "capacity --neurons 1500 --count 300:300 --trials 2 --rule covariance --activity 0.05"},
    {"capacity_sequence", 0, 0, "capacity --neurons 8000 --count 600:600 --trials 2 --rule sequence"},
    {"capacity_modern", 0, 0, "capacity --neurons 2000 --count 1000:1000 --trials 2 --rule modern"},
    {"phase_hebb", 0, 0, "phase --neurons 2000 --load 0.5 --temperature 0 --trials 4 --sweeps 1"},
    {"phase_storkey", 0, 0, "phase --neurons 1000 --load 0.1 --temperature 0 --trials 4 --sweeps 1 --rule storkey"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.arguments; }

class MemoryEstimate : public testing::TestWithParam<Case> {};

TEST_P(MemoryEstimate, IsWithinAFifthOfThePeak)
{
#if defined(UNDER_SANITIZERS)
    GTEST_SKIP() << "the sanitizers' shadow memory is not the program's";
#endif
    const Case& c = GetParam();
    std::string line = c.arguments;
    if (const auto at = line.find("FILE"); at != std::string::npos) line.replace(at, 4, PatternFile(c.side, c.count));
    const std::vector<std::string> words = Words(line);
    // The peak first: the process forked for it starts as small as this one is before it reads anything.
    const double peak = Peak(words), estimate = Estimate(words);
    ASSERT_GT(peak, 0.0) << line;
    std::printf("%s: estimate %.1f MiB, peak %.1f MiB\n", c.name, estimate / 1048576.0, peak / 1048576.0);
    EXPECT_NEAR(estimate / peak, 1.0, 0.2) << line << "\nestimate " << estimate / 1048576.0 << " MiB, peak "
                                           << peak / 1048576.0 << " MiB";
}

INSTANTIATE_TEST_SUITE_P(EverySubcommand, MemoryEstimate, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// What the command says when memory runs out after the estimate let a run through: inside a
// helper thread of the trials or of learning, it ends as it does on the main thread, with exit
// status 3 and one line, never an abort. Run under a limit on the address space that the estimate
// does not see (it reads the machine's memory), so that an allocation of the run itself fails.
struct Starved {
    const char* name;
    const char* arguments;
};
const Starved kStarved[] = {
    {"capacity_covariance", "capacity --neurons 7000 --count 10:10 --trials 2 --rule covariance"},
    {"capacity_storkey", "capacity --neurons 3500 --count 10:10 --trials 2 --rule storkey"},
    {"phase_storkey", "phase --neurons 3518 --rule storkey --load 0.01 --temperature 0.5 --trials 2 --sweeps 2"},
};

void PrintTo(const Starved& c, std::ostream* out) { *out << c.arguments; }

class OutOfMemory : public testing::TestWithParam<Starved> {};

TEST_P(OutOfMemory, InAnyThreadIsStatusThreeAndOneLine)
{
#if defined(UNDER_SANITIZERS)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const std::vector<std::string> words = Words(GetParam().arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{200000 * 1024, 200000 * 1024};
        setrlimit(RLIMIT_AS, &limit);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(HOPFIELD_PATH)};
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(HOPFIELD_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    const auto drain = [](int fd) {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
        close(fd);
        return text;
    };
    const std::string said = drain(out[0]), error = drain(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ": " << error;
    EXPECT_EQ(WEXITSTATUS(status), 3) << error;
    EXPECT_EQ(said, "");
    EXPECT_EQ(error, "hopfield: this machine ran out of memory; take fewer neurons or patterns\n");
}

INSTANTIATE_TEST_SUITE_P(InAThread, OutOfMemory, testing::ValuesIn(kStarved),
                         [](const testing::TestParamInfo<Starved>& param) { return std::string(param.param.name); });

}  // namespace
