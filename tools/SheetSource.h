#pragma once
#include <cstdint>

// One cell of a worksheet as the converter needs it.
struct SheetCell {
    enum Kind { Empty, Integer, Double, Text };
    Kind kind = Empty;
    std::int64_t integer = 0;
    double number = 0;
    const char* text = nullptr; // UTF-8, owned by the source, valid until the next call
};

// The first worksheet of a workbook: its size as the workbook claims it and its cells.
class SheetSource {
public:
    virtual ~SheetSource() = default;
    // The number of rows up to the last used one, and of columns.
    virtual std::uint32_t rows() const = 0;
    virtual std::uint32_t columns() const = 0;
    // The cell at a 0-based row and column inside the claimed size; Empty when it cannot be read.
    virtual SheetCell cell(std::uint32_t row, std::uint16_t column) const = 0;
};
