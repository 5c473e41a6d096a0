#include "import/ImportRun.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// The statements exactly as they are run and logged: line breaks are single carriage returns.
const char* const kCreateWorkTable =
    "create table if not exists csv_index (line\t\tinteger, volume           integer, issue            "
    "integer, page\t\tinteger, part             integer, subject\t        varchar(60), cod_subject      "
    "integer, author\t\tvarchar(60), cod_author       integer, article_title\tvarchar(100), notes            "
    "varchar(260));";
const char* const kWorkRowInsert = "insert into csv_index values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
// New authors and subjects come from every work-table row whose issue is not in the index yet, the test
// of the new articles; empty and NULL names are no names. A name is new when the left join finds no row
// of that name: unlike "not in", a NULL name in the table cannot hide every name, and unlike a correlated
// "not exists" on the unindexed name it is looked up through an index SQLite builds for the statement.
const char* const kNewAuthors = "insert   into authors \r"
                                "select   distinct NULL, c.author, NULL \r"
                                "from     csv_index as c left outer join authors as a \r"
                                "               on a.author_name = c.author \r"
                                "where    a.pk_authors is null \r"
                                "and      c.author is not null \r"
                                "and      c.author <> '' \r"
                                "and      not exists (select   e.pk_vek_idx \r"
                                "                     from     vek_idx as e \r"
                                "                     where    e.volume = c.volume \r"
                                "                     and      e.issue = c.issue ) ; \r";
const char* const kNewSubjects = "insert   into subjects \r"
                                 "select   distinct NULL, c.subject, NULL \r"
                                 "from     csv_index as c left outer join subjects as s \r"
                                 "               on s.subject = c.subject \r"
                                 "where    s.pk_subjects is null \r"
                                 "and      c.subject is not null \r"
                                 "and      c.subject <> '' \r"
                                 "and      not exists (select   e.pk_vek_idx \r"
                                 "                     from     vek_idx as e \r"
                                 "                     where    e.volume = c.volume \r"
                                 "                     and      e.issue = c.issue ) ; \r";
const char* const kDropTrigger = "drop trigger if exists fki_vek_idx2authors; ";
// A name or subject held twice gives its smallest key, so that each article is loaded once.
const char* const kNewArticles = "insert   into vek_idx \r"
                                 "select   NULL, c.line, c.volume, c.issue, c.page, c.part, \r"
                                 "         IfNull(s.pk_subjects,0) as pk_subjects, \r"
                                 "         IfNull(a.pk_authors,0) as pk_authors, \r"
                                 "         c.article_title, c.notes, \r"
                                 "         NULL \r"
                                 "from     csv_index as c left outer join \r"
                                 "               (select   author_name, min(pk_authors) as pk_authors \r"
                                 "                from     authors group by author_name) as a \r"
                                 "               on c.author = a.author_name \r"
                                 "                        left outer join \r"
                                 "               (select   subject, min(pk_subjects) as pk_subjects \r"
                                 "                from     subjects group by subject) as s \r"
                                 "               on c.subject = s.subject \r"
                                 "where    not exists (select   issue \r"
                                 "                     from     vek_idx as e \r"
                                 "                     where    e.volume = c.volume \r"
                                 "                     and      e.issue = c.issue ) \r"
                                 "and      c.volume is not null \r"
                                 "and      c.issue is not NULL; \r";
