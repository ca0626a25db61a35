#include "io/netpbm.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "base/parallel.h"
#include "io/cells.h"

namespace hopfield {

namespace {

// The largest image, and the most values a file may hold: far beyond any memory worth running,
// and small enough that a lying header cannot make the reader ask for gigabytes.
constexpr std::size_t kMaxSide = 65535, kMaxCells = std::size_t{1} << 24, kMaxValues = kMostCells;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

class Reader {
public:
    Reader(std::string_view bytes, std::string_view source) : bytes_(bytes), source_(source) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    std::size_t Pos() const { return pos_; }

    // Skips white space and comments, keeping the last "# Name: X" seen.
    void SkipSpace()
    {
        while (pos_ < bytes_.size()) {
            if (IsSpace(bytes_[pos_])) {
                ++pos_;
            } else if (bytes_[pos_] == '#') {
                std::size_t end = bytes_.find('\n', pos_);
                if (end == std::string_view::npos) end = bytes_.size();
                std::string_view comment = bytes_.substr(pos_ + 1, end - pos_ - 1);
                while (!comment.empty() && IsSpace(comment.front())) comment.remove_prefix(1);
                if (comment.substr(0, 5) == "Name:") Named(Trimmed(comment.substr(5)));
                pos_ = end;
            } else {
                break;
            }
        }
    }

    // The name given for the image whose header was just read, "" where none; a name given twice
    // in the file sets Fault.
    std::string TakeName()
    {
        if (!name_.empty() && fault_.empty()) {
            const auto used = named_on_.find(name_);
            if (used != named_on_.end())
                fault_ = Line(LineAt(name_pos_)) + "the name " + name_ + " is already used on line " + std::to_string(LineAt(used->second));
            else
                named_on_.emplace(name_, name_pos_);
        }
        return std::exchange(name_, std::string());
    }

    // The first fault in the names: an empty one, one given twice, one that no image follows;
    // "" while there is none. At the end of the file, a name still waiting is one.
    const std::string& Fault()
    {
        if (fault_.empty() && AtEnd() && !name_.empty()) fault_ = Nameless();
        return fault_;
    }

    // A decimal number in the header or a plain raster, after white space and comments.
    bool Number(std::size_t& value, std::size_t limit)
    {
        SkipSpace();
        if (pos_ >= bytes_.size() || !IsDigit(bytes_[pos_])) return false;
        value = 0;
        while (pos_ < bytes_.size() && IsDigit(bytes_[pos_])) {
            value = value * 10 + static_cast<std::size_t>(bytes_[pos_] - '0');
            if (value > limit) value = limit + 1;  // stays above the limit, never overflows
            ++pos_;
        }
        return true;
    }

    char Peek() const { return bytes_[pos_]; }
    char Take() { return bytes_[pos_++]; }
    std::size_t Left() const { return bytes_.size() - pos_; }

    std::string Where(std::size_t image) const
    {
        // The line of what comes next, or at the end of the file (or of a plain raster) the line of
        // the last thing read.
        std::size_t end = std::min(pos_, bytes_.size());
        if (end == bytes_.size() || IsSpace(bytes_[end]))
            while (end > 0 && IsSpace(bytes_[end - 1])) --end;
        const auto line = 1 + static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        return std::string(source_) + ":" + std::to_string(line) + ": image " + std::to_string(image) + ": ";
    }

private:
    // A "# Name:" comment at pos_: the name of the next image, unless one is already waiting for it.
    void Named(std::string name)
    {
        if (!fault_.empty()) return;
        if (!name_.empty()) {
            fault_ = Nameless();
        } else if (name.empty()) {
            fault_ = Line(LineAt(pos_)) + "# Name: gives no name (leave the line out, and the image takes the file's name)";
        } else if (const std::string fault = NameFault(name); !fault.empty()) {
            fault_ = Line(LineAt(pos_)) + "the name " + fault;
        } else {
            name_ = std::move(name);
            name_pos_ = pos_;
        }
    }

