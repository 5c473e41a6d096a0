#pragma once
#include "db/RowStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <vector>

class Progress;
class RecordSet;

// The rows that an export or a copy takes: the column titles and, row by row, the bytes of the cells.
// A grid that is not a record set's (the Find window's) gives its rows through a class of its own.
class CsvRows {
public:
    virtual ~CsvRows() = default;
    virtual QStringList titles() const = 0;
    virtual qsizetype rowCount() const = 0;
    // Fills cells with the UTF-8 bytes of each value of the row, in the order of the titles (an empty view
    // for NULL). A view may point into keep, which the caller leaves alone until the next call; otherwise
    // it must stay valid until then.
    virtual void cells(qsizetype row, std::vector<QByteArrayView>& cells,
                       std::vector<QByteArray>& keep) const = 0;
    // True when cells() may be called from several threads at once, each with vectors of its own: an
    // export then forms blocks of rows on several threads.
    virtual bool threadSafe() const { return false; }
};

// The columns taken out of a record set: the index of each field and its title, in order.
struct ExportColumns {
    std::vector<int> fields;
    QStringList titles;
};

// The rows of a record set in the given columns, as the record set holds their bytes (a leading byte-order
// mark and bytes that are not UTF-8 stay as they are), in the order given (empty: the record set's own).
// The row being edited gives its edit buffer. The rows are those of the moment it is made (a snapshot, see
// RowStore): the record set may change meanwhile, and any thread may read them.
class RecordSetRows final : public CsvRows {
public:
    RecordSetRows(const RecordSet& rs, ExportColumns columns, std::vector<int> order = {});
    QStringList titles() const override { return m_columns.titles; }
    qsizetype rowCount() const override;
    void cells(qsizetype row, std::vector<QByteArrayView>& cells,
               std::vector<QByteArray>& keep) const override;
    bool threadSafe() const override { return true; }

private:
    RowStore::Snapshot m_rows;
    ExportColumns m_columns;
    std::vector<int> m_order;
    int m_edited = -1; // the row being edited, with its edited values in the columns
    std::vector<QByteArray> m_editedValues;
};

// Appends one record: the values separated by sep and ended by lineEnd. A value that a spreadsheet would
// read as a formula or a command (starting with '=', '+', '-', '@', a tab or a carriage return) gets a
// leading apostrophe; a value that holds sep, a double quote, a carriage return or a line feed is written
// between double quotes with its quotes doubled.
void appendRecord(QByteArray& out, const std::vector<QByteArrayView>& values, char sep, const char* lineEnd);

// Writes every row to the file path as CSV: UTF-8 with a byte-order mark, comma-separated, written as
// above, lines ended by CR LF, the titles first. The file appears only when complete: the rows go to a
// temporary file beside it, which replaces it at the end. Returns false when progress asked to stop, leaving
// any former file of that name as it was. A file that cannot be written raises an error naming it and
// giving the system's reason ("The file "<path>" cannot be written: No space left on device").
bool exportCsv(const QString& path, const CsvRows& rows, Progress* progress);
bool exportCsv(const QString& path, const RecordSet& rs, const ExportColumns& columns, Progress* progress);

// The chosen rows (positions in rows) as tab-separated text with the titles first, each value written as
// above, lines ended by LF: for the clipboard.
QString tabSeparatedRows(const CsvRows& rows, const std::vector<qsizetype>& chosen);
QString tabSeparatedRows(const RecordSet& rs, const std::vector<int>& rows, const ExportColumns& columns);
