#include "import/ImportRun.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "common/WholeNumber.h"
#include "db/ChangeJournal.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "db/TableNotifier.h"

#include "common/FileCalls.h"
#include "import/ImportPreview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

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
enum { LineField = 0, VolumeField = 1, IssueField = 2, SubjectField = 5, AuthorField = 6 };

const QByteArray separatorLine(68, '-');
const char* const kRolledBack = "The run was rolled back: nothing was added to the index.";
// Whether an issue has articles in the index, and whether the calendar lists it (read, not logged).
const char* const kIssueKnown = "select exists (select 1 from vek_idx where volume = ?1 and issue = ?2), "
                                "exists (select 1 from cross_issue_date where volume = ?1 and issue = ?2)";
// The names the close-name mapping may change (read, not logged).
const char* const kWorkNames = "select distinct author, subject from csv_index";

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The import log, open for the whole run; each line ends with CR LF. Lines are gathered in memory and
// written in large pieces through the file calls, with the system's reason when that fails.
class ImportLog {
public:
    explicit ImportLog(const QString& path) : m_path(path)
    {
        FileCalls& calls = FileCalls::current();
        m_fd = calls.openForAppend(QFile::encodeName(path));
        if (m_fd < 0 || calls.truncate(m_fd, 0) != 0) {
            const int error = errno;
            if (m_fd >= 0)
                calls.close(m_fd);
            throw AppError(
                QStringLiteral("The file \"%1\" cannot be created: %2").arg(path, systemReason(error)));
        }
    }
    ~ImportLog()
    {
        if (m_fd >= 0)
            FileCalls::current().close(m_fd);
    }
    ImportLog(const ImportLog&) = delete;
    ImportLog& operator=(const ImportLog&) = delete;

    // The bytes of the line being written, without its end.
    QByteArray& buffer() { return m_buffer; }
    void endLine()
    {
        m_buffer.append("\r\n", 2);
        if (m_buffer.size() >= (1 << 20))
            flush();
    }
    void line(QByteArrayView text)
    {
        m_buffer.append(text);
        endLine();
    }
    void line(const QString& text) { line(QByteArrayView(text.toUtf8())); }

    // Writes what is gathered; raises naming the file, with the system's reason, when it cannot.
    void flush()
    {
        const QString reason = write();
        if (!reason.isEmpty())
            throw AppError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(m_path, reason));
    }
    // Writes what is gathered and closes the file: the system's reason when that failed, else empty.
    QString close()
    {
        QString reason = write();
        if (m_fd >= 0 && FileCalls::current().close(m_fd) != 0 && reason.isEmpty())
            reason = systemReason(errno);
        m_fd = -1;
        return reason;
    }

private:
    QString write()
    {
        FileCalls& calls = FileCalls::current();
        const char* p = m_buffer.constData();
        qint64 left = m_buffer.size();
        while (left > 0) {
            const qint64 n = calls.write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                m_buffer.clear();
                return systemReason(error);
            }
            p += n;
            left -= n;
        }
        m_buffer.clear();
        return {};
    }

    QString m_path;
    int m_fd = -1;
    QByteArray m_buffer;
};

// The text as an SQL string literal, its apostrophes doubled; a line break, which would split the row's
// log line, is written as the character it stands for.
void appendLogLiteral(QByteArray& out, QByteArrayView text)
{
    out.append('\'');
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = run; p < end; ++p) {
        if (*p != '\'' && *p != '\n' && *p != '\r')
            continue;
        // The bytes up to a character that needs writing otherwise go in one piece.
        out.append(run, p - run);
        run = p + 1;
        if (*p == '\'')
            out.append("''", 2);
        else
            out.append(*p == '\n' ? "'||char(10)||'" : "'||char(13)||'");
    }
    out.append(run, end - run);
    out.append('\'');
}

// A failure of a statement while it runs that concerns only that statement (a constraint, a trigger's
// refusal, a value of the wrong kind); anything else concerns the file.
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

// A statement that the database refused while it ran, with the database's message.
struct StatementRefused {
    QString message;
};

// The connection of a run, on the index file of the work-table record set. Failures of the file raise
// DbError naming it; a statement refused while it runs raises StatementRefused.
class ImportDb {
public:
    ImportDb(const QString& path, int busyTimeoutMs) : m_path(path)
    {
        namingTheFile([&] {
            m_db.open(path);
            if (busyTimeoutMs > 0)
                m_db.setBusyTimeout(busyTimeoutMs);
        });
    }

