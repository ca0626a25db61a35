// hopfield's platform in a browser and in web/run.js, in place of programs/hopfield/terminal.cpp.
// There are no files: whoever starts the run hands in a function that gives a file's bytes by its
// name (the page its memory.cells and start.cells, run.js node's files); a name it does not know
// is a missing file, with the native program's message. There is no terminal, and no more memory
// than a WebAssembly instance can have.
#include "terminal.h"

#include <cerrno>
#include <cstring>

extern "C" {
int WebFileSize(const char* name);   // -1 where there is no such file
void WebFileRead(char* destination); // the bytes of the file that WebFileSize last found
}

void SetBinaryInput() {}  // the streams are bytes already

bool ReadFile(const std::string& path, std::string& bytes, std::string& error)
{
    const int size = WebFileSize(path.c_str());
    if (size < 0) {
        error = "cannot open " + path + ": " + std::strerror(ENOENT);
        return false;
    }
    if (static_cast<std::size_t>(size) > kMostFileBytes) {
        error = TooLargeForPatterns(path);
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0) WebFileRead(bytes.data());
    return true;
}

double MemoryLimit() { return 2.0 * 1024 * 1024 * 1024; }  // the most its memory may grow to

void PromptForInput(const std::string&) {}  // the page hands in its files whole

Progress::Progress() : terminal_(false) {}
void Progress::Show(const std::string& line) { shown_ = terminal_ ? line.size() : 0; }
void Progress::Clear() { shown_ = 0; }
