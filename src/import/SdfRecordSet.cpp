#include "import/SdfRecordSet.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "import/SdfText.h"

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// Runs sql on the scratch database; raises with SQLite's message.
void scratchExec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        throw DbError(QStringLiteral("SQLITE_ERROR - ") + text);
    }
}

class ScratchDb {
public:
    explicit ScratchDb(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw DbError(QStringLiteral("SQLITE_CANTOPEN - %1").arg(path));
    }
    ~ScratchDb() { sqlite3_close_v2(m_db); }
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class ScratchStmt {
public:
    ScratchStmt(sqlite3* db, const QString& sql)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(QStringLiteral("SQLITE_ERROR - ") + QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~ScratchStmt() { sqlite3_finalize(m_stmt); }
    ScratchStmt(const ScratchStmt&) = delete;
    ScratchStmt& operator=(const ScratchStmt&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

const char* const scratchFile = "sdf_rows.db";
const char* const scratchTable = "sdf_rows";

} // namespace

SdfContent readSdfFile(const QString& path, const QStringList& fields, QChar delimiter, int fieldWidth)
{
    QFile file(path);
    if (!file.exists())
        throw AppError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    const std::vector<QStringList> records =
        splitSdfRecords(file.readAll(), char(delimiter.unicode()), fieldWidth);

    SdfContent content;
    // The column-name line and one per row, whatever line breaks the rows' values hold.
    content.lineCount = int(records.size());
    if (records.empty())
        return content;
    const QStringList& names = records.front();
    std::vector<qsizetype> columnOf;
    for (const QString& field : fields) {
        qsizetype column = -1;
        for (qsizetype c = 0; c < names.size() && column < 0; ++c)
            if (names[c].compare(field, Qt::CaseInsensitive) == 0)
                column = c;
        columnOf.push_back(column);
    }
    content.rows.reserve(records.size() - 1);
    for (size_t r = 1; r < records.size(); ++r) {
        QStringList row;
        for (const qsizetype column : columnOf)
            row << (column < 0 ? QString() : records[r].value(column));
        content.rows.push_back(row);
    }
    return content;
}

SdfRecordSet::SdfRecordSet(const QString& name, const QStringList& fields, QObject* parent)
    : QObject(parent), m_fields(fields), m_rows(new RecordSet(this))
{
    setObjectName(name);
    m_rows->setObjectName(name);
    m_rows->setTableName(QString::fromLatin1(scratchTable));
}

SdfRecordSet::~SdfRecordSet() = default;

void SdfRecordSet::setFileName(const QString& path)
{
    if (isActive())
        throw AppError(QStringLiteral("%1: the file name cannot change while the record set is open.")
                           .arg(objectName()));
    m_fileName = path;
}

bool SdfRecordSet::isActive() const
{
    return m_rows->isActive();
}

void SdfRecordSet::open()
{
    if (isActive())
        return;
    const SdfContent content = readSdfFile(m_fileName, m_fields, m_delimiter, m_fieldWidth);
    fillScratch(content);
    m_rows->open();
    m_lineCount = content.lineCount;
}

void SdfRecordSet::close()
{
    m_rows->close();
}

void SdfRecordSet::fillScratch(const SdfContent& content)
{
    if (!m_scratch) {
        m_scratch = std::make_unique<QTemporaryDir>();
        if (!m_scratch->isValid())
            throw AppError(QStringLiteral("%1: no temporary folder for the rows.").arg(objectName()));
    }
    const QString path = m_scratch->filePath(QString::fromLatin1(scratchFile));
    m_rows->setFileName(path); // drops the record set's connection before the file is rebuilt
    QFile::remove(path);

    ScratchDb db(path);
    QStringList columns, marks, select;
    for (const QString& field : m_fields) {
        columns << u'"' + field + QStringLiteral("\" text");
        marks << QStringLiteral("?");
        select << u'"' + field + u'"';
    }
    const QString table = QString::fromLatin1(scratchTable);
    scratchExec(db.get(),
                QStringLiteral("create table %1 (%2)").arg(table, columns.join(u',')).toUtf8().constData());
    scratchExec(db.get(), "begin");
    ScratchStmt insert(db.get(), QStringLiteral("insert into %1 values (%2)").arg(table, marks.join(u',')));
    for (const QStringList& row : content.rows) {
        for (int i = 0; i < row.size(); ++i) {
            const QByteArray value = row[i].toUtf8();
            if (value.isEmpty())
                sqlite3_bind_null(insert.get(), i + 1);
            else
                sqlite3_bind_text(insert.get(), i + 1, value.constData(), int(value.size()),
                                  SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            throw DbError(QStringLiteral("SQLITE_ERROR - ") + QString::fromUtf8(sqlite3_errmsg(db.get())));
        sqlite3_reset(insert.get());
    }
    scratchExec(db.get(), "commit");
    m_rows->setSql(QStringLiteral("select %1 from %2 order by rowid").arg(select.join(u','), table));
}
