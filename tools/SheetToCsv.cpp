#include "SheetToCsv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void appendCell(std::string& out, const SheetCell& cell)
{
    switch (cell.kind) {
    case SheetCell::Integer: {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, cell.integer).ptr;
        out.append(buffer, end);
        break;
    }
    case SheetCell::Double:
        appendNumber(out, cell.number);
        break;
    case SheetCell::Text:
        if (cell.text)
            out.append(cell.text);
        break;
    case SheetCell::Empty:
        break;
    }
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
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value)).ptr;
        out.append(buffer, end);
        return;
    }
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
    out.append(buffer, std::size_t(n));
}

void appendQuoted(std::string& out, const char* text)
{
    out += '"';
    // Whole runs without a double quote are copied at once.
    const char* p = text ? text : "";
    for (std::size_t left = std::strlen(p); left > 0;) {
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
        if (col < 5)
            appendCell(line, cell);
        else if (cell.kind == SheetCell::Text)
            appendQuoted(line, cell.text);
        else {
            // Numbers hold no double quote.
            line += '"';
            appendCell(line, cell);
            line += '"';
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
