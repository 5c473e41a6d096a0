#include "import/ImportRun.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "db/RecordSet.h"
#include "db/WherePiece.h"

#include <QFile>
#include <QLocale>

namespace {

// Runs one statement of the import. A row that a constraint or the guard trigger refuses is left out and the
// run goes on; any other failure of the database (a read-only or full disk, say) stops the run, so that
// the log never ends as if everything had been written.
void runStatement(RecordSet& db, const QString& sql, const QVariantList& params = {})
{
    const int rc = db.execSql(sql, params);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW && (rc & 0xff) != SQLITE_CONSTRAINT)
        throw DbError(db.lastError());
}

// The statements exactly as they are run and logged: line breaks are single carriage returns.
const char* const kCreateWorkTable =
    "create table if not exists csv_index (line\t\tinteger, volume           integer, issue            "
    "integer, page\t\tinteger, part             integer, subject\t        varchar(60), cod_subject      "
    "integer, author\t\tvarchar(60), cod_author       integer, article_title\tvarchar(100), notes            "
    "varchar(260));";
const char* const kStage1 = "update csv_index set subject = replace(subject,'**',''''), \r"
                            "                      author = replace(author,'**',''''), \r"
                            "                      article_title = replace(article_title,'**',''''), \r"
                            "                      notes = replace(notes,'**',''''); \r";
const char* const kStage2 = "insert   into authors \r"
                            "select   distinct NULL, author, NULL \r"
                            "from     csv_index \r"
                            "where    author not like ''\r"
                            "and      author not in (select   Author_Name \r"
                            "                        from     authors) \r"
                            "and      issue  not in (select   Issue \r"
                            "from     vek_idx) \r"
                            "and      volume not in (select   Volume \r"
                            "from     vek_idx) ;\r";
const char* const kStage3 = "insert   into subjects \r"
                            "select   distinct NULL, subject, NULL \r"
                            "from     csv_index \r"
                            "where    subject not like ''\r"
                            " and      subject not in (select   subject \r"
                            "from     subjects) \r"
                            "and      issue not in   (select   issue \r"
                            "from     vek_idx) \r"
                            "and      volume not in  (select   Volume \r"
                            "from     vek_idx); \r";
const char* const kStage5 = "insert   into vek_idx \r"
                            "select   NULL, c.line, c.volume, c.issue, c.page, c.part, \r"
                            "         IfNull(s.pk_subjects,0) as pk_subjects, \r"
                            "         IfNull(a.pk_authors,0) as pk_authors, \r"
                            "         c.article_title, c.notes, \r"
                            "         NULL \r"
                            "from     csv_index as c left outer join authors as a \r"
                            "               on c.author = a.author_name \r"
                            "                        left outer join subjects as s \r"
                            "               on c.subject = s.subject \r"
                            "where    not exists (select   issue \r"
                            "                     from     vek_idx as e \r"
                            "                     where    e.volume = c.volume \r"
                            "                     and      e.issue = c.issue ) \r"
                            "and      volume is not null \r"
                            "and      issue is not NULL; \r";
const char* const kStage6 =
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
const char* const kStage4 = "drop trigger fki_vek_idx2authors; ";

const QString separatorLine = QString(68, u'-');
const QString copyrightMark = QStringLiteral("Copyright \u00a9");

// The import log, open for the whole run; each line ends with CR LF.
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
        if (m_file.write(bytes) != bytes.size() || !m_file.flush())
            throw AppError(QStringLiteral("The file \"%1\" cannot be written: %2")
                               .arg(m_file.fileName(), m_file.errorString()));
    }

private:
    QFile m_file;
};

QStringList currentValues(const RecordSet& rows)
{
    QStringList values;
    for (int i = 0; i < int(kImportFields.size()); ++i)
        values << rows.asString(i);
    return values;
}

void logCopyright(ImportLog& log, const RecordSet& rows)
{
    const QString subject = rows.asString(5);
    if (InStr(subject, copyrightMark, 1) > 0)
        log.line(QStringLiteral("Col 5 Lin: ") + rows.asString(0) + subject);
}

} // namespace

WorkRowInsert workRowInsert(const QStringList& values)
{
    const QString zero = QStringLiteral("0");
    const QStringList columns = {values.value(0),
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
    WorkRowInsert insert;
    QStringList marks, literals;
    for (QString value : columns) {
        value.replace(u'\'', QStringLiteral("**"));
        literals << sqlLiteral(value);
        if (value.isEmpty()) {
            marks << QStringLiteral("''");
        } else {
            marks << QStringLiteral("?");
            insert.params << value;
        }
    }
    const QString head = QStringLiteral("insert into csv_index values (");
    insert.sql = head + marks.join(QStringLiteral(", ")) + QStringLiteral(");");
    insert.logText = head + literals.join(QStringLiteral(", ")) + QStringLiteral(");");
    return insert;
}

bool isNewRow(const QString& volume, const QString& issue, const QString& lastVolume,
              const QString& lastIssue)
{
    // The operands of == and > are unsequenced: read the left text first, so that the error names the first
    // invalid text in reading order (Volume, last volume, Issue, last issue).
    const auto compare = [](const QString& left, const QString& right) {
        const qint64 l = toInteger(left);
        const qint64 r = toInteger(right);
        return (l > r) - (l < r);
    };
    if (compare(volume, lastVolume) == 0 && compare(issue, lastIssue) > 0)
        return true;
    return compare(volume, lastVolume) > 0;
}

const std::vector<FinalStage>& finalStages()
{
    static const std::vector<FinalStage> stages = {
        {QString::fromUtf8(kStage1), QStringLiteral("Asterics removed from the csv_index table! "), 1},
        {QString::fromUtf8(kStage2),
         QStringLiteral("Authors collected. Check the Authors table to see if successfully! "), 1},
        {QString::fromUtf8(kStage3),
         QStringLiteral("Subjects collected. Check the Subjects table to see if successfully!"), 2},
        {QString::fromUtf8(kStage4), QStringLiteral("O trigger fki_vek_idx2authors foi removido"), 2},
        {QString::fromUtf8(kStage5), QString(), 2},
        {QString::fromUtf8(kStage6), QStringLiteral("O trigger fki_vek_idx2authors foi re-criado"), 2},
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

void runImport(RecordSet& rows, RecordSet& csvIndex, const std::function<QString()>& lastVolume,
               const std::function<QString()>& lastIssue, const QString& logPath,
               const std::function<QDateTime()>& now)
{
    ImportLog log(logPath);
    runStatement(csvIndex, dropWorkTableSql());
    runStatement(csvIndex, createWorkTableSql());

    rows.first();
    while (!rows.eof()) {
        const WorkRowInsert insert = workRowInsert(currentValues(rows));
        if (isNewRow(rows.asString(1), rows.asString(2), lastVolume(), lastIssue())) {
            runStatement(csvIndex, insert.sql, insert.params);
            log.line(insert.logText);
        }
        rows.next();
        // The test follows the move: the first row is never tested, the last one twice.
        logCopyright(log, rows);
    }
    log.line(separatorLine);

    for (const FinalStage& stage : finalStages()) {
        runStatement(csvIndex, stage.sql);
        log.line(QStringLiteral("**** "));
        log.line(stage.sql);
        if (!stage.message.isEmpty())
            log.line(stage.message);
        for (int i = 0; i < stage.separators; ++i)
            log.line(separatorLine);
    }
    log.line(importLogClosingLine(now()));
}