    SqliteDb& db() { return m_db; }
    void exec(const char* sql)
    {
        namingTheFile([&] { m_db.exec(QString::fromUtf8(sql)); });
    }
    SqliteStmt prepare(const QString& sql)
    {
        return namingTheFile([&] { return SqliteStmt(m_db, sql); });
    }
    // Runs a prepared statement to its end.
    void run(SqliteStmt& stmt)
    {
        int rc = stmt.stepRaw();
        while (rc == SQLITE_ROW)
            rc = stmt.stepRaw();
        if (rc == SQLITE_DONE) {
            stmt.reset();
            return;
        }
        const QString message = m_db.errorText(rc);
        stmt.reset();
        if (isStatementError(rc) && !m_db.inAutocommit())
            throw StatementRefused{message};
        fail(message);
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
    int changes() const { return m_db.changes(); }

private:
    [[noreturn]] void fail(const QString& message)
    {
        DbError error(message);
        error.setWhere(m_path);
        throw error;
    }

    QString m_path;
    SqliteDb m_db;
};

// The checked rows of a run: which are selected, how many are older than the last issue or no article.
struct Selection {
    std::vector<int> rows;
    int older = 0;
    int noArticle = 0;
};

qint64 boxNumber(const QString& text, const char* what)
{
    try {
        return toInteger(text);
    } catch (const ConvertError& e) {
        throw InputError(e.text() + QStringLiteral(" (the last registered %1)").arg(QLatin1String(what)));
    }
}

Selection selectRows(RecordSet& rows, const QString& lastVolumeText, const QString& lastIssueText)
{
    const qint64 lastVolume = boxNumber(lastVolumeText, "volume");
    const qint64 lastIssue = boxNumber(lastIssueText, "issue");
    Selection selection;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QByteArray line = rows.bytesAt(row, LineField);
        const QByteArray volumeText = rows.bytesAt(row, VolumeField);
        const QByteArray issueText = rows.bytesAt(row, IssueField);
        if (line.isEmpty() && volumeText.isEmpty() && issueText.isEmpty()) {
            ++selection.noArticle;
            continue;
        }
        const std::optional<qint64> volume = readInteger(volumeText);
        std::optional<qint64> issue;
        if (volume && *volume >= lastVolume)
            issue = readInteger(issueText);
        if (!volume || (*volume >= lastVolume && !issue)) {
            rows.moveTo(row);
            const QString where = line.isEmpty() ? QStringLiteral("no Line")
                                                 : QStringLiteral("Line ") + QString::fromUtf8(line);
            throw InputError(QStringLiteral("Row %1 (%2): ").arg(row + 1).arg(where) +
                             ConvertError(QString::fromUtf8(volume ? issueText : volumeText)).text());
        }
        if (*volume >= lastVolume && isNewRow(*volume, *issue, lastVolume, lastIssue))
            selection.rows.push_back(row);
        else
            ++selection.older;
    }
    return selection;
}

// A run refused before anything was written still leaves a log saying why; when even that cannot be
// written, the refusal itself is what the user sees.
void writeRefusalLog(const ImportSettings& settings, const QString& why)
{
    try {
        ImportLog log(settings.logPath);
        log.line(QStringLiteral("The import was refused before anything was written: ") + why);
        log.line(importLogClosingLine(settings.now()));
        log.close();
    } catch (const AppError&) {
    }
}

// The closing copyright line of the download, searched in the bytes as stored (case significant).
const QByteArray copyrightMark = QByteArrayLiteral("Copyright \xc2\xa9");

void logCopyright(ImportLog& log, const RecordSet& rows, int row)
{
    const QByteArray subject = rows.bytesAt(row, SubjectField);
    if (subject.contains(copyrightMark)) {
        QByteArray& text = log.buffer();
        text.append("Col 5 Lin: ").append(rows.bytesAt(row, LineField)).append(subject);
        log.endLine();
    }
}

