#include "FreexlSheet.h"

#include <freexl.h>

namespace {

ConverterStatus openFailure(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return ConverterNotFound;
    case FREEXL_INSUFFICIENT_MEMORY:
        return ConverterNoMemory;
    // An empty, text or truncated file has no compound-document header that could be read.
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return ConverterNotBiff8;
    default:
        return ConverterDamaged;
    }
}

bool isProtected(const char* path)
{
    const void* handle = nullptr;
    unsigned password = FREEXL_BIFF_PLAIN;
    if (freexl_open_info(path, &handle) == FREEXL_OK && handle)
        freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password);
    if (handle)
        freexl_close(handle);
    return password == FREEXL_BIFF_OBFUSCATED;
}

// A formula's cached result as the reader gives a cell of that value: a boolean as the whole number 1 or 0.
SheetCell formulaCell(const FormulaValue& value)
{
    SheetCell cell;
    switch (value.kind) {
    case FormulaValue::Number:
        cell.kind = SheetCell::Double;
        cell.number = value.number;
        break;
    case FormulaValue::Boolean:
        cell.kind = SheetCell::Integer;
        cell.integer = value.number != 0;
        break;
    case FormulaValue::Text:
        cell.kind = SheetCell::Text;
        cell.text = value.text.c_str();
        break;
    case FormulaValue::Unreadable:
        break;
    }
    return cell;
}

} // namespace

FreexlSheet::~FreexlSheet()
{
    if (m_handle)
        freexl_close(m_handle);
}

ConverterStatus FreexlSheet::open(const char* path)
{
    const int rc = freexl_open(path, &m_handle);
    if (rc != FREEXL_OK)
        return openFailure(rc);
    // FreeXL opens an encrypted or otherwise unusual file "successfully" without a handle; opened for its
    // information only, an encrypted one still tells that it is protected.
    if (!m_handle)
        return isProtected(path) ? ConverterPassword : ConverterDamaged;
    unsigned version = 0, password = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_VERSION, &version) != FREEXL_OK || version != FREEXL_BIFF_VER_8)
        return ConverterNotBiff8;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
        password != FREEXL_BIFF_PLAIN)
        return ConverterPassword;
    // After opening, FreeXL has the last worksheet active.
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
        return ConverterDamaged;
    m_rows = rows;
    m_columns = columns;
    return ConverterOk;
}

SheetCell FreexlSheet::cell(std::uint32_t row, std::uint16_t column) const
{
    FreeXL_CellValue value;
    SheetCell cell;
    if (freexl_get_cell_value(m_handle, row, column, &value) != FREEXL_OK)
        return cell;
    if (value.type == FREEXL_CELL_NULL && m_formulas && !m_formulas->empty()) {
        const auto formula = m_formulas->find(formulaKey(row, column));
        if (formula != m_formulas->end())
            return formulaCell(formula->second);
    }
    switch (value.type) {
    case FREEXL_CELL_INT:
        cell.kind = SheetCell::Integer;
        cell.integer = value.value.int_value;
        break;
    case FREEXL_CELL_DOUBLE:
        cell.kind = SheetCell::Double;
        cell.number = value.value.double_value;
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        cell.kind = SheetCell::Text;
        cell.text = value.value.text_value;
        break;
    default:
        break;
    }
    return cell;
}
