// What hopfield needs of its platform: whole writes, binary reading, the size of memory, and a
// progress line for a person watching a terminal.
#pragma once

#include <cstdio>
#include <string>

// Writes all of text on standard output; whether it all went.
bool WriteAll(const std::string& text);
// Opens a file to read as bytes; nullptr (and errno) where it cannot. The WebAssembly build has no
// files: it says that there is no such file, as a missing one would.
std::FILE* OpenForReading(const std::string& path);
// Reads a stream as bytes, so that a pattern file's CR LF reaches the reader as it is.
void SetBinary(std::FILE* stream);
// The text of the last system error (errno).
std::string SystemError();
// Bytes of memory this machine has; a memory that needs more is refused before it is tried.
double MemoryLimit();

// A line on standard error that says how far a long run is, only when standard error is a
// terminal; each Show overwrites the last, Clear takes it away.
class Progress {
public:
    Progress();
    ~Progress() { Clear(); }
    void Show(const std::string& line);
    void Clear();

private:
    bool terminal_;
    std::size_t shown_ = 0;
};