const char* const kCreateTrigger =
    "CREATE TRIGGER [fki_vek_idx2authors] \r"
    "BEFORE INSERT \r"
    "ON [vek_idx] \r"
    "FOR EACH ROW \r"
    "BEGIN \r"
    "  SELECT RAISE(ROLLBACK, 'insert on table \"vek_idx\" violates some of foreign key constraints "
    "\"fki_vek_idx2authors\"') \r"
    "  WHERE NEW.cod_author IS NULL \r"
    "  OR    (SELECT pk_authors FROM authors WHERE pk_authors = NEW.cod_author) IS NULL \r"
    "  OR    NEW.cod_subject IS NULL \r"
    "  OR    (SELECT pk_subjects FROM subjects WHERE pk_subjects = NEW.cod_subject) IS NULL \r"
    "  OR    NEW.volume IS NULL \r"
    "  OR    (SELECT volume FROM cross_issue_date WHERE volume = NEW.volume) IS NULL \r"
    "  OR    NEW.issue IS NULL \r"
    "  OR    (SELECT issue FROM cross_issue_date WHERE issue = NEW.issue) IS NULL \r"
    "  OR    (SELECT volume FROM cross_issue_date WHERE issue = NEW.issue and volume = NEW.volume) IS NULL; "
    "\r"
    "END; \r";

// The positions of the fields the run reads.
enum { LineField = 0, VolumeField = 1, IssueField = 2, SubjectField = 5 };

const QString separatorLine = QString(68, u'-');
const QString copyrightMark = QStringLiteral("Copyright \u00a9");

// The import log, open for the whole run; each line ends with CR LF. Lines are buffered: a failed write
// shows at the latest when the log is flushed, before the run says it is done.
class ImportLog {
public:
    explicit ImportLog(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(
                QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, m_file.errorString()));
    }
    void line(const QString& text)
    {
        const QByteArray bytes = text.toUtf8() + "\r\n";
        if (m_file.write(bytes) != bytes.size())
            fail();
    }
    void flush()
    {
        if (!m_file.flush())
            fail();
    }

private:
    [[noreturn]] void fail()
    {
        throw AppError(QStringLiteral("The file \"%1\" cannot be written: %2")
                           .arg(m_file.fileName(), m_file.errorString()));
    }
    QFile m_file;
};

QString logLiteral(const QString& text)
{
    QString literal = text;
    literal.replace(u'\'', QStringLiteral("''"));
    // A line break would split the row's log line: written as the character it stands for.
    literal.replace(u'\n', QStringLiteral("'||char(10)||'"));
    literal.replace(u'\r', QStringLiteral("'||char(13)||'"));
    return u'\'' + literal + u'\'';
}

