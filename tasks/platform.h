// What the tasks need of the platform they run on: files, standard input and the size of memory.
// streams.cpp and terminal.cpp of programs/hopfield/ give them natively (the Python module too),
// platform/web/terminal.cpp in the browser.
#pragma once

#include <cstddef>
#include <string>

// The most bytes of a pattern file that are read: no reader takes more than 2^26 cells, a few
// bytes each at the most, so a file past this is no pattern file (/dev/zero, a disk image), and
// reading stops here rather than filling memory.
inline constexpr std::size_t kMostFileBytes = std::size_t{1} << 28;
// What is said of a file (SOURCE as messages name it) past that.
inline std::string TooLargeForPatterns(const std::string& source)
{
    return source + ": more than " + std::to_string(kMostFileBytes >> 20) + " MiB, larger than any pattern file (at most 2^26 cells)";
}

// Asked when a signal that a handler took cuts a read's wait short (a FIFO with no writer yet):
// whether to give the read up. Unset, the read goes on. The Python module asks Python, as its
// own open() does, so that Ctrl-C raises KeyboardInterrupt there.
inline thread_local bool (*give_up_read)() = nullptr;

// Reads standard input as bytes, so that a pattern file's CR LF reaches the reader as it is; at
// most kMostFileBytes + 1 of them.
bool ReadStandardInput(std::string& bytes);
// Reads a whole file as bytes (at most kMostFileBytes + 1); where it cannot, says why in error
// ("cannot open FILE: ...").
bool ReadFile(const std::string& path, std::string& bytes, std::string& error);
// Bytes of memory this machine can give now (what is free, within a limit set on the process); a
// memory that needs more is refused before it is tried.
double MemoryLimit();
// Says on standard error what to type and how to end it, only when standard input is a terminal:
// a person there would otherwise face a silent wait. Piped input is read in silence.
void PromptForInput(const std::string& what);
