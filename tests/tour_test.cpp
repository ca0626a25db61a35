// The lab's guided tour (web/tour.json) holds hopfield to what its text says: every step's command
// runs here, and each claim its data states about the result (the end, a fixed point or not, the
// cycle's length, the letter where recall first fails, the measured against the formula's point)
// must hold, so that the tour's words cannot drift from what the program prints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Block {
    std::string name;
    std::vector<std::string> rows;
};

// The named blocks of an example pattern file, comments and blank lines left out.
std::vector<Block> ExampleBlocks(const std::string& example)
{
    std::istringstream in(ReadFile(fs::path(EXAMPLES_DIR) / (example + ".cells")));
    std::vector<Block> blocks;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("!Name: ", 0) == 0) blocks.push_back({line.substr(7), {}});
        else if (!line.empty() && line[0] != '!' && !blocks.empty()) blocks.back().rows.push_back(line);
    }
    return blocks;
}

std::string BlocksText(const std::vector<Block>& blocks)
{
    std::string text;
    for (const Block& block : blocks) {
        if (!text.empty()) text += "\n";
        text += "!Name: " + block.name + "\n";
        for (const std::string& row : block.rows) text += row + "\n";
    }
    return text;
}

// A step's memory as the lab builds it: an example file whole, some of its patterns by name, or
// the text itself. An example named with its extension is an image file (handwritten-digits.pgm).
std::string MemoryText(const json& memory)
{
    if (memory.contains("text")) return memory["text"].get<std::string>();
    const auto example = memory["example"].get<std::string>();
    if (fs::path(example).has_extension()) return ReadFile(fs::path(EXAMPLES_DIR) / example);
    if (!memory.contains("names")) return ReadFile(fs::path(EXAMPLES_DIR) / (example + ".cells"));
    std::vector<Block> chosen;
    for (const Block& block : ExampleBlocks(example)) {
        for (const auto& name : memory["names"]) {
            if (name.get<std::string>() == block.name) chosen.push_back(block);
        }
    }
    return BlocksText(chosen);
}

std::string Replace(std::string text, const std::string& name)
{
    const auto at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// Runs a command line of the tour (its first word "hopfield") in a folder holding memory.cells;
// what it prints.
std::string Run(const std::string& command, const std::string& memory)
{
    const fs::path folder = fs::temp_directory_path() / ("tour_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "memory.cells", std::ios::binary) << memory;
    EXPECT_EQ(command.rfind("hopfield ", 0), 0u) << command;
    const std::string line = "cd '" + folder.string() + "' && '" + HOPFIELD_PATH + "'" + command.substr(8);
    std::string out;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
        EXPECT_EQ(::pclose(pipe), 0) << line;
    }
    fs::remove_all(folder);
    return out;
}

// The same with --json added when it is not there, as the lab runs it; the parsed answer.
json RunHopfield(const std::string& command, const std::string& memory)
{
    return json::parse(Run(command.find(" --json") == std::string::npos ? command + " --json" : command, memory), nullptr, false);
}

// What a terminal user reads: the command without --json; for a loop over stored patterns, the
// last line of each run, as docs/tour.md's loops print them.
std::string RunText(const json& more, const std::string& memory)
{
    std::string command = more["command"];
    if (const auto json_flag = command.find(" --json"); json_flag != std::string::npos) command.erase(json_flag, 7);
    if (!more.contains("each")) return Run(command, memory);
    std::string lines;
    for (const auto& name : more["each"]) {
        std::string out = Run(Replace(command, name), memory);
        if (!out.empty() && out.back() == '\n') out.pop_back();
        lines += out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1) + "\n";
    }
    return lines;
}

// Each piece of text a step's terminal notes quote is in what its command prints.
void CheckShows(const json& more, const std::string& memory)
{
    const std::string text = RunText(more, memory);
    for (const auto& shown : more.value("shows", json::array())) {
        EXPECT_NE(text.find(shown.get<std::string>()), std::string::npos) << shown << " is not in\n" << text;
    }
}

// A stored pattern is a fixed point when a run from it, no cell flipped, changes nothing.
bool FixedPoint(const json& run) { return run["end"] == "fixed point" && run["steps"] == 1; }

