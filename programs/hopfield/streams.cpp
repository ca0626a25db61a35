#include "terminal.h"

bool WriteAll(const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written;
}

bool ReadStream(std::FILE* stream, std::string& bytes)
{
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
    return std::ferror(stream) == 0;
}

bool ReadStandardInput(std::string& bytes)
{
    SetBinaryInput();
    return ReadStream(stdin, bytes);
}
