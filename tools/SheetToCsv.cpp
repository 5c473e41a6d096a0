#include "SheetToCsv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// Appends the text of a number cell, in double quotes when quoted.
void appendNumberCell(std::string& out, const SheetCell& cell, bool quoted)
{
    char buffer[34];
    char* p = buffer;
    if (quoted)
        *p++ = '"';
    p = cell.kind == SheetCell::Integer ? putInteger(p, cell.integer) : putNumber(p, cell.number);
    if (quoted)
        *p++ = '"';
    out.append(buffer, std::size_t(p - buffer));
}

void eraseFirst(std::string& line, const char* what, std::size_t from)
{
    const std::size_t at = line.find(what, from);
    if (at != std::string::npos)
        line.erase(at, std::strlen(what));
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
    std::size_t left = std::strlen(p);
    // Room for the text with every character a double quote, so that nothing below reallocates.
    out.reserve(out.size() + 2 * left + 2);
    out += '"';
    // Whole runs without a double quote are copied at once.
    while (left > 0) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', left));
        if (!quote) {
            out.append(p, left);
            break;
        }
        const std::size_t run = std::size_t(quote - p) + 1;
        out.append(p, run);
        out += '"';
        p += run;
        left -= run;
    }
    out += '"';
}

void cleanCsvLine(std::string& line, std::size_t from)
{
    // "«" and "¬" both start with the byte C2: a line without it needs only the search for "`S".
    if (line.find('\xc2', from) != std::string::npos) {
        eraseFirst(line, "\xc2\xab", from); // «
        eraseFirst(line, "\xc2\xac", from); // ¬
    }
    const std::size_t grave = line.find("`S", from);
    if (grave != std::string::npos)
        line[grave] = '\'';
}

void appendCsvLine(std::string& line, const SheetSource& sheet, std::uint32_t row)
{
    const std::uint32_t columns = sheet.columns();
    const std::size_t start = line.size();
    for (std::uint16_t col = 0; col < 9; ++col) {
        if (col > 0)
            line += '|';
        // A column past the sheet's width is empty.
        const SheetCell cell = col < columns ? sheet.cell(row, col) : SheetCell{};
        switch (cell.kind) {
        case SheetCell::Text:
            if (col >= 5)
                appendQuoted(line, cell.text);
            else if (cell.text)
                line.append(cell.text);
            break;
        case SheetCell::Integer:
        case SheetCell::Double:
            // Numbers hold no double quote.
            appendNumberCell(line, cell, col >= 5);
            break;
        case SheetCell::Empty:
            if (col >= 5)
                line.append("\"\"", 2);
            break;
        }
    }
    cleanCsvLine(line, start);
}

SheetOutcome convertSheet(const SheetSource& sheet, const std::function<bool(const std::string&)>& write,
                          const std::function<void(std::uint32_t, std::uint32_t)>& progress)
{
    const std::uint32_t rows = sheet.rows();
    const std::uint32_t columns = sheet.columns();
    if (rows > kMaxSheetRows || columns > kMaxSheetColumns || (rows > 0 && columns == 0))
        return SheetOutcome::Damaged;

    // The bytes go out in blocks of 64 KB from one buffer reserved once; it stays below the size the C
    // library maps on its own, so that a conversion inside a long-running process leaves its heap as it was.
    constexpr std::size_t flushAt = std::size_t(1) << 16;
    std::string buffer;
    buffer.reserve(flushAt + 4096);
    std::size_t written = 0;
    const auto flush = [&] {
        written += buffer.size();
        const bool ok = buffer.empty() || write(buffer);
        buffer.clear();
        return ok;
    };
    for (std::uint32_t row = 0; row < rows; ++row) {
        appendCsvLine(buffer, sheet, row);
        buffer += "\r\n";
        if (written + buffer.size() > kMaxCsvBytes)
            return SheetOutcome::Damaged;
        if (buffer.size() >= flushAt && !flush())
            return SheetOutcome::WriteFailed;
        if (progress && (row + 1) % kProgressStep == 0)
            progress(row + 1, rows);
    }
    return flush() ? SheetOutcome::Converted : SheetOutcome::WriteFailed;
}
