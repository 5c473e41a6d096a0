#include "import/SdfRecordSet.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "import/SdfReader.h"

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

// The file's bytes; raises AppError naming the file when it is missing or cannot be read.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw AppError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    return file.readAll();
}

const char* const scratchFile = "sdf_rows.db";
const char* const scratchTable = "sdf_rows";

} // namespace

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
    SdfReader reader(readFile(m_fileName), char(m_delimiter.unicode()), m_fieldWidth);
    // The first record names the columns; every field finds its column by name, letter case ignored.
    std::vector<QByteArray> names;
    int records = reader.next(names) ? 1 : 0;
    std::vector<qsizetype> columnOf;
    for (const QString& field : m_fields) {
        qsizetype column = -1;
        for (size_t c = 0; c < names.size() && column < 0; ++c)
            if (QString::fromUtf8(names[c]).compare(field, Qt::CaseInsensitive) == 0)
                column = qsizetype(c);
        columnOf.push_back(column);
    }
    records += fillScratch(reader, columnOf);
    m_rows->open();
    m_lineCount = records;
}

void SdfRecordSet::close()
{
    m_rows->close();
}

int SdfRecordSet::fillScratch(SdfReader& reader, const std::vector<qsizetype>& columnOf)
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
    std::vector<QByteArray> values;
    int rows = 0;
    for (; reader.next(values); ++rows) {
        for (int i = 0; i < int(columnOf.size()); ++i) {
            const size_t column = size_t(columnOf[size_t(i)]);
            const QByteArray& value = column < values.size() ? values[column] : QByteArray();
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
    return rows;
}
