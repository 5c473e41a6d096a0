#pragma once
#include "SheetSource.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The largest sheet of an Excel 97-2003 workbook: a sheet that claims more is damaged.
inline constexpr std::uint32_t kMaxSheetRows = 65536;
inline constexpr std::uint32_t kMaxSheetColumns = 256;
// The most bytes a conversion writes: about ten times any real index (60,000 rows give about 15 MB), far
// below a full disk.
inline constexpr std::size_t kMaxCsvBytes = std::size_t(128) << 20;

// The text of a number cell without any locale: a whole number below 1e15 as its digits, others with 15
// significant digits.
void appendNumber(std::string& out, double value);

// Appends text in double quotes, every double quote inside doubled.
void appendQuoted(std::string& out, const char* text);

// The character clean-up of a finished CSV line (the bytes of line from from on), each step on the first
// occurrence in the whole line only: the first "«" and the first "¬" are removed, then the first "`"
// followed by "S" becomes an apostrophe.
void cleanCsvLine(std::string& line, std::size_t from = 0);

// Appends the CSV line of one row (without its line end): the texts of columns A to E as they are, those
// of F to I quoted, joined by "|", then cleaned.
void appendCsvLine(std::string& line, const SheetSource& sheet, std::uint32_t row);

enum class SheetOutcome { Converted, Damaged, TooLarge, WriteFailed };

// Writes every row of sheet, from the title row to the last used one, as a line ended by CR LF through
// write (which returns false when the bytes could not be written). A sheet that claims more rows or columns
// than the format allows, or rows without any column, is refused as damaged before anything is written;
// output that would pass kMaxCsvBytes stops the conversion as too large. progress is called now and then with
// the rows done and in all.
SheetOutcome convertSheet(const SheetSource& sheet, const std::function<bool(std::string_view)>& write,
                          const std::function<void(std::uint32_t, std::uint32_t)>& progress = {});
