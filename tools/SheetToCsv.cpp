#include "SheetToCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The digits of a whole number at out (room for 20 bytes); returns their end.
char* putInteger(char* out, long long value)
{
    return std::to_chars(out, out + 20, value).ptr;
}

// The text of a number cell at out (room for 32 bytes); returns its end.
char* putNumber(char* out, double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return putInteger(out, static_cast<long long>(value));
    return out + std::snprintf(out, 32, "%.15g", value);
}

// The length bytes of text in double quotes at out (room for 2 * length + 2 bytes), every double quote
// inside doubled; returns their end.
char* putQuoted(char* out, const char* text, std::size_t length)
{
    *out++ = '"';
    // Whole runs without a double quote are copied at once.
    while (length > 0) {
        const char* quote = static_cast<const char*>(std::memchr(text, '"', length));
        const std::size_t run = quote ? std::size_t(quote - text) + 1 : length;
        std::memcpy(out, text, run);
        out += run;
        if (quote)
            *out++ = '"';
        text += run;
        length -= run;
    }
    *out++ = '"';
    return out;
}

// Room for n more bytes after the used ones of storage, whose whole size is the room written into: it grows
// by doubling, so that the bytes are written by pointer without a check for each one.
char* room(std::string& storage, std::size_t used, std::size_t n)
{
    if (storage.size() < used + n)
        storage.resize(std::max(used + n, 2 * storage.size()));
    return storage.data() + used;
}

// Removes the first occurrence of what from the length bytes at line; returns the new length.
std::size_t eraseFirst(char* line, std::size_t length, std::string_view what)
{
    const std::size_t at = std::string_view(line, length).find(what);
    if (at == std::string_view::npos)
        return length;
    std::memmove(line + at, line + at + what.size(), length - at - what.size());
    return length - what.size();
}

// The clean-up of cleanCsvLine on the length bytes at line; returns the new length.
std::size_t cleanLine(char* line, std::size_t length)
{
    // "«" and "¬" both start with the byte C2: a line without it needs only the search for "`S".
    if (std::memchr(line, '\xc2', length)) {
        length = eraseFirst(line, length, "\xc2\xab"); // «
        length = eraseFirst(line, length, "\xc2\xac"); // ¬
    }
    const std::size_t grave = std::string_view(line, length).find("`S");
    if (grave != std::string_view::npos)
        line[grave] = '\'';
    return length;
}

// Writes the CSV line of one row after the used bytes of storage (see appendCsvLine); returns the bytes
// used then.
std::size_t putCsvLine(std::string& storage, std::size_t used, const SheetSource& sheet, std::uint32_t row)
{
    const std::uint32_t columns = sheet.columns();
    const std::size_t start = used;
    for (std::uint16_t col = 0; col < 9; ++col) {
        // A column past the sheet's width is empty.
        const SheetCell cell = col < columns ? sheet.cell(row, col) : SheetCell{};
        const bool quoted = col >= 5;
        const char* text = cell.kind == SheetCell::Text && cell.text ? cell.text : "";
        const std::size_t length = std::strlen(text);
        // A separator, the quotes, and a number or the text with every character doubled.
        char* out = room(storage, used, 3 + std::max<std::size_t>(2 * length, 32));
        if (col > 0)
            *out++ = '|';
        if (cell.kind == SheetCell::Integer || cell.kind == SheetCell::Double) {
            // Numbers hold no double quote.
            if (quoted)
                *out++ = '"';
            out =
                cell.kind == SheetCell::Integer ? putInteger(out, cell.integer) : putNumber(out, cell.number);
            if (quoted)
                *out++ = '"';
        } else if (quoted)
            out = putQuoted(out, text, length);
        else {
            std::memcpy(out, text, length);
            out += length;
        }
        used = std::size_t(out - storage.data());
    }
    return start + cleanLine(storage.data() + start, used - start);
}

// Rows between two progress reports.
constexpr std::uint32_t kProgressStep = 2048;

} // namespace

void appendNumber(std::string& out, double value)
{
    char buffer[32];
    out.append(buffer, std::size_t(putNumber(buffer, value) - buffer));
}

void appendQuoted(std::string& out, const char* text)
{
    const char* p = text ? text : "";
    const std::size_t length = std::strlen(p);
    const std::size_t at = out.size();
    out.resize(at + 2 * length + 2);
    out.resize(std::size_t(putQuoted(out.data() + at, p, length) - out.data()));
}

void cleanCsvLine(std::string& line, std::size_t from)
{
    line.resize(from + cleanLine(line.data() + from, line.size() - from));
}

void appendCsvLine(std::string& line, const SheetSource& sheet, std::uint32_t row)
{
    line.resize(putCsvLine(line, line.size(), sheet, row));
}

SheetOutcome convertSheet(const SheetSource& sheet, const std::function<bool(std::string_view)>& write,
                          const std::function<void(std::uint32_t, std::uint32_t)>& progress)
{
    const std::uint32_t rows = sheet.rows();
    const std::uint32_t columns = sheet.columns();
    if (rows > kMaxSheetRows || columns > kMaxSheetColumns || (rows > 0 && columns == 0))
        return SheetOutcome::Damaged;

    // The bytes go out in blocks of 64 KB from one buffer; it stays below the size the C library maps on
    // its own, so that a conversion inside a long-running process leaves its heap as it was.
    constexpr std::size_t flushAt = std::size_t(1) << 16;
    std::string buffer(flushAt + 4096, '\0');
    std::size_t used = 0;
    std::size_t written = 0;
    const auto flush = [&] {
        written += used;
        const bool ok = used == 0 || write(std::string_view(buffer.data(), used));
        used = 0;
        return ok;
    };
    for (std::uint32_t row = 0; row < rows; ++row) {
        used = putCsvLine(buffer, used, sheet, row);
        char* end = room(buffer, used, 2);
        end[0] = '\r';
        end[1] = '\n';
        used += 2;
        if (written + used > kMaxCsvBytes)
            return SheetOutcome::TooLarge;
        if (used >= flushAt && !flush())
            return SheetOutcome::WriteFailed;
        if (progress && (row + 1) % kProgressStep == 0)
            progress(row + 1, rows);
    }
    return flush() ? SheetOutcome::Converted : SheetOutcome::WriteFailed;
}