// How far a run has come: the rows, then each statement of the final stage by its share of the work. While
// a statement runs, SQLite's progress handler moves the count on and lets the window repaint now and then.
class RunProgress {
public:
    RunProgress(const ImportSettings& settings, qint64 rows, qint64 selected)
        : m_settings(settings), m_rows(rows), m_selected(std::max<qint64>(selected, 1))
    {
        m_total = m_rows;
        for (int stage = 0; stage < int(finalStages().size()); ++stage)
            m_total += share(stage);
        m_clock.start();
    }
    // The share of a statement: those that read every work-table row weigh by the rows.
    qint64 share(int stage) const { return stage == 2 || stage == 4 ? 1 : (stage == 3 ? 2 : 1) * m_selected; }
    void report(qint64 done)
    {
        m_done = done;
        m_clock.restart();
        if (m_settings.progress)
            m_settings.progress(std::min(done, m_total), m_total);
    }
    // The row loop reports now and then.
    void row(int row)
    {
        if (m_clock.elapsed() >= kReportMs)
            report(row);
    }
    void stageStarted(int stage)
    {
        m_stageStart = m_rows;
        for (int s = 0; s < stage; ++s)
            m_stageStart += share(s);
        m_stageShare = share(stage);
        m_ticks = 0;
        report(m_stageStart);
    }
    void stageDone() { report(m_stageStart + m_stageShare); }
    void finished() { report(m_total); }
    // Called by SQLite every kOpsPerTick virtual-machine steps of the running statement.
    void tick()
    {
        ++m_ticks;
        if (m_clock.elapsed() < kReportMs)
            return;
        // About a hundred steps a work-table row: the statement's share is reached near its end.
        report(m_stageStart + std::min(m_stageShare - 1, m_ticks * kOpsPerTick / 100));
    }
    static constexpr int kOpsPerTick = 1000;
    // The window repaints at least this often. What follows the last statement (the change history's entry
    // and the commit) cannot report, so the reports come well within the longest wait the user should see.
    static constexpr qint64 kReportMs = 10;

private:
    const ImportSettings& m_settings;
    qint64 m_rows, m_selected, m_total = 0, m_done = 0;
    qint64 m_stageStart = 0, m_stageShare = 1, m_ticks = 0;
    QElapsedTimer m_clock;
};

int progressTick(void* progress)
{
    static_cast<RunProgress*>(progress)->tick();
    return 0;
}

// Writes the selected rows into the work table, each logged; rows whose Subject holds "Copyright ©" are
// logged (each row just before it is processed, the last one again after it).
void fillWorkTable(ImportDb& db, RecordSet& rows, const Selection& selection, ImportLog& log,
                   RunProgress& progress)
{
    db.exec("drop table if exists csv_index;");
    db.exec(kCreateWorkTable);
    SqliteStmt insert = db.prepare(QString::fromUtf8(kWorkRowInsert));
    const int rowCount = rows.recordCount();
    // The eleven values of a row: the nine fields with the text 0 for both codes.
    static constexpr int fieldOfValue[11] = {0, 1, 2, 3, 4, 5, -1, 6, -1, 7, 8};
    QByteArray values[11];
    const QByteArray zero("0");
    size_t next = 0;
    for (int row = 0; row < rowCount; ++row) {
        if (next < selection.rows.size() && selection.rows[next] == row) {
            ++next;
            QByteArray& text = log.buffer();
            text.append("insert into csv_index values (");
            for (int i = 0; i < 11; ++i) {
                values[i] = fieldOfValue[i] < 0 ? zero : rows.bytesAt(row, fieldOfValue[i]);
                // The bytes stay as they are until the statement has run.
                insert.bindStaticText(i + 1,
                                      std::string_view(values[i].constData(), size_t(values[i].size())));
                if (i > 0)
                    text.append(", ", 2);
                appendLogLiteral(text, values[i]);
            }
            text.append(");", 2);
            log.endLine();
            db.run(insert);
        }
        // The test follows the move to the next row: the first row is never tested, the last one twice.
        logCopyright(log, rows, std::min(row + 1, rowCount - 1));
        progress.row(row);
    }
}

