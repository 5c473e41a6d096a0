#pragma once
#include "SheetSource.h"
#include "WorkbookScan.h"
#include "import/ConverterStatus.h"

// The first worksheet of an Excel 97-2003 (BIFF8) workbook read with FreeXL. The handle is closed on every
// path, also when opening fails (FreeXL may hand back a live handle together with an error).
class FreexlSheet : public SheetSource {
public:
    FreexlSheet() = default;
    ~FreexlSheet() override;
    FreexlSheet(const FreexlSheet&) = delete;
    FreexlSheet& operator=(const FreexlSheet&) = delete;

    // Opens the workbook at path (in the file system's encoding) and selects its first worksheet:
    // ConverterOk, or why it cannot be read.
    ConverterStatus open(const char* path);

    // The cached results of the sheet's formula cells, which the reader itself gives as empty cells; the
    // values must outlive this object's reading.
    void setFormulas(const std::unordered_map<std::uint64_t, FormulaValue>* formulas)
    {
        m_formulas = formulas;
    }

    std::uint32_t rows() const override { return m_rows; }
    std::uint32_t columns() const override { return m_columns; }
    SheetCell cell(std::uint32_t row, std::uint16_t column) const override;

private:
    const void* m_handle = nullptr;
    std::uint32_t m_rows = 0;
    std::uint32_t m_columns = 0;
    const std::unordered_map<std::uint64_t, FormulaValue>* m_formulas = nullptr;
};