// Claims about one recall run.
void CheckRecall(const json& run, const json& claims)
{
    ASSERT_TRUE(run.is_object());
    if (claims.contains("end")) { EXPECT_EQ(run["end"], claims["end"]); }
    if (claims.contains("steps")) { EXPECT_EQ(run["steps"], claims["steps"]); }
    if (claims.contains("cycle")) { EXPECT_EQ(run["cycle"], claims["cycle"]); }
    if (claims.contains("cyclePatterns")) { EXPECT_EQ(run["cycle_patterns"], claims["cyclePatterns"]); }  // played in turn
    if (claims.contains("match")) {
        if (claims["match"].is_null()) {
            EXPECT_TRUE(run["match"].is_null()) << run["match"];
        } else {
            ASSERT_FALSE(run["match"].is_null());
            EXPECT_EQ(run["match"]["name"], claims["match"]);
            EXPECT_EQ(run["match"].value("reversed", false), false);  // the continuous memory has no reversal
        }
    }
    if (claims.contains("mixture")) { EXPECT_EQ(run["mixture"], claims["mixture"]); }
    if (claims.contains("blend")) { EXPECT_EQ(run["blend"], claims["blend"]); }
    // The weight a named pattern holds at the end, to the two digits the text gives.
    const json held = claims.value("attention", json::object());
    for (const auto& [name, weight] : held.items()) {
        const auto& names = run["names"];
        const auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << name;
        const double end = run["attention"].back()[static_cast<std::size_t>(at - names.begin())];
        EXPECT_NEAR(end, weight.get<double>(), 0.005) << name;
    }
    if (claims.contains("signs")) { EXPECT_EQ(run["signs"], claims["signs"]); }  // +1 +1 +1: the sign of the sum
    // A noisy run: each pattern's mean overlap, as the text gives it to two decimals.
    const json means = claims.value("meanOverlaps", json::object());
    for (const auto& [name, mean] : means.items()) {
        const auto& names = run["names"];
        const auto at = std::find(names.begin(), names.end(), name);
        ASSERT_NE(at, names.end()) << name;
        EXPECT_NEAR(run["mean_overlaps"][static_cast<std::size_t>(at - names.begin())].get<double>(), mean.get<double>(), 0.005) << name;
    }
    if (claims.contains("energy")) {
        const auto& energy = run["energy"];
        const auto& states = run["states"];
        bool rises = false;
        // The continuous memory's energy is a sum of exponentials: at its end, where the state
        // moves by less than 1e-9, rounding alone may lift it by a few units of the last place.
        const double rounding = run["rule"] == "modern" ? 1e-12 : 0.0;
        for (std::size_t t = 0; t + 1 < energy.size(); ++t) {
            const double before = energy[t].get<double>(), after = energy[t + 1].get<double>();
            if (after > before + rounding * std::abs(before)) rises = true;
            // "falls": strictly at every step that changes the state, level at the others
            if (claims["energy"] == "falls") {
                if (states[t] != states[t + 1]) { EXPECT_LT(after, before) << "step " << t + 1; } else { EXPECT_EQ(after, before) << "step " << t + 1; }
            }
        }
        EXPECT_EQ(rises, claims["energy"] == "rises");
    }
}

void CheckMap(const json& run, const json& claims)
{
    ASSERT_TRUE(run.is_object());
    std::map<std::string, int> kinds;
    int cycles = 0;
    std::map<std::string, long> basins;
    for (const auto& end : run["ends"]) {
        std::string kind = "spurious";
        if (!end["match"].is_null()) {
            kind = end["match"]["reversed"].get<bool>() ? "reversed" : "stored";
            basins[end["match"]["name"].get<std::string>() + (kind == "reversed" ? "~" : "")] = end["basin"];
        } else if (!end["mixture"].is_null()) {
            kind = "mixtures";
        }
        ++kinds[kind];
        if (end["end"] == "cycle") ++cycles;
    }
    EXPECT_EQ(run["ends"].size(), claims["ends"].get<std::size_t>());
    EXPECT_EQ(cycles, claims["cycles"].get<int>());
    for (const char* kind : {"stored", "reversed", "mixtures", "spurious"}) EXPECT_EQ(kinds[kind], claims[kind].get<int>()) << kind;
    if (claims.value("mirrored", false)) {
        for (const auto& [name, basin] : basins) {
            if (name.back() != '~') { EXPECT_EQ(basin, basins[name + "~"]) << name; }
        }
        // ends come largest basin first; a mixture and its reversal: equal basins, side by side
        const auto& ends = run["ends"];
        for (std::size_t k = 0; k < ends.size(); ++k) {
            if (ends[k]["mixture"].is_null()) continue;
            const bool pairedAfter = k + 1 < ends.size() && ends[k + 1]["basin"] == ends[k]["basin"];
            const bool pairedBefore = k > 0 && ends[k - 1]["basin"] == ends[k]["basin"];
            EXPECT_TRUE(pairedAfter || pairedBefore) << "mixture " << k;
        }
    }
    if (claims.value("smallest", "") == "mixture") { EXPECT_FALSE(run["ends"].back()["mixture"].is_null()); }
}

double Phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The load at which (1 - Phi(-sqrt(N/P)))^N, the chance that none of a pattern's N cells goes
// wrong in one step, is one half.
double FormulaHalf(double neurons)
{
    double low = 0.001, high = 1.0;
    for (int k = 0; k < 100; ++k) {
        const double load = (low + high) / 2;
        (std::pow(1 - Phi(-std::sqrt(1 / load)), neurons) > 0.5 ? low : high) = load;
    }
    return low;
}

// The load where the stable column first falls below one half, between its two rows.
double MeasuredHalf(const json& rows)
{
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const double s0 = rows[k - 1]["stable"], s1 = rows[k]["stable"];
        if (s0 >= 0.5 && s1 < 0.5) {
            const double l0 = rows[k - 1]["load"], l1 = rows[k]["load"];
            return l0 + (l1 - l0) * (s0 - 0.5) / (s0 - s1);
        }
    }
    return NAN;
}

void CheckCapacity(const json& run, const json& claims, double neurons)
{
    ASSERT_TRUE(run.is_object());
    const auto& rows = run["rows"];
    for (const auto& claim : claims.value("rows", json::array())) {
        const double load = claim["load"];
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const json& r) { return std::abs(r["load"].get<double>() - load) < 1e-9; });
        ASSERT_NE(row, rows.end()) << "no row at load " << load;
        for (const char* column : {"recalled", "overlap", "stable", "learned"}) {
            if (!claim.contains(column)) continue;
            const double value = (*row)[column];
            EXPECT_GE(value, claim[column][0].get<double>()) << column << " at " << load;
            EXPECT_LE(value, claim[column][1].get<double>()) << column << " at " << load;
        }
    }
    if (claims.contains("stableHalf")) {
        const auto& half = claims["stableHalf"];
        const double measured = MeasuredHalf(rows), formula = FormulaHalf(neurons);
        EXPECT_NEAR(measured, half["measured"].get<double>(), 0.0005);
        EXPECT_NEAR(formula, half["formula"].get<double>(), 0.0005);
        EXPECT_LE(std::abs(measured - formula), half["tolerance"].get<double>());
    }
}

// Letters added one at a time from the example: every pattern stays a fixed point until the
// stated count, and then the stated one is the first (in file order) that does not.
void CheckFirstFails(const std::string& command, const json& claim)
{
    const auto blocks = ExampleBlocks(claim["example"]);
    const auto count = claim["count"].get<std::size_t>();
    ASSERT_LE(count, blocks.size());
    for (std::size_t k = 1; k <= count; ++k) {
        const std::vector<Block> first(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(k));
        std::string failed;
        for (const Block& block : first) {
            if (!FixedPoint(RunHopfield(Replace(command, block.name), BlocksText(first)))) {
                failed = block.name;
                break;
            }
        }
        EXPECT_EQ(failed, k < count ? "" : claim["letter"].get<std::string>()) << "with the first " << k;
    }
}

// A beta sweep, smallest beta first: the stated number of runs end at the average of all, then
// that many in a blend of fewer and fewer patterns, then that many at one pattern, the same one
// each time, from the stated beta on.
void CheckSweep(const json& run, const json& claim)
{
    ASSERT_TRUE(run.is_object());
    const auto& rows = run["rows"];
    std::vector<std::string> want;
    for (const char* kind : {"average", "metastable", "pattern"}) want.insert(want.end(), claim[kind].get<std::size_t>(), kind);
    std::vector<std::string> ends;
    for (const auto& row : rows) ends.push_back(row["end"]);
    EXPECT_EQ(ends, want);
    for (std::size_t k = 1; k < rows.size(); ++k) { EXPECT_LE(rows[k]["blends"].size(), rows[k - 1]["blends"].size()) << "beta " << rows[k]["beta"]; }
    const auto single = std::find_if(rows.begin(), rows.end(), [](const json& row) { return row["end"] == "pattern"; });
    ASSERT_NE(single, rows.end());
    EXPECT_NEAR((*single)["beta"].get<double>(), claim["firstSingle"].get<double>(), 1e-5);
    for (auto row = single; row != rows.end(); ++row) { EXPECT_EQ((*row)["blends"], json::array({claim["single"]})) << "beta " << (*row)["beta"]; }
}