// A failure of a statement while it runs that concerns only that statement (a constraint, a value of the
// wrong kind); anything else concerns the file.
bool isStatementError(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

// The connection of a run, on the index file of the work-table record set.
class ImportDb {
public:
    ImportDb(const QString& path, int busyTimeoutMs) : m_path(path)
    {
        namingTheFile([&] {
            m_db.open(path);
            if (busyTimeoutMs > 0)
                sqlite3_busy_timeout(m_db.handle(), busyTimeoutMs);
        });
    }
    ~ImportDb()
    {
        if (m_inTransaction)
            sqlite3_exec(m_db.handle(), "rollback", nullptr, nullptr, nullptr);
    }
    ImportDb(const ImportDb&) = delete;
    ImportDb& operator=(const ImportDb&) = delete;

    // Starts a transaction that takes the write lock at once; it rolls back unless committed.
    void begin()
    {
        exec("begin immediate");
        m_inTransaction = true;
    }
    void commit()
    {
        exec("commit");
        m_inTransaction = false;
    }
    void exec(const char* sql)
    {
        namingTheFile([&] { m_db.exec(QString::fromUtf8(sql)); });
    }

    SqliteStmt prepare(const QString& sql)
    {
        return namingTheFile([&] { return SqliteStmt(m_db, sql); });
    }

    // Runs a prepared statement: the empty text when done, the database's message when the statement was
    // refused. A failure of the file, or one that ended the transaction, raises.
    QString run(SqliteStmt& stmt)
    {
        const int rc = stmt.stepRaw();
        sqlite3_reset(stmt.handle());
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return {};
        const QString message = m_db.errorText(rc);
        if (!isStatementError(rc) || (m_inTransaction && sqlite3_get_autocommit(m_db.handle())))
            fail(message);
        return message;
    }
    int changes() const { return sqlite3_changes(m_db.handle()); }

private:
    [[noreturn]] void fail(const QString& message)
    {
        DbError error(message);
        error.setWhere(m_path);
        throw error;
    }
    // Runs f; a database error it raises that names no file is made to name the index file.
    template <typename F> auto namingTheFile(F f) -> decltype(f())
    {
        try {
            return f();
        } catch (DbError& e) {
            if (e.where().isEmpty() && !e.text().contains(QFileInfo(m_path).fileName()))
                e.setWhere(m_path);
            throw;
        }
    }

    QString m_path;
    SqliteDb m_db;
    bool m_inTransaction = false;
};

// The checked rows of a run: which are selected, how many are no article.
struct Selection {
    std::vector<int> rows;
    int noArticle = 0;
};

qint64 boxNumber(const QString& text, const char* what)
{
    try {
        return toInteger(text);
    } catch (const ConvertError& e) {
        throw AppError(e.text() + QStringLiteral(" (the last registered %1)").arg(QLatin1String(what)));
    }
}

Selection selectRows(RecordSet& rows, const QString& lastVolumeText, const QString& lastIssueText)
{
    const qint64 lastVolume = boxNumber(lastVolumeText, "volume");
    const qint64 lastIssue = boxNumber(lastIssueText, "issue");
    Selection selection;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QString line = rows.valueAt(row, LineField);
        const QString volumeText = rows.valueAt(row, VolumeField);
        const QString issueText = rows.valueAt(row, IssueField);
        if (line.isEmpty() && volumeText.isEmpty() && issueText.isEmpty()) {
            ++selection.noArticle;
            continue;
        }
        try {
            const qint64 volume = toInteger(volumeText);
            if (volume < lastVolume)
                continue;
            if (isNewRow(volume, toInteger(issueText), lastVolume, lastIssue))
                selection.rows.push_back(row);
        } catch (const ConvertError& e) {
            rows.moveTo(row);
            const QString where = line.isEmpty() ? QStringLiteral("no Line") : QStringLiteral("Line ") + line;
            throw AppError(QStringLiteral("Row %1 (%2): ").arg(row + 1).arg(where) + e.text());
        }
    }
    return selection;
}

void logCopyright(ImportLog& log, const RecordSet& rows, int row)
{
    const QString subject = rows.valueAt(row, SubjectField);
    if (InStr(subject, copyrightMark, 1) > 0)
        log.line(QStringLiteral("Col 5 Lin: ") + rows.valueAt(row, LineField) + subject);
}

