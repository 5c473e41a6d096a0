#pragma once
#include "import/ConverterStatus.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// How a conversion ended: ConverterOk, or why the workbook cannot be converted, with the address of the
// formula cell for ConverterFormula.
struct ConversionResult {
    ConverterStatus status = ConverterOk;
    std::string cell;
};

// The most bytes of a workbook file the converter reads: far above any real index (60,000 rows are about
// 10 MB).
inline constexpr std::size_t kMaxWorkbookBytes = std::size_t(256) << 20;

// The converter's whole work on one workbook file: its bytes are scanned first (an Excel 97-2003 workbook,
// complete, without password, whose sheets do not claim more cells than kMaxClaimedCells, whose formula
// cells in columns A to I hold readable cached results), then the workbook reader reads its first worksheet
// and every row goes out as a CSV line through write. Nothing is written when the workbook is refused.
ConversionResult convertWorkbook(const char* path, const std::function<bool(std::string_view)>& write,
                                 const std::function<void(std::uint32_t, std::uint32_t)>& progress = {});
