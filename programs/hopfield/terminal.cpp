#include "terminal.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>

void SetBinaryInput()
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    // A regular file's size is known before it is read: one too large is not read at all.
    std::error_code failed;
    if (std::filesystem::is_regular_file(path, failed) && std::filesystem::file_size(path, failed) > kMostFileBytes && !failed) {
        error = TooLargeForPatterns(path);
        return false;
    }
    // Opening a FIFO waits for its writer, and a signal that a handler took ends the wait: open again.
    std::FILE* stream = nullptr;
    int failed_open = 0;
    do {
        errno = 0;
        stream = std::fopen(path.c_str(), "rb");
        failed_open = errno;
    } while (!stream && failed_open == EINTR && !(give_up_read != nullptr && give_up_read()));
    if (!stream) {
        error = "cannot open " + path + ": " + std::strerror(failed_open);
        return false;
    }
    errno = 0;
    const bool read = ReadStream(stream, bytes);
    const int why = errno;  // a folder opens, and then cannot be read: say so
    std::fclose(stream);
    if (!read) error = "cannot read " + path + (why != 0 ? std::string(": ") + std::strerror(why) : std::string());
    return read;
}

double MemoryLimit()
{
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<double>(status.ullAvailPhys) : 4.0 * 1024 * 1024 * 1024;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    double limit = pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 4.0 * 1024 * 1024 * 1024;
    // What is free now, not the machine's total: other programs (and, in Python, the interpreter
    // and its arrays) hold the rest. Linux says so in /proc/meminfo.
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, meminfo))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
                limit = std::min(limit, static_cast<double>(kib) * 1024.0);
                break;
            }
        std::fclose(meminfo);
    }
    // A limit set on this process (ulimit -v or -d) is what it can be given, however large the machine.
    for (const auto resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit set{};
        if (getrlimit(resource, &set) == 0 && set.rlim_cur != RLIM_INFINITY) limit = std::min(limit, static_cast<double>(set.rlim_cur));
    }
    return limit;
#endif
}

void PromptForInput(const std::string& what)
{
#if defined(_WIN32)
    if (_isatty(_fileno(stdin)) == 0) return;
    const char* end = "Ctrl-Z and Enter";
#else
    if (isatty(STDIN_FILENO) == 0) return;
    const char* end = "Ctrl-D";
#endif
    std::fputs(("hopfield: " + what + ", then " + end + " on a line of its own\n").c_str(), stderr);
    std::fflush(stderr);
}

Progress::Progress()
{
#if defined(_WIN32)
    terminal_ = _isatty(_fileno(stderr)) != 0;
#else
    terminal_ = isatty(STDERR_FILENO) != 0;
#endif
}

void Progress::Show(const std::string& line)
{
    if (!terminal_) return;
    std::string text = "\r";
    text += line;
    text.append(shown_ > line.size() ? shown_ - line.size() : 0, ' ');
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    shown_ = line.size();
}

void Progress::Clear()
{
    if (!terminal_ || shown_ == 0) return;
    std::string text(shown_ + 2, ' ');
    text.front() = text.back() = '\r';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    shown_ = 0;
}