// With "use the existing name for close matches": the work table's names that are close to existing ones
// become those names, each change logged as the statement it is.
void takeExistingNames(ImportDb& db, ImportLog& log)
{
    QStringList authors, subjects;
    {
        SqliteStmt names = db.prepare(QString::fromUtf8(kWorkNames));
        while (db.namingTheFile([&] { return names.step(); })) {
            authors << names.columnText(0);
            subjects << names.columnText(1);
        }
    }
    const NameMapping mapping = db.namingTheFile([&] {
        const IndexNames index = readIndexNames(db.db());
        return closeNameMapping(authors, subjects, index);
    });
    const auto apply = [&](const char* column, const std::vector<std::pair<QString, QString>>& pairs) {
        SqliteStmt update = db.prepare(
            QStringLiteral("update csv_index set %1 = ? where %1 = ?;").arg(QLatin1String(column)));
        for (const auto& [name, existing] : pairs) {
            update.bindText(1, existing);
            update.bindText(2, name);
            db.run(update);
            QByteArray& text = log.buffer();
            text.append("update csv_index set ").append(column).append(" = ");
            appendLogLiteral(text, existing.toUtf8());
            text.append(" where ").append(column).append(" = ");
            appendLogLiteral(text, name.toUtf8());
            text.append(';');
            log.endLine();
        }
    };
    apply("author", mapping.authors);
    apply("subject", mapping.subjects);
}

// The issues of the selected rows that will get articles and that the calendar does not list, in the order
// of their volume and issue.
QStringList issuesNotInCalendar(ImportDb& db, RecordSet& rows, const Selection& selection)
{
    std::set<std::pair<qint64, qint64>> issues;
    for (const int row : selection.rows)
        issues.emplace(*readInteger(rows.bytesAt(row, VolumeField)),
                       *readInteger(rows.bytesAt(row, IssueField)));
    QStringList missing;
    SqliteStmt known = db.prepare(QString::fromUtf8(kIssueKnown));
    for (const auto& [volume, issue] : issues) {
        known.bindInt64(1, volume);
        known.bindInt64(2, issue);
        if (db.namingTheFile([&] { return known.step(); }) && known.columnInt64(0) == 0 &&
            known.columnInt64(1) == 0)
            missing << QString::number(volume) + u'/' + QString::number(issue);
        known.reset();
    }
    return missing;
}

// Ends the log of a run that was rolled back with why and a line saying so. The run's failure is what the
// user is told: a log that cannot be written as well changes nothing of it.
void endLogRolledBack(ImportLog& log, const QString& why)
{
    try {
        log.line(why);
        log.line(QByteArrayView(kRolledBack));
    } catch (const AppError&) {
    }
    log.close();
}

// The names of the statements of the final stage, as the status line names a refused one.
const char* const kStageNames[] = {"new authors", "new subjects", "drop the trigger", "new articles",
                                   "create the trigger again"};

