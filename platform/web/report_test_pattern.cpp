// The web builds link every program with --wrap for ReadIntegers (see CMakeLists.txt here), so
// each reading of a test pattern passes through this function on its way back to the program:
// the page learns what the program read without reading the input a second time.
#include <cstddef>
#include <cstdint>

extern "C" {
void WebReportTestPattern(const std::int32_t* values, std::size_t count, std::size_t read);

// ReadIntegers(std::int32_t*, std::size_t, const char*) by its linker name on wasm32.
std::size_t __real__Z12ReadIntegersPimPKc(std::int32_t* values, std::size_t count, const char* programName);

std::size_t __wrap__Z12ReadIntegersPimPKc(std::int32_t* values, std::size_t count, const char* programName)
{
    const std::size_t read = __real__Z12ReadIntegersPimPKc(values, count, programName);
    WebReportTestPattern(values, count, read);
    return read;
}
}
