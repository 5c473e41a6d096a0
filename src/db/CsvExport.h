#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class Progress;
class RecordSet;

// The columns written out of a record set: the index of each field and its title, in order.
struct ExportColumns {
    std::vector<int> fields;
    QStringList titles;
};

// Appends one record: the values separated by sep, each between double quotes (with its quotes doubled)
// when it holds sep, a double quote, a carriage return or a line feed, then the line end.
void appendRecord(QByteArray& out, const QStringList& values, char sep, const char* lineEnd);

// Writes every row of rs to the file path as CSV: UTF-8 with a byte-order mark, comma-separated, quoted as
// above, lines ended by CR LF, the titles first. The file appears only when complete: the rows go to a
// temporary file beside it, which replaces it at the end. Returns false when progress asked to stop, leaving
// any former file of that name as it was. A file that cannot be written raises an error naming it.
bool exportCsv(const QString& path, const RecordSet& rs, const ExportColumns& columns, Progress* progress);

// The chosen rows of rs as tab-separated text with the titles first, lines ended by LF, for the clipboard.
QString tabSeparatedRows(const RecordSet& rs, const std::vector<int>& rows, const ExportColumns& columns);