// The run's writes to the index, in one transaction that takes the write lock at once: the work table,
// the statements of the final stage, each logged as run, and the log's closing line, written before the
// commit. Any failure rolls the whole run back; the log then ends with the statement, SQLite's message
// and a line saying so.
void loadNewArticles(ImportDb& db, RecordSet& rows, const Selection& selection, ImportLog& log,
                     ImportSummary& summary, const ImportSettings& settings)
{
    RunProgress progress(settings, rows.recordCount(), qint64(selection.rows.size()));
    // The authors, subjects and articles of the run are one change of the change history, undone together.
    std::optional<JournalledWrite> transaction;
    db.db().setProgressHandler(RunProgress::kOpsPerTick, &progressTick, &progress);
    const auto endProgress = qScopeGuard([&] { db.db().setProgressHandler(0, nullptr, nullptr); });
    int stage = -1;
    try {
        db.namingTheFile([&] { transaction.emplace(db.db()); });
        // The work table is not journalled: its rows are not even looked at by the change history.
        transaction->setRecording(false);
        fillWorkTable(db, rows, selection, log, progress);
        transaction->setRecording(true);
        if (settings.useExistingNames)
            takeExistingNames(db, log);
        log.line(QByteArrayView(separatorLine));
        summary.notInCalendar = issuesNotInCalendar(db, rows, selection);
        int* const counts[] = {&summary.authors, &summary.subjects, nullptr, &summary.articles, nullptr};
        for (stage = 0; stage < int(finalStages().size()); ++stage) {
            const FinalStage& final = finalStages()[size_t(stage)];
            if (settings.stageStarted)
                settings.stageStarted(stage);
            progress.stageStarted(stage);
            log.line(QByteArrayView("**** "));
            log.line(final.sql);
            SqliteStmt stmt = db.prepare(final.sql);
            db.run(stmt);
            if (counts[stage])
                *counts[stage] = db.changes();
            if (!final.message.isEmpty())
                log.line(final.message);
            for (int i = 0; i < final.separators; ++i)
                log.line(QByteArrayView(separatorLine));
            progress.stageDone();
        }
        stage = -1;
        log.line(importLogClosingLine(settings.now()));
        log.flush();
        db.namingTheFile([&] {
            transaction->commit(QStringLiteral("Import"), importEntryText(summary, settings.source));
        });
        // The window repaints once the commit is over, before what follows it.
        progress.finished();
    } catch (const StatementRefused& refused) {
        transaction.reset();
        endLogRolledBack(log, refused.message);
        const QString what =
            stage >= 0 ? QStringLiteral("The statement \"%1\"").arg(QLatin1String(kStageNames[stage]))
                       : QStringLiteral("A statement");
        throw AppError(what + QStringLiteral(" was refused: ") + refused.message);
    } catch (const AppError& e) {
        transaction.reset();
        endLogRolledBack(log, e.text());
        throw;
    }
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
    QByteArray text("insert into csv_index values (");
    for (int i = 0; i < int(workValues.size()); ++i) {
        if (i > 0)
            text.append(", ", 2);
        appendLogLiteral(text, workValues[i].toUtf8());
    }
    text.append(");", 2);
    return QString::fromUtf8(text);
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

QString importEntryText(const ImportSummary& s, const QString& source)
{
    const auto count = [](int n, const char* one, const char* many) {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QString text = QStringLiteral("Imported %1, %2, %3")
                       .arg(count(s.articles, "article", "articles"), count(s.authors, "author", "authors"),
                            count(s.subjects, "subject", "subjects"));
    if (!source.isEmpty())
        text += QStringLiteral(" from ") + QFileInfo(source).fileName();
    return text;
}

QString importSummaryText(const ImportSummary& s, const QString& logPath)
{
    QString text =
        QStringLiteral("Import done. Rows to the work table: %1, already in the index: %2, left out as no "
                       "article: %3. Added: authors %4, subjects %5, articles %6. See %7.")
            .arg(s.workRows)
            .arg(s.alreadyInIndex)
            .arg(s.noArticle)
            .arg(s.authors)
            .arg(s.subjects)
            .arg(s.articles)
            .arg(QFileInfo(logPath).fileName());
    if (!s.notInCalendar.isEmpty())
        text +=
            QStringLiteral(" Issues not in the calendar: %1: their year and date stay empty until they are "
                           "added in \"Maintain cross issue/date\".")
                .arg(s.notInCalendar.join(QStringLiteral(", ")));
    if (!s.logError.isEmpty())
        text += QStringLiteral(" The log could not be written to its end: %1.").arg(s.logError);
    return text;
}

ImportSummary runImport(RecordSet& rows, RecordSet& csvIndex, const QString& lastVolume,
                        const QString& lastIssue, const ImportSettings& settings)
{
    if (!rows.isActive())
        throw AppError(QStringLiteral("No workbook has been read: there are no rows to import."));
    Selection selection;
    try {
        selection = selectRows(rows, lastVolume, lastIssue);
    } catch (const AppError& e) {
        writeRefusalLog(settings, e.text());
        throw;
    }
    ImportSummary summary;
    summary.noArticle = selection.noArticle;
    summary.workRows = int(selection.rows.size());

    ImportLog log(settings.logPath);
    ImportDb db(csvIndex.fileName(), settings.busyTimeoutMs);
    loadNewArticles(db, rows, selection, log, summary, settings);
    // Committed: nothing after this point can make the run fail. A log that cannot be finished is told.
    summary.logError = log.close();
    summary.alreadyInIndex = selection.older + summary.workRows - summary.articles;
    // The grid follows the run once, to the last row, as it would have row by row.
    if (rows.recordCount() > 0)
        rows.moveTo(rows.recordCount() - 1);
    // The look-ups of the windows read again the authors and subjects the import added; a list that cannot
    // be read again keeps its rows.
    for (const char* table : {"authors", "subjects", "vek_idx"})
        TableNotifier::of(csvIndex.fileName()).announce(QLatin1String(table), nullptr);
    return summary;
}