void CheckMore(const json& more, const std::string& memory)
{
    const auto command = more["command"].get<std::string>();
    const auto& claims = more["claims"];
    SCOPED_TRACE(command);
    if (claims.contains("firstFails")) {
        CheckFirstFails(command, claims["firstFails"]);
    } else if (claims.contains("fixedPoints")) {
        std::vector<std::string> fixed;
        for (const auto& name : more["each"]) {
            if (FixedPoint(RunHopfield(Replace(command, name), memory))) fixed.push_back(name);
        }
        EXPECT_EQ(json(fixed), claims["fixedPoints"]);
    } else if (claims.contains("weights")) {
        const json run = RunHopfield(command, memory);
        std::map<std::string, int> counts;
        const auto& weights = run["weights"];
        for (std::size_t i = 0; i < weights.size(); ++i) {
            for (std::size_t j = 0; j < weights.size(); ++j) {
                if (i != j) ++counts[json(weights[i][j]).dump()];
            }
        }
        EXPECT_EQ(json(counts), claims["weights"]);
    } else if (claims.contains("points")) {
        // Points of a phase diagram: the measured overlap and the theory's, to the table's three decimals.
        const json run = RunHopfield(command, memory);
        for (const auto& point : claims["points"]) {
            const auto& rows = run["rows"];
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const json& r) {
                return std::abs(r["load"].get<double>() - point["load"].get<double>()) < 1e-9 &&
                       std::abs(r["temperature"].get<double>() - point["temperature"].get<double>()) < 1e-9;
            });
            ASSERT_NE(row, rows.end()) << point;
            for (const char* column : {"overlap", "theory"}) {
                if (point.contains(column)) { EXPECT_NEAR((*row)[column].get<double>(), point[column].get<double>(), 0.0005) << point; }
            }
        }
    } else if (claims.contains("likelihood")) {
        // A Boltzmann machine's learning: its curve's first and last values within the stated
        // bounds, and the optimum and the uniform model to the text's four decimals.
        const json run = RunHopfield(command, memory);
        const auto& claim = claims["likelihood"];
        const auto& curve = run["log_likelihood"];
        ASSERT_FALSE(curve.empty());
        for (const auto& [key, value] : {std::pair{"first", curve.front()}, {"last", curve.back()}}) {
            EXPECT_GE(value.get<double>(), claim[key][0].get<double>()) << key;
            EXPECT_LE(value.get<double>(), claim[key][1].get<double>()) << key;
        }
        EXPECT_NEAR(run["optimum"].get<double>(), claim["optimum"].get<double>(), 0.00005);
        EXPECT_NEAR(run["uniform"].get<double>(), claim["uniform"].get<double>(), 0.00005);
    } else if (claims.contains("sweep")) {
        CheckSweep(RunHopfield(command, memory), claims["sweep"]);
    } else if (claims.contains("map")) {
        CheckMap(RunHopfield(command, memory), claims["map"]);
    } else if (command.rfind("hopfield capacity ", 0) == 0) {
        const auto at = command.find("--neurons ") + 10;
        CheckCapacity(RunHopfield(command, memory), claims, std::stod(command.substr(at)));
    } else {
        CheckRecall(RunHopfield(command, memory), claims);
    }
}

const json& Tour()
{
    static const json tour = json::parse(ReadFile(TOUR_JSON));
    return tour;
}

class TourStep : public testing::TestWithParam<std::size_t> {};

TEST_P(TourStep, ClaimsHold)
{
    const json& step = Tour()["steps"][GetParam()];
    SCOPED_TRACE(step["id"].get<std::string>());
    const std::string memory = MemoryText(step["lab"]["memory"]);
    CheckRecall(RunHopfield(step["command"], memory), step["claims"]);
    for (const auto& more : step.value("more", json::array())) {
        CheckMore(more, more.contains("memory") ? MemoryText(more["memory"]) : memory);  // a memory of its own
    }
}