    std::string Nameless() const { return Line(LineAt(name_pos_)) + "the pattern named " + name_ + " has no image"; }
    // Lines are counted only for a message, so that a file of many images is read in one pass.
    std::size_t LineAt(std::size_t pos) const
    {
        return 1 + static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
    }
    std::string Line(std::size_t line) const { return std::string(source_) + ":" + std::to_string(line) + ": "; }

    std::string_view bytes_, source_;
    std::size_t pos_ = 0;
    std::string name_;
    std::size_t name_pos_ = 0;                     // where name_ was given
    std::map<std::string, std::size_t> named_on_;  // each name given to an image, and where
    std::string fault_;
};

std::string Found(std::string_view bytes, std::size_t pos)
{
    std::string shown;
    for (std::size_t k = pos; k < bytes.size() && k < pos + 2; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        shown += c >= 0x21 && c < 0x7f ? std::string(1, bytes[k]) : "?";
    }
    return shown.empty() ? "nothing" : "'" + shown + "'";
}

}  // namespace

bool IsNetpbm(std::string_view bytes)
{
    Reader reader(bytes, "");
    reader.SkipSpace();
    const std::size_t pos = reader.Pos();
    return pos + 1 < bytes.size() && bytes[pos] == 'P' && IsDigit(bytes[pos + 1]);
}

std::optional<ImageFile> ReadImages(std::string_view bytes, std::string_view source, std::string_view stem,
                                    std::string& error)
{
    ImageFile file;
    std::vector<std::string> given;  // the names that comments give, "" where none
    Reader reader(bytes, source);
    std::size_t total = 0;
    for (std::size_t image = 1;; ++image) {
        // A call asked to stop ends between two images, its result unused.
        if (StopRequested()) {
            error = std::string(source) + ": reading was stopped";
            return std::nullopt;
        }
        reader.SkipSpace();
        if (!reader.Fault().empty()) {
            error = reader.Fault();
            return std::nullopt;
        }
        if (reader.AtEnd()) break;
        auto fail = [&](const std::string& what) {
            error = reader.Where(image) + what;
            return std::nullopt;
        };
        if (reader.Left() < 2 || reader.Peek() != 'P') return fail("not a Netpbm image: it begins " + Found(bytes, reader.Pos()) +
                                                                    " (PBM is P1 or P4, PGM P2 or P5)");
        reader.Take();
        const char kind = reader.Take();
        if (kind == '3' || kind == '6') return fail(std::string("P") + kind + " is a colour image; save it as gray (PGM, P2 or P5)");
        if (kind != '1' && kind != '2' && kind != '4' && kind != '5')
            return fail("not a Netpbm image: it begins " + Found(bytes, reader.Pos() - 2) + " (PBM is P1 or P4, PGM P2 or P5)");
        const bool gray = kind == '2' || kind == '5', raw = kind == '4' || kind == '5';
        std::size_t width = 0, height = 0, maxval = 1;
        if (!reader.Number(width, kMaxSide)) return fail("the width is missing");
        if (!reader.Number(height, kMaxSide)) return fail("the height is missing");
        if (gray && !reader.Number(maxval, 65535)) return fail("the maxval is missing");
        if (width == 0 || height == 0) return fail("an image of " + std::to_string(height) + " x " + std::to_string(width) + " has no cells");
        if (width > kMaxSide || height > kMaxSide || width * height > kMaxCells)
            return fail("the image is larger than " + std::to_string(kMaxCells) + " cells");
        if (maxval == 0 || maxval > 65535) return fail("maxval " + std::string(maxval ? "above 65535" : "0") + "; it must be 1 to 65535");
        if (raw) {
            if (reader.AtEnd() || !IsSpace(reader.Peek())) return fail("no white space after the header");
            reader.Take();
        }
        if (file.images.empty()) {
            file.rows = height;
            file.columns = width;
        } else if (height != file.rows || width != file.columns) {
            return fail("it is " + std::to_string(height) + " x " + std::to_string(width) + ", but image 1 is " +
                        std::to_string(file.rows) + " x " + std::to_string(file.columns) + " (every image needs the same size)");
        }
        const std::size_t cells = width * height;
        total += cells;
        if (total > kMaxValues) return fail("the file holds more than " + std::to_string(kMaxValues) + " values");
        given.push_back(reader.TakeName());
        if (!reader.Fault().empty()) {
            error = reader.Fault();
            return std::nullopt;
        }

        std::vector<double> values(cells);
        const double scale = static_cast<double>(maxval);
        auto gray_value = [&](std::size_t g) { return 1.0 - 2.0 * static_cast<double>(g) / scale; };
        auto truncated = [&](std::size_t read) {
            return fail("the raster ends after " + std::to_string(read) + " of " + std::to_string(cells) + " values");
        };
        if (kind == '1') {
            for (std::size_t k = 0; k < cells; ++k) {
                reader.SkipSpace();
                if (reader.AtEnd()) return truncated(k);
                const char c = reader.Take();
                if (c != '0' && c != '1') return fail(std::string("'") + (IsDigit(c) || (c > 0x20 && c < 0x7f) ? std::string(1, c) : "?") +
                                                      "' in a PBM raster, which holds only 0 and 1");
                values[k] = c == '1' ? 1.0 : -1.0;
            }
        } else if (kind == '2') {
            for (std::size_t k = 0; k < cells; ++k) {
                std::size_t g = 0;
                reader.SkipSpace();
                if (reader.AtEnd()) return truncated(k);
                if (!reader.Number(g, maxval)) {
                    // Built a piece at a time: GCC 12 misreads "'" + std::string as an overlapping copy.
                    std::string what = "'";
                    what += IsSpace(reader.Peek()) ? '?' : reader.Peek();
                    what += "' in a PGM raster, which holds only numbers";
                    return fail(what);
                }
                if (g > maxval) return fail("a gray above the maxval " + std::to_string(maxval));
                values[k] = gray_value(g);
            }
        } else if (kind == '4') {
            const std::size_t stride = (width + 7) / 8;
            if (reader.Left() < stride * height) return truncated(reader.Left() / stride * width);
            for (std::size_t r = 0; r < height; ++r) {
                std::size_t column = 0;
                for (std::size_t b = 0; b < stride; ++b) {
                    const auto byte = static_cast<unsigned char>(reader.Take());
                    for (int bit = 7; bit >= 0 && column < width; --bit, ++column)
                        values[r * width + column] = (byte >> bit) & 1u ? 1.0 : -1.0;
                }
            }
        } else {
            const std::size_t size = maxval < 256 ? 1 : 2;
            if (reader.Left() < size * cells) return truncated(reader.Left() / size);
            for (std::size_t k = 0; k < cells; ++k) {
                std::size_t g = static_cast<unsigned char>(reader.Take());
                if (size == 2) g = g << 8 | static_cast<unsigned char>(reader.Take());
                if (g > maxval) return fail("a gray above the maxval " + std::to_string(maxval));
                values[k] = gray_value(g);
            }
        }
        file.images.push_back(std::move(values));
    }
    if (file.images.empty()) {
        error = std::string(source) + ": no images in the file";
        return std::nullopt;
    }
    for (std::size_t k = 0; k < given.size(); ++k)
        file.names.push_back(!given[k].empty() ? given[k]
                             : given.size() == 1 ? std::string(stem)
                                                 : std::string(stem) + "-" + std::to_string(k + 1));
    // A name taken from the file's must not be one that # Name: gives another image.
    for (std::size_t k = 0; k < given.size(); ++k) {
        const auto named = std::find(given.begin(), given.end(), file.names[k]);
        if (given[k].empty() && named != given.end()) {
            error = std::string(source) + ": image " + std::to_string(k + 1) + " has no # Name:, so it is named " + file.names[k] +
                    " after the file, but # Name: gives image " + std::to_string(named - given.begin() + 1) + " that name too";
            return std::nullopt;
        }
    }
    return file;
}

}  // namespace hopfield
