// The set of kernels in use (set.h): the best that this processor has, chosen once at start-up, or
// the one that HOPFIELD_VECTORS names; every call of kernels.h and sparse.h goes through it.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "kernels/set.h"

namespace hopfield {

namespace {

// Maps a value to its table without asking the processor, so callers pass only what
// VectorsAvailable lists.
const kernels::Set& SetOf(Vectors vectors)
{
    switch (vectors) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    case Vectors::sse2: return kernels::Sse2();
    case Vectors::avx2: return kernels::Avx2();
    case Vectors::avx512: return kernels::Avx512();
#elif defined(__wasm_simd128__)
    case Vectors::wasm: return kernels::Wasm();
#endif
    // Also taken by sets that this target is not built with: wasm on x86-64 gives the plain set.
    default: return kernels::Plain();
    }
}

struct Choice {
    const kernels::Set* set;
    std::string problem;  // why HOPFIELD_VECTORS was not followed, if it was not
};

Choice Choose()
{
    const std::vector<Vectors> available = VectorsAvailable();
    // The list is never empty, as plain is always its first entry, so back() is valid; it is the
    // best set because the list runs from worst to best.
    Choice choice{&SetOf(available.back()), {}};
    const char* forced = std::getenv("HOPFIELD_VECTORS");
    // An empty variable counts as unset and leaves no problem to report.
    if (forced == nullptr || *forced == '\0') return choice;
    std::string names;
    for (const Vectors vectors : available) {
        // The match is exact, case included: "AVX2" does not select avx2.
        if (std::string(forced) == Name(vectors)) {
            choice.set = &SetOf(vectors);
            return choice;
        }
        // Gathers the names for the message below, such as "plain, sse2, avx2"; it is complete
        // there because only a loop without a match reaches it.
        names += names.empty() ? "" : ", ";
        names += Name(vectors);
    }
    // At most 40 characters of the value are quoted, so that a long one cannot swamp the message.
    // The set chosen above stays in use.
    choice.problem = std::string("HOPFIELD_VECTORS=") + std::string(forced).substr(0, 40) +
                     " names no set of kernels that this processor runs (it runs " + names + ")";
    return choice;
}

// Set by this file's static initialisation, whose order against other files' is not fixed, so
// their static initialisers must not count on the kernels. Calls read it without a lock.
Choice chosen = Choose();

}  // namespace

namespace kernels {
// The reference is to the set in use at this moment; one that is held does not follow a later
// UseVectors.
const Set& InUse() { return *chosen.set; }
}  // namespace kernels

std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks) { return chosen.set->dot16(a, b, blocks); }

void Products16(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    chosen.set->products16(x, rows, v, blocks, out);
}

void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    chosen.set->add_scaled16(m, x, delta, blocks);
}

void AddColumns32(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                  std::size_t blocks)
{
    chosen.set->add_columns32(h, columns, deltas, count, blocks);
}

void AddByteColumns(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                    std::int32_t scale, std::int32_t offset, std::size_t blocks)
{
    chosen.set->add_byte_columns(h, columns, signs, count, scale, offset, blocks);
}

std::int32_t DotCells(const std::int8_t* a, const std::int8_t* b, std::size_t n) { return chosen.set->dot_cells(a, b, n); }

std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes)
{
    // With first false every change is listed, so changes may need room for n entries.
    return chosen.set->changes(h, s, n, off, keep, tied, changes, false);
}

std::size_t FirstChange(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied)
{
    std::uint32_t changes[32];  // a set stops within the stretch of lanes that holds the first change
    // A set may list several changes from the stretch where it stops; the lowest comes first, so
    // changes at 5 and 9 give 5. The buffer is read only if the count is above 0.
    return chosen.set->changes(h, s, n, off, keep, tied, changes, true) > 0 ? changes[0] : n;
}

void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits)
{
    // Cleared here because order.h's loop only sets bits, and old ones would otherwise remain. For
    // n = 100 this is 2 words.
    std::fill_n(bits, (n + 63) / 64, std::uint64_t{0});
    chosen.set->unsettled(h, s, n, p, margin, off, bits);
}

void GroupTimes(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h)
{
    chosen.set->group_times(w, rows, n, s, h);
}

// The type of x alone picks the kernel among these three; v and the results are doubles in each.
void Dots(const double* x, std::size_t rows, const double* v, std::size_t n, double* out) { chosen.set->dots_double(x, rows, v, n, out); }
void Dots(const float* x, std::size_t rows, const double* v, std::size_t n, double* out) { chosen.set->dots_float(x, rows, v, n, out); }
void Dots(const std::int8_t* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    chosen.set->dots_cells(x, rows, v, n, out);
}

void AddWeighed(double* sum, const double* x, const double* w, std::size_t rows, std::size_t n)
{
    // This adds to what sum already holds, so a caller who wants the weighed sum alone starts it
    // at zero.
    chosen.set->add_weighed_double(sum, x, w, rows, n);
}
void AddWeighed(double* sum, const float* x, const double* w, std::size_t rows, std::size_t n)
{
    chosen.set->add_weighed_float(sum, x, w, rows, n);
}
void AddWeighed(double* sum, const std::int8_t* x, const double* w, std::size_t rows, std::size_t n)
{
    chosen.set->add_weighed_cells(sum, x, w, rows, n);
}

void AddListedRows(double* sums, std::size_t count, const double* x, std::size_t n, const std::uint32_t* const* lists,
                   const std::size_t* lengths)
{
    chosen.set->add_listed_rows(sums, count, x, n, lists, lengths);
}

void AddCounts(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n) { chosen.set->add_counts(sums, row, sign, n); }

void CovarianceChanges(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r, const std::int32_t* s,
                       std::size_t n, std::int32_t* change)
{
    chosen.set->covariance_changes(scan, sums, r, s, n, change);
}

std::vector<Vectors> VectorsAvailable()
{
    // Keep the order from worst to best: Choose takes the last entry as its default.
    std::vector<Vectors> available = {Vectors::plain};
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    available.push_back(Vectors::sse2);
    if (__builtin_cpu_supports("avx2")) available.push_back(Vectors::avx2);
    // Only the AVX-512 foundation is tested for; kernels that need more of its extensions need
    // checks of their own.
    if (__builtin_cpu_supports("avx512f")) available.push_back(Vectors::avx512);
#elif defined(__wasm_simd128__)
    // No test at run time: a WebAssembly module with SIMD instructions does not load at all in an
    // engine without them.
    available.push_back(Vectors::wasm);
#endif
    return available;
}

// Nothing is checked here: a set the processor lacks would stop at its first unknown instruction.
// Call it only while no kernel runs on another thread. VectorsProblem keeps its text from
// start-up.
void UseVectors(Vectors vectors) { chosen.set = &SetOf(vectors); }

// Read from the set itself, so it tells what really runs, even where SetOf fell back to plain.
Vectors VectorsInUse() { return chosen.set->vectors; }

const std::string& VectorsProblem() { return chosen.problem; }

// Choose compares HOPFIELD_VECTORS with these strings, so changing one changes what users must
// set.
const char* Name(Vectors vectors)
{
    switch (vectors) {
    case Vectors::plain: return "plain";
    case Vectors::sse2: return "sse2";
    case Vectors::avx2: return "avx2";
    case Vectors::avx512: return "avx512";
    case Vectors::wasm: return "wasm";
    }
    // Reached only by a value that is none of the enumerators.
    return "";
}

}  // namespace hopfield
