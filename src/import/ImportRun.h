#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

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

// The eleven values of a row's work-table insert, in the table's column order: the nine values of the row
// (positions as kImportFields) with the text 0 for both codes.
QStringList workRowValues(const QStringList& values);
// The insert of the eleven values into csv_index with the values written as SQL literals, on one line
// (a line break inside a value is written as ||char(10)|| or ||char(13)||): the text logged for the row.
QString workRowLogText(const QStringList& workValues);

// The selection test: (volume = last volume and issue > last issue) or volume > last volume.
bool isNewRow(qint64 volume, qint64 issue, qint64 lastVolume, qint64 lastIssue);

// One statement of the final stage: its exact text (line breaks are single CRs), the message line written
// after it in the log (empty: none) and the number of separator lines that follow.
struct FinalStage {
    QString sql;
    QString message;
    int separators;
};
// The five statements of the final stage, in their order: new authors, new subjects, dropping the trigger,
// new articles, the trigger again.
const std::vector<FinalStage>& finalStages();

// The statements that drop and re-create the work table.
QString dropWorkTableSql();
QString createWorkTableSql();

// The line that ends the import log: now in the system's short date and long time format and
// "  End of file".
QString importLogClosingLine(const QDateTime& now);

// What a run did.
struct ImportSummary {
    int workRows = 0;          // rows that went to the work table
    int alreadyInIndex = 0;    // rows left out because their issue is not newer or is in the index already
    int noArticle = 0;         // rows left out because Line, Volume and Issue are all empty
    int authors = 0;           // authors added
    int subjects = 0;          // subjects added
    int articles = 0;          // articles added to vek_idx
    QStringList notInCalendar; // "volume/issue" of the added issues that the calendar does not list
    QString logError;          // why the log could not be finished after the commit; empty when it was
};

// The change history's text for a run: "Imported 10 articles, 2 authors, 2 subjects from <workbook>".
QString importEntryText(const ImportSummary& summary, const QString& source);

// The status line that tells the user what a run did.
QString importSummaryText(const ImportSummary& summary, const QString& logPath);

struct ImportSettings {
    QString logPath = kImportLogName;
    // The workbook the rows come from, as the change history names the import; empty: not named.
    QString source;
    std::function<QDateTime()> now = &QDateTime::currentDateTime;
    // Hears the steps done and in all: one per row, then one per statement of the final stage.
    std::function<void(qint64, qint64)> progress;
    // Hears the position of each statement of the final stage (0: new authors) before it runs.
    std::function<void(int)> stageStarted;
    // How long a statement waits for a lock held by another program; 0 keeps the connection's own.
    int busyTimeoutMs = 0;
    // Names close to existing ones (closeNameKey) are taken as the existing names: no new author or
    // subject for them, and their articles get the existing codes.
    bool useExistingNames = false;
};

// Loads the new rows of rows (an open record set with the fields of kImportFields) into the index file of
// csvIndex, writing the import log (CR LF after each line, UTF-8).
// First every row is checked, before anything is written: a row whose Line, Volume and Issue are all empty
// is no article and is left out; every other row needs a whole-number Volume, and a whole-number Issue when
// its volume is the last volume or newer; lastVolume and lastIssue must be whole numbers. The first failure
// raises an error naming the row (its number in rows, 1-based, and its Line), moves rows to it and leaves
// a log that says why.
// Then, in one transaction that takes the write lock at once, the work table is dropped, created and
// filled with the selected rows, each logged, and the final stage runs, every statement logged as run; the
// log's closing line is written before the commit. Any failure, a statement refused while it runs or a
// failure of the file (locked, full, read-only, damaged), rolls the whole run back, so that the index and
// its trigger are as they were, and raises: a refused statement by its name and the database's message, a
// file failure naming the file. The log then ends with the failure and a line saying the run was rolled
// back. Once committed the run is done: a log that cannot be finished is told in the summary. rows ends on
// its last row.
ImportSummary runImport(RecordSet& rows, RecordSet& csvIndex, const QString& lastVolume,
                        const QString& lastIssue, const ImportSettings& settings = {});
