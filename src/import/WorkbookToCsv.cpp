#include "import/WorkbookToCsv.h"

#include "common/AppError.h"

#include <QFile>
#include <QStringList>

#include <freexl.h>

#include <cmath>

namespace {

// Owns a FreeXL handle: FreeXL may hand back a live handle together with an error, so every non-null
// handle is closed, on every path.
class WorkbookHandle {
public:
    WorkbookHandle() = default;
    ~WorkbookHandle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    WorkbookHandle(const WorkbookHandle&) = delete;
    WorkbookHandle& operator=(const WorkbookHandle&) = delete;

    const void** out() { return &m_handle; }
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

QString readerReason(int rc)
{
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("the file does not exist or cannot be opened");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("not enough memory");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        return QStringLiteral("it is not an Excel 97-2003 workbook");
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR:
        return QStringLiteral("the file cannot be read");
    default:
        return QStringLiteral("the workbook is damaged or of an unsupported kind (FreeXL error %1)").arg(rc);
    }
}

[[noreturn]] void failWorkbook(const QString& path, const QString& reason)
{
    throw AppError(QStringLiteral("The workbook \"%1\" cannot be read: %2.").arg(path, reason));
}

// A number as text without any locale: a whole number below 1e15 as its digits, others with 15
// significant digits.
QString numberText(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString cellText(const void* handle, unsigned row, unsigned short col, unsigned short columns)
{
    if (col >= columns)
        return {};
    FreeXL_CellValue cell;
    if (freexl_get_cell_value(handle, row, col, &cell) != FREEXL_OK)
        return {};
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return {};
    }
}

[[noreturn]] void failWrite(const QFile& file)
{
    throw AppError(
        QStringLiteral("The file \"%1\" cannot be written: %2").arg(file.fileName(), file.errorString()));
}

void writeLine(QFile& file, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size())
        failWrite(file);
}

} // namespace

QString quoteCsvField(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString cleanCsvLine(QString line)
{
    for (const QChar c : {QChar(0x00AB), QChar(0x00AC)}) {
        const qsizetype at = line.indexOf(c);
        if (at >= 0)
            line.remove(at, 1);
    }
    const qsizetype grave = line.indexOf(QStringLiteral("`S"));
    if (grave >= 0)
        line[grave] = u'\'';
    return line;
}

QString csvLine(const QStringList& cells)
{
    QStringList pieces;
    for (int col = 0; col < 9; ++col) {
        const QString text = cells.value(col);
        pieces << (col < 5 ? text : quoteCsvField(text));
    }
    return cleanCsvLine(pieces.join(u'|'));
}

void Excel2CSV(const QString& workbookPath, const QString& csvPath)
{
    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(
            QStringLiteral("The file \"%1\" cannot be created: %2").arg(csvPath, csv.errorString()));

    // A cancelled file dialog gives no path.
    if (workbookPath.isEmpty())
        failWorkbook(workbookPath, QStringLiteral("no workbook was chosen"));
    WorkbookHandle book;
    const int rc = freexl_open(QFile::encodeName(workbookPath).constData(), book.out());
    if (rc != FREEXL_OK || !book.get())
        failWorkbook(workbookPath, rc != FREEXL_OK
                                       ? readerReason(rc)
                                       : QStringLiteral("the workbook is damaged or of an unsupported kind"));
    unsigned version = 0, password = 0;
    if (freexl_get_info(book.get(), FREEXL_BIFF_VERSION, &version) != FREEXL_OK ||
        version != FREEXL_BIFF_VER_8)
        failWorkbook(workbookPath, QStringLiteral("it is not an Excel 97-2003 (BIFF8) workbook"));
    if (freexl_get_info(book.get(), FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
        password != FREEXL_BIFF_PLAIN)
        failWorkbook(workbookPath, QStringLiteral("it is protected by a password"));
    // After opening, FreeXL has the last worksheet active.
    if (freexl_select_active_worksheet(book.get(), 0) != FREEXL_OK)
        failWorkbook(workbookPath, QStringLiteral("it holds no worksheet"));
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(book.get(), &rows, &columns) != FREEXL_OK)
        failWorkbook(workbookPath, QStringLiteral("its first worksheet cannot be read"));

    // FreeXL gives the number of rows up to the last used one, so every used row is converted.
    for (unsigned row = 0; row < rows; ++row) {
        QStringList cells;
        for (unsigned short col = 0; col < 9; ++col)
            cells << cellText(book.get(), row, col, columns);
        writeLine(csv, csvLine(cells));
    }
    // The lines wait in the file's buffer: a disk that is full shows only here, not when the file is closed.
    if (!csv.flush())
        failWrite(csv);
}
