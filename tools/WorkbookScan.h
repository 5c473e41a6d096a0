#pragma once
#include "SheetSource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// The most cells all sheets of a workbook may claim together. The workbook reader sets aside 16 bytes for
// every claimed cell of every sheet when it opens the file, read or not: 2^25 cells are 512 MiB, half the
// converter's address space, and two full sheets of the format (65,536 x 256) still fit. The largest real
// index claims about 600,000.
inline constexpr std::uint64_t kMaxClaimedCells = std::uint64_t(1) << 25;

// The cached result of a formula cell, as the workbook holds it in its FORMULA record (and in the STRING
// record after it for a text). The reader used for the other cells does not read it.
struct FormulaValue {
    enum Kind { Number, Text, Boolean, Unreadable };
    Kind kind = Unreadable;
    double number = 0;
    std::string text; // UTF-8
};

// What the converter learns from the file itself, before the workbook reader opens it: whether it is an
// Excel 97-2003 workbook that can be read as it is, and the cached results of the formula cells of its
// first worksheet.
struct WorkbookScan {
    enum Verdict {
        Readable,
        NotWorkbook,  // no compound document, or one without a workbook stream
        NewerFormat,  // an Excel 2007 or later, or OpenDocument, workbook (a ZIP archive)
        Incomplete,   // a compound document cut short: a part it names lies past the end of the file
        Biff5,        // a workbook of an earlier format (Excel 5.0/95 or older)
        Password,     // protected by a password (a FILEPASS record)
        TooManyCells, // its sheets claim more cells than kMaxClaimedCells
        Damaged,      // anything else that does not hold together
    };
    Verdict verdict = Damaged;
    // Every sheet's claimed rows times columns, added up.
    std::uint64_t claimedCells = 0;
    // The formula cells of the first worksheet, by formulaKey(row, column).
    std::unordered_map<std::uint64_t, FormulaValue> formulas;
    // Both an Excel 5.0/95 stream and an Excel 97-2003 stream, as gnumeric writes them: the reader would
    // take the older one.
    bool hasOlderStream = false;
};

inline std::uint64_t formulaKey(std::uint32_t row, std::uint16_t column)
{
    return (std::uint64_t(row) << 16) | column;
}

// Scans the bytes of a file. name is the file's name, of which only the extension is looked at (".xlsx",
// ".ods" and their kin when the bytes are no compound document either).
WorkbookScan scanWorkbook(const unsigned char* data, std::size_t size, const char* name = "");

// The bytes of a compound document with the Excel 5.0/95 stream renamed, so that a reader that prefers it
// finds only the Excel 97-2003 one; the bytes as they are when there is no such stream.
std::string withoutOlderStream(const unsigned char* data, std::size_t size);

// The cell address of a 0-based row and column: "C5" for row 4, column 2.
std::string cellAddress(std::uint32_t row, std::uint16_t column);
