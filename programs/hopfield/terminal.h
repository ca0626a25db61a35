// What hopfield needs of its platform: whole writes, reading files and standard input, the size of
// memory, and a progress line for a person watching a terminal. The standard streams are the same
// everywhere (streams.cpp); the rest is terminal.cpp here and platform/web/terminal.cpp in the
// browser.
#pragma once

#include <cstdio>
#include <string>

// streams.cpp
// Writes all of text on standard output; whether it all went.
bool WriteAll(const std::string& text);
// Reads standard input as bytes, so that a pattern file's CR LF reaches the reader as it is.
bool ReadStandardInput(std::string& bytes);
// Appends the rest of a stream to bytes; whether it was read without an error.
bool ReadStream(std::FILE* stream, std::string& bytes);

// terminal.cpp, one for each platform
// Puts standard input into binary mode where the platform has a text mode.
void SetBinaryInput();
// Reads a whole file as bytes; where it cannot, says why in error ("cannot open FILE: ...").
bool ReadFile(const std::string& path, std::string& bytes, std::string& error);
// Bytes of memory this machine has; a memory that needs more is refused before it is tried.
double MemoryLimit();
// Says on standard error what to type and how to end it, only when standard input is a terminal:
// a person there would otherwise face a silent wait. Piped input is read in silence.
void PromptForInput(const std::string& what);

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
