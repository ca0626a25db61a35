#include "terminal.h"

bool WriteAll(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
}

bool ReadStream(std::FILE* stream, std::string& bytes)
{
    // fread comes back short only at the end or at an error; reading on from a terminal after that
    // would wait for a second Ctrl-D.
    char buffer[65536];
    std::size_t got = sizeof buffer;
    while (got == sizeof buffer && bytes.size() <= kMostFileBytes) {
        got = std::fread(buffer, 1, sizeof buffer, stream);
        bytes.append(buffer, got);
    }
    return std::ferror(stream) == 0;
}

bool ReadStandardInput(std::string& bytes)
{
    SetBinaryInput();
    return ReadStream(stdin, bytes);
}
