#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

class RecordSet;

// The import log's name, in the working directory.
inline const QString kImportLogName = QStringLiteral("ins_csv_VeK_index.log");

// The fields of an import row, at their positions 0 to 8.
inline const QStringList kImportFields = {
    QStringLiteral("Line"),   QStringLiteral("Volume"),        QStringLiteral("Issue"),
    QStringLiteral("Page"),   QStringLiteral("Part"),          QStringLiteral("Subject"),
    QStringLiteral("Author"), QStringLiteral("Article_Title"), QStringLiteral("Notes")};

// The insert of one import row into the work table csv_index: the statement run, with its values bound,
// and the same statement with the values written as SQL literals, for the log.
struct WorkRowInsert {
    QString sql;
    QVariantList params;
    QString logText;
};

// The insert of the nine values of a row (positions as kImportFields): eleven values in the work table's
// column order, with the text 0 for both codes, every apostrophe replaced by "**". Empty values go into the
// statement as the empty text '' (a bound empty value would be stored as NULL).
WorkRowInsert workRowInsert(const QStringList& values);

// The selection test: (volume = last volume and issue > last issue) or volume > last volume, reading the
// texts as whole numbers in that order (the issue only when the volumes are equal). Raises ConvertError
// for the first text read that is not a whole number.
bool isNewRow(const QString& volume, const QString& issue, const QString& lastVolume,
              const QString& lastIssue);

// One statement of the final stage: its exact text (line breaks are single CRs), the message line written
// after it in the log (empty: none) and the number of separator lines that follow.
struct FinalStage {
    QString sql;
    QString message;
    int separators;
};
// The six statements of the final stage, in their order.
const std::vector<FinalStage>& finalStages();

// The statements that drop and re-create the work table.
QString dropWorkTableSql();
QString createWorkTableSql();

// The line that ends the import log: now in the system's short date and long time format and
// "  End of file".
QString importLogClosingLine(const QDateTime& now);

// Loads the new rows of rows (an open record set with the fields of kImportFields) into the index through
// the connection of csvIndex, writing the import log at logPath (CR LF after each line, UTF-8):
// the work table is dropped and created, every selected row is inserted into it and logged, rows whose
// Subject holds "Copyright ©" are logged (each row just before it is processed, the last one again after
// it), then the six statements of the final stage run and are logged, and the closing line ends the log.
// lastVolume and lastIssue give the texts of the selection values; they are read for every row.
// Errors are raised at the step where they occur; the log keeps what was written before.
void runImport(RecordSet& rows, RecordSet& csvIndex, const std::function<QString()>& lastVolume,
               const std::function<QString()>& lastIssue, const QString& logPath = kImportLogName,
               const std::function<QDateTime()>& now = &QDateTime::currentDateTime);
