// hopfield: learn patterns of one's own into a Hopfield memory and run it. Reads the command line,
// the pattern file and the start; learns; runs; writes the report (a run's states as they are made). Every fault is one
// line on standard error with nothing on standard output, and an exit status from options.h.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "kernels/kernels.h"
#include "options.h"
#include "run.h"
#include "terminal.h"

namespace {

int Fail(int status, const std::string& message)
{
    std::fputs(("hopfield: " + message + "\n").c_str(), stderr);
    return status;
}

int Main(int argc, char** argv)
{
    // A set of kernels forced by HOPFIELD_VECTORS that this processor cannot run is refused, never
    // replaced by another in silence: whoever set it is comparing the sets.
    if (const std::string& problem = hopfield::VectorsProblem(); !problem.empty()) return Fail(kStatusUsage, problem);
    const Parsed parsed = ParseCommandLine(argc, argv);
    if (parsed.status >= 0) {
        // Help and the version too fail where they cannot be written (a full disk, /dev/full).
        if (!WriteAll(parsed.output) && !parsed.output.empty()) return Fail(kStatusInput, "cannot write standard output");
        return parsed.error.empty() ? parsed.status : Fail(parsed.status, parsed.error);
    }
    Failure failure;
    Progress progress;
    const ProgressReport show = [&progress](std::size_t, std::size_t, const std::string& line) {
        line.empty() ? progress.Clear() : progress.Show(line);
    };
    // A run's states go out as they are made, through stdio's buffer; the rest, and the flush, at the end.
    bool written = true;
    // A write that fails (a full disk) ends the run there, not at its end.
    const Write write = [&](const std::string& piece) {
        progress.Clear();
        written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        if (!written) throw std::runtime_error("cannot write standard output");
    };
    const std::optional<std::string> report = RunTask(parsed.command, show, failure, write);
    if (!report) return Fail(failure.status, failure.message);
    return WriteAll(*report) && written ? 0 : Fail(kStatusInput, "cannot write standard output");
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(kStatusTooLarge, "this machine ran out of memory; take fewer neurons or patterns");
    } catch (const std::exception& e) {
        return Fail(kStatusInput, e.what());
    }
}
