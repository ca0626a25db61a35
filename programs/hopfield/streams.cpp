#include "terminal.h"

#include <cerrno>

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
        errno = 0;
        got = std::fread(buffer, 1, sizeof buffer, stream);
        const int why = errno;
        bytes.append(buffer, got);
        // A signal that a handler took (the Python module's, say) cuts a wait on a pipe short:
        // read on, as Python does, unless the reader gives up.
        if (got < sizeof buffer && std::ferror(stream) != 0 && why == EINTR && !(give_up_read != nullptr && give_up_read())) {
            std::clearerr(stream);
            got = sizeof buffer;
        } else {
            errno = why;
        }
    }
    return std::ferror(stream) == 0;
}

bool ReadStandardInput(std::string& bytes)
{
    SetBinaryInput();
    return ReadStream(stdin, bytes);
}