void bindText(SqliteStmt& stmt, int index, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    // An empty value is the empty text, not NULL.
    sqlite3_bind_text(stmt.handle(), index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

QStringList workRowValues(const QStringList& values)
{
    const QString zero = QStringLiteral("0");
    return {values.value(0),
            values.value(1),
            values.value(2),
            values.value(3),
            values.value(4),
            values.value(5),
            zero,
            values.value(6),
            zero,
            values.value(7),
            values.value(8)};
}

QString workRowLogText(const QStringList& workValues)
{
    QStringList literals;
    for (const QString& value : workValues)
        literals << logLiteral(value);
    return QStringLiteral("insert into csv_index values (") + literals.join(QStringLiteral(", ")) +
           QStringLiteral(");");
}

bool isNewRow(qint64 volume, qint64 issue, qint64 lastVolume, qint64 lastIssue)
{
    return (volume == lastVolume && issue > lastIssue) || volume > lastVolume;
}

const std::vector<FinalStage>& finalStages()
{
    static const std::vector<FinalStage> stages = {
        {QString::fromUtf8(kNewAuthors),
         QStringLiteral("Authors collected. Check the Authors table to see if successfully! "), 1},
        {QString::fromUtf8(kNewSubjects),
         QStringLiteral("Subjects collected. Check the Subjects table to see if successfully!"), 2},
        {QString::fromUtf8(kDropTrigger), QStringLiteral("O trigger fki_vek_idx2authors foi removido"), 2},
        {QString::fromUtf8(kNewArticles), QString(), 2},
        {QString::fromUtf8(kCreateTrigger), QStringLiteral("O trigger fki_vek_idx2authors foi re-criado"), 2},
    };
    return stages;
}

QString dropWorkTableSql()
{
    return QStringLiteral("drop table if exists csv_index;");
}

QString createWorkTableSql()
{
    return QString::fromUtf8(kCreateWorkTable);
}

QString importLogClosingLine(const QDateTime& now)
{
    const QLocale locale = QLocale::system();
    return locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("  End of file");
}

QString importSummaryText(const ImportSummary& s, const QString& logPath)
{
    return QStringLiteral(
               "Import done. Rows to the work table: %1, left out as no article: %2. Added: authors %3, "
               "subjects %4, articles %5. Failed statements: %6. See %7.")
        .arg(s.workRows)
        .arg(s.noArticle)
        .arg(s.authors)
        .arg(s.subjects)
        .arg(s.articles)
        .arg(s.failedStatements)
        .arg(QFileInfo(logPath).fileName());
}

ImportSummary runImport(RecordSet& rows, RecordSet& csvIndex, const QString& lastVolume,
                        const QString& lastIssue, const ImportSettings& settings)
{
    if (!rows.isActive())
        throw AppError(QStringLiteral("No workbook has been read: there are no rows to import."));
    const Selection selection = selectRows(rows, lastVolume, lastIssue);
    ImportSummary summary;
    summary.noArticle = selection.noArticle;
    const int rowCount = rows.recordCount();
    const qint64 steps = rowCount + qint64(finalStages().size());
    const auto progress = [&](qint64 done) {
        if (settings.progress)
            settings.progress(done, steps);
    };

    ImportLog log(settings.logPath);
    ImportDb db(csvIndex.fileName(), settings.busyTimeoutMs);
    db.begin();
    db.exec("drop table if exists csv_index;");
    db.exec(kCreateWorkTable);
    SqliteStmt insert = db.prepare(QString::fromUtf8(kWorkRowInsert));
    size_t next = 0;
    for (int row = 0; row < rowCount; ++row) {
        if (next < selection.rows.size() && selection.rows[next] == row) {
            ++next;
            QStringList values;
            for (int field = 0; field < int(kImportFields.size()); ++field)
                values << rows.valueAt(row, field);
            const QStringList work = workRowValues(values);
            for (int i = 0; i < int(work.size()); ++i)
                bindText(insert, i + 1, work[i]);
            const QString refused = db.run(insert);
            log.line(workRowLogText(work));
            if (refused.isEmpty()) {
                ++summary.workRows;
            } else {
                ++summary.failedStatements;
                log.line(refused);
            }
        }
        // The test follows the move to the next row: the first row is never tested, the last one twice.
        logCopyright(log, rows, std::min(row + 1, rowCount - 1));
        if (row % 256 == 0)
            progress(row);
    }
    db.commit();
    log.line(separatorLine);
    log.flush();

    db.begin();
    int* const counts[] = {&summary.authors, &summary.subjects, nullptr, &summary.articles, nullptr};
    int stage = 0;
    for (const FinalStage& final : finalStages()) {
        SqliteStmt stmt = db.prepare(final.sql);
        const QString refused = db.run(stmt);
        log.line(QStringLiteral("**** "));
        log.line(final.sql);
        if (!refused.isEmpty()) {
            ++summary.failedStatements;
            log.line(refused);
        } else if (counts[stage]) {
            *counts[stage] = db.changes();
        }
        if (!final.message.isEmpty())
            log.line(final.message);
        for (int i = 0; i < final.separators; ++i)
            log.line(separatorLine);
        progress(rowCount + ++stage);
    }
    log.flush();
    db.commit();
    log.line(importLogClosingLine(settings.now()));
    log.flush();
    // The grid follows the run once, to the last row, as it would have row by row.
    if (rowCount > 0)
        rows.moveTo(rowCount - 1);
    return summary;
}
