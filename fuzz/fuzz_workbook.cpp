// Fuzz target: the converter's own code between the workbook reader and the CSV file. The input describes
// a worksheet (its claimed size, then cells of every kind); the conversion must refuse impossible sizes,
// never read a cell outside the claimed size, and write at most its output limit.
#include "SheetToCsv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FuzzedSheet : public SheetSource {
public:
    FuzzedSheet(const std::uint8_t* data, std::size_t size)
    {
        std::uint32_t claimed[2] = {};
        const std::size_t head = std::min(size, sizeof claimed);
        std::memcpy(claimed, data, head);
        m_rows = claimed[0];
        m_columns = claimed[1];
        // The cells: a kind byte, then eight bytes of value or a text up to a NUL.
        for (std::size_t i = head; i < size;) {
            SheetCell cell;
            const std::uint8_t kind = data[i++] % 4;
            if (kind == SheetCell::Text) {
                std::size_t end = i;
                while (end < size && data[end] != 0)
                    ++end;
                cell.kind = SheetCell::Text;
                m_textOf.push_back(m_texts.size());
                m_texts.emplace_back(reinterpret_cast<const char*>(data + i), end - i);
                i = end + 1;
            } else {
                std::uint8_t value[8] = {};
                std::memcpy(value, data + i, std::min<std::size_t>(8, size - i));
                i += 8;
                cell.kind = SheetCell::Kind(kind);
                m_textOf.push_back(0);
                std::memcpy(kind == SheetCell::Double ? static_cast<void*>(&cell.number)
                                                      : static_cast<void*>(&cell.integer),
                            value, 8);
            }
            m_kinds.push_back(cell);
        }
    }
    std::uint32_t rows() const override { return m_rows; }
    std::uint32_t columns() const override { return m_columns; }
    SheetCell cell(std::uint32_t row, std::uint16_t column) const override
    {
        if (row >= m_rows || column >= m_columns)
            std::abort();
        if (m_kinds.empty())
            return {};
        const std::size_t at = (std::size_t(row) * 9 + column) % m_kinds.size();
        SheetCell cell = m_kinds[at];
        if (cell.kind == SheetCell::Text)
            cell.text = m_texts[m_textOf[at]].c_str();
        return cell;
    }

private:
    std::uint32_t m_rows = 0, m_columns = 0;
    std::vector<SheetCell> m_kinds;
    std::vector<std::size_t> m_textOf; // the text of each text cell
    std::vector<std::string> m_texts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FuzzedSheet sheet(data, size);
    std::size_t written = 0;
    const SheetOutcome outcome = convertSheet(sheet, [&](std::string_view bytes) {
        written += bytes.size();
        return true;
    });
    if (written > kMaxCsvBytes)
        std::abort();
    if (outcome == SheetOutcome::Converted &&
        (sheet.rows() > kMaxSheetRows || sheet.columns() > kMaxSheetColumns))
        std::abort();
    return 0;
}
