#include "db/CsvExport.h"

#include "common/AppError.h"
#include "common/Progress.h"
#include "db/RecordSet.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Rows written between two reports of progress, and the bytes gathered before they go to the file.
constexpr int rowsPerReport = 4096;
constexpr qsizetype bufferSize = 1 << 20;

void appendValue(QByteArray& out, const QString& value, char sep)
{
    const QByteArray bytes = value.toUtf8();
    bool quote = false;
    for (const char c : bytes)
        if (c == sep || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (!quote) {
        out += bytes;
        return;
    }
    out += '"';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

QStringList rowValues(const RecordSet& rs, int row, const ExportColumns& columns)
{
    QStringList values;
    values.reserve(qsizetype(columns.fields.size()));
    for (const int field : columns.fields)
        values << rs.valueAt(row, field);
    return values;
}

[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw AppError(
        QStringLiteral("The file \"%1\" cannot be written: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

void appendRecord(QByteArray& out, const QStringList& values, char sep, const char* lineEnd)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += sep;
        appendValue(out, values[i], sep);
    }
    out += lineEnd;
}

bool exportCsv(const QString& path, const RecordSet& rs, const ExportColumns& columns, Progress* progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        cannotWrite(path, file.errorString());
    QByteArray buffer("\xEF\xBB\xBF");
    buffer.reserve(bufferSize + 4096);
    appendRecord(buffer, columns.titles, ',', "\r\n");
    const int total = rs.recordCount();
    for (int row = 0; row < total; ++row) {
        appendRecord(buffer, rowValues(rs, row, columns), ',', "\r\n");
        if (buffer.size() >= bufferSize) {
            if (file.write(buffer) != buffer.size())
                cannotWrite(path, file.errorString());
            buffer.clear();
        }
        if (progress && row % rowsPerReport == 0 && !progress->update(row, total)) {
            file.cancelWriting();
            return false;
        }
    }
    if (file.write(buffer) != buffer.size())
        cannotWrite(path, file.errorString());
    if (progress && !progress->update(total, total)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        cannotWrite(path, file.errorString());
    return true;
}

QString tabSeparatedRows(const RecordSet& rs, const std::vector<int>& rows, const ExportColumns& columns)
{
    QByteArray out;
    appendRecord(out, columns.titles, '\t', "\n");
    for (const int row : rows)
        appendRecord(out, rowValues(rs, row, columns), '\t', "\n");
    return QString::fromUtf8(out);
}