// docs/tour.md gives the same commands without --json, and its "Look for" notes quote the text
// they print: every quoted piece must be there.
TEST_P(TourStep, TerminalNotesQuoteWhatItPrints)
{
    const json& step = Tour()["steps"][GetParam()];
    SCOPED_TRACE(step["id"].get<std::string>());
    const std::string memory = MemoryText(step["lab"]["memory"]);
    json main = step["console"];
    main["command"] = step["command"];
    CheckShows(main, memory);
    for (const auto& more : step.value("more", json::array())) {
        SCOPED_TRACE(more["command"].get<std::string>());
        CheckShows(more, more.contains("memory") ? MemoryText(more["memory"]) : memory);
    }
}

INSTANTIATE_TEST_SUITE_P(Tour, TourStep, testing::Range<std::size_t>(0, Tour()["steps"].size()),
                         [](const testing::TestParamInfo<std::size_t>& name) {
                             std::string id = Tour()["steps"][name.param]["id"];
                             std::replace(id.begin(), id.end(), '-', '_');
                             return id;
                         });

// The command a step shows is the one the lab makes from the step's settings: recall from the
// named start with the flips, every setting written out, held notes where hebb has them, the
// temperature where it is above 0, --json. The continuous memory has beta
// where the others have their update order, tie rule and states.
TEST(Tour, CommandsSayTheSettings)
{
    for (const auto& step : Tour()["steps"]) {
        const auto& lab = step["lab"];
        std::string want = "hopfield recall --patterns memory.cells --start " + lab["start"].get<std::string>() +
                           " --flip " + std::to_string(lab["flips"].get<int>()) + " --rule " + lab["rule"].get<std::string>();
        if (lab["rule"] == "dense") want += " --degree " + std::to_string(lab["degree"].get<int>());
        if (lab["rule"] == "modern") {
            want += " --beta " + lab["beta"].dump();
        } else {
            want += " --update " + lab["update"].get<std::string>() + " --tie " + lab["tie"].get<std::string>() + " --states " +
                    lab["states"].get<std::string>();
        }
        want += " --max-steps " + std::to_string(lab["maxSteps"].get<int>()) + " --seed " + std::to_string(lab["seed"].get<int>());
        if (lab.value("sequence", 0.0) > 0.0)
            want += " --sequence " + lab["sequence"].dump() + " --delay " + std::to_string(lab["delay"].get<int>());
        if (lab.value("temperature", 0.0) > 0.0) want += " --temperature " + lab["temperature"].dump();
        want += " --json";
        EXPECT_EQ(step["command"], want) << step["id"];
    }
}

// Every step has what a learner needs: a title, three to six sentences, what to look for in the
// lab and in a terminal's text (with what that text shows), and a question with its answer.
TEST(Tour, StepsAreComplete)
{
    for (const auto& step : Tour()["steps"]) {
        EXPECT_GE(step["text"].size(), 3u) << step["id"];
        EXPECT_LE(step["text"].size(), 6u) << step["id"];
        for (const char* field : {"title", "look", "question", "answer"}) {
            EXPECT_FALSE(step.value(field, std::string()).empty()) << step["id"] << " has no " << field;
        }
        ASSERT_TRUE(step.contains("console")) << step["id"];
        EXPECT_FALSE(step["console"].value("look", std::string()).empty()) << step["id"];
        EXPECT_FALSE(step["console"].value("shows", json::array()).empty()) << step["id"];
    }
}

// Each step's run is also an end-to-end case (tests/e2e/hopfield/tour_ID), the memory on standard
// input, so that it runs natively, under wine and in WebAssembly alike, and the browser test holds
// the lab's page to its native output.
TEST(Tour, EachStepIsAnEndToEndCase)
{
    for (const auto& step : Tour()["steps"]) {
        std::string id = step["id"];
        std::replace(id.begin(), id.end(), '-', '_');
        const fs::path base = fs::path(E2E_DIR) / "hopfield" / ("tour_" + id);
        const std::string command = step["command"];
        const auto file = command.find(" memory.cells ");
        ASSERT_NE(file, std::string::npos) << id;
        const std::string args = command.substr(9, file - 9) + " - " + command.substr(file + 14) + "\n";
        EXPECT_EQ(ReadFile(base.string() + ".args"), args) << id;
        EXPECT_EQ(ReadFile(base.string() + ".in"), MemoryText(step["lab"]["memory"])) << id;
    }
}

}  // namespace
