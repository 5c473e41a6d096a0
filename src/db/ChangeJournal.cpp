#include "db/ChangeJournal.h"

#include "db/SqliteSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

namespace {

const char* const kAlias = "change_journal";
// The entries. Their column pending is no longer set (the marks are in the table pending, whose rows are
// small, so that clearing a mark does not rewrite a large changeset); a mark found there is moved over.
const char* const kCreateEntries =
    "create table if not exists %1entries (id integer primary key, "
    "at text not null, window text not null, what text not null, "
    "undoes integer, pending integer not null default 0, changeset blob not null)";
const char* const kCreatePending = "create table if not exists %1pending (id integer primary key)";

// A changeset is stored in one of three forms, told apart by how the blob begins: a small one as it is
// ("VKR1" and the changeset), a large one compressed in blocks that are packed side by side ("VKZ1", then
// for each block its packed size as four bytes, big-endian, and the block as qCompress writes it), and,
// from earlier versions, the whole changeset as qCompress writes it (its first byte, the high byte of a
// size under 16 MiB, is 0). The empty changeset (an entry that cannot be undone) stays empty.
const QByteArray kRawForm = QByteArrayLiteral("VKR1");
const QByteArray kBlockForm = QByteArrayLiteral("VKZ1");
constexpr qsizetype kSmallChangeset = 4096;
constexpr qsizetype kPackBlock = 64 * 1024;

void appendSize(QByteArray& out, quint32 size)
{
    const char bytes[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    out.append(bytes, 4);
}

quint32 sizeAt(const QByteArray& in, qsizetype at)
{
    const auto b = [&](qsizetype i) { return quint32(quint8(in[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Takes a changeset as the session extension streams it out and compresses it in blocks on worker threads
// meanwhile, so that little of the compression is left for the end of the change's transaction, on the
// user's wait. A small changeset is kept as it is, and no thread is started for it.
class ChangesetPacker {
public:
    ChangesetPacker() = default;
    ChangesetPacker(const ChangesetPacker&) = delete;
    ChangesetPacker& operator=(const ChangesetPacker&) = delete;
    ~ChangesetPacker() { stopWorkers(); }

    static int output(void* packer, const void* data, int size)
    {
        try {
            static_cast<ChangesetPacker*>(packer)->add(static_cast<const char*>(data), size);
            return SQLITE_OK;
        } catch (const std::exception&) {
            return SQLITE_NOMEM;
        }
    }

    // The changeset as the session wrote it.
    const QByteArray& changes() const { return m_raw; }

    // The changeset in its stored form.
    QByteArray finish()
    {
        if (m_raw.isEmpty())
            return m_raw;
        if (m_raw.size() <= kSmallChangeset)
            return kRawForm + m_raw;
        if (m_raw.size() > m_cut)
            cut(m_raw.size() - m_cut);
        stopWorkers();
        QByteArray stored = kBlockForm;
        qsizetype total = stored.size();
        for (const QByteArray& block : m_packed)
            total += 4 + block.size();
        stored.reserve(total);
        for (const QByteArray& block : m_packed) {
            if (block.isEmpty())
                throw DbError(QStringLiteral("SQLITE_NOMEM - the change could not be compressed"));
            appendSize(stored, quint32(block.size()));
            stored.append(block);
        }
        return stored;
    }

private:
    void add(const char* data, int size)
    {
        m_raw.append(data, size);
        while (m_raw.size() - m_cut >= kPackBlock)
            cut(kPackBlock);
    }
    // Hands the next size bytes to the workers, as a block of its own (the changeset's buffer moves as it
    // grows).
    void cut(qsizetype size)
    {
        if (m_workers.empty()) {
            const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
            for (unsigned w = 0; w < count; ++w)
                m_workers.emplace_back([this] { work(); });
        }
        const std::lock_guard lock(m_mutex);
        m_blocks.push_back(m_raw.mid(m_cut, size));
        m_packed.emplace_back();
        m_cut += size;
        m_wake.notify_one();
    }
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_next < m_blocks.size() || m_done; });
            if (m_next == m_blocks.size())
                return;
            const size_t index = m_next++;
            const QByteArray block = std::move(m_blocks[index]);
            lock.unlock();
            QByteArray packed = qCompress(block, 1);
            lock.lock();
            m_packed[index] = std::move(packed);
        }
    }
    void stopWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers)
            t.join();
        m_workers.clear();
    }

    QByteArray m_raw;
    qsizetype m_cut = 0; // the bytes of m_raw handed to the workers
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_blocks; // guarded by m_mutex, as are the three below
    std::deque<QByteArray> m_packed;
    size_t m_next = 0;
    bool m_done = false;
    std::vector<std::thread> m_workers;
};

QByteArray unpacked(const QByteArray& stored)
{
    if (stored.isEmpty())
        return stored;
    // What cannot be unpacked is a damaged record, which undo reports as such.
    const QByteArray damaged(1, '\xff');
    if (stored.startsWith(kRawForm))
        return stored.mid(kRawForm.size());
    if (!stored.startsWith(kBlockForm)) {
        const QByteArray changes = qUncompress(stored);
        return changes.isEmpty() ? damaged : changes;
    }
    QByteArray changes;
    for (qsizetype at = kBlockForm.size(); at < stored.size();) {
        if (stored.size() - at < 4)
            return damaged;
        const qsizetype size = sizeAt(stored, at);
        at += 4;
        if (size > stored.size() - at)
            return damaged;
        const QByteArray block = qUncompress(reinterpret_cast<const uchar*>(stored.constData()) + at, size);
        if (block.isEmpty())
            return damaged;
        changes.append(block);
        at += size;
    }
    return changes.isEmpty() ? damaged : changes;
}

std::mutex noticeMutex;
std::set<QString> toldFiles;
// The entries this run committed together with their change, per journal: still marked pending until the
// next journalled write clears the mark, but known to be in the index.
std::map<QString, std::set<qint64>> committedHere;
// Journals whose writes failed while the index could be written: left out for the rest of the run.
std::set<QString> disabledFiles;

void tellOnce(const QString& journalPath, const QString& reason)
{
    {
        const std::lock_guard lock(noticeMutex);
        if (!toldFiles.insert(journalPath).second)
            return;
    }
    emit JournalNotices::instance().unavailable(journalPath, reason);
}

QString failureText(sqlite3* db, int rc)
{
    return resultCodeName(rc) + QStringLiteral(" - ") +
           (db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)));
}

// A statement on a raw connection; every failure raises DbError with SQLite's text.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(failureText(db, rc));
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bind(int i, qint64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, const QString& v)
    {
        const QByteArray bytes = v.toUtf8();
        sqlite3_bind_text(m_stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const QByteArray& v)
    {
        sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw DbError(failureText(m_db, rc));
        return false;
    }
    qint64 integer(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                 sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const
    {
        const void* data = sqlite3_column_blob(m_stmt, col);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void run(sqlite3* db, const QString& sql)
{
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(failureText(db, rc));
}

QString mainJournalMode(sqlite3* db)
{
    Stmt mode(db, QStringLiteral("pragma main.journal_mode"));
    return mode.step() ? mode.text(0).toLower() : QString();
}

bool isAttached(sqlite3* db)
{
    return sqlite3_db_filename(db, kAlias) != nullptr;
}

void detach(sqlite3* db)
{
    if (isAttached(db))
        sqlite3_exec(db, "detach database change_journal", nullptr, nullptr, nullptr);
}

// Makes sure the journal (reached through prefix on db) is a database that holds its tables, in WAL mode:
// its commit then comes in one write, before the commit of the index in the same transaction ends (see
// JournalledWrite). Raises on failure.
void prepareJournal(sqlite3* db, const QString& prefix)
{
    {
        // A statement that is not finished keeps a read transaction open: each one ends in its scope.
        Stmt probe(db, QStringLiteral("select count(*) from %1sqlite_master").arg(prefix));
        probe.step();
    }
    run(db, QString::fromLatin1(kCreateEntries).arg(prefix));
    run(db, QString::fromLatin1(kCreatePending).arg(prefix));
    bool inWal = false;
    {
        Stmt mode(db, QStringLiteral("pragma %1journal_mode").arg(prefix));
        inWal = mode.step() && mode.text(0).toLower() == QLatin1String("wal");
    }
    if (!inWal) {
        Stmt wal(db, QStringLiteral("pragma %1journal_mode = wal").arg(prefix));
        if (!wal.step() || wal.text(0).toLower() != QLatin1String("wal"))
            throw DbError(QStringLiteral("SQLITE_CANTOPEN - the file cannot be put into WAL mode"));
    }
    // A commit of the journal is written, not synced: a kill cannot lose what is written, and a power loss
    // can lose only the newest entries (their changes then cannot be undone; an older entry whose rows they
    // touched is refused by undo, which compares every row with the entry's new values).
    run(db, QStringLiteral("pragma %1synchronous = normal").arg(prefix));
    // Marks that earlier versions kept in the entries themselves.
    bool marked = false;
    {
        Stmt count(db, QStringLiteral("select count(*) from %1entries where pending <> 0").arg(prefix));
        marked = count.step() && count.integer(0) > 0;
    }
    if (marked) {
        run(db, QStringLiteral("insert or ignore into %1pending select id from %1entries where pending <> 0")
                    .arg(prefix));
        run(db, QStringLiteral("update %1entries set pending = 0 where pending <> 0").arg(prefix));
    }
}

// The connection to the journal, for a write or a reading: attached to the index's connection, or in WAL
// mode a connection of its own.
struct JournalAccess {
    sqlite3* db = nullptr;
    sqlite3* own = nullptr;
    QString entries;
    QString pending;
    QString reason; // why the journal cannot be used; empty when it can

    ~JournalAccess()
    {
        if (own)
            sqlite3_close_v2(own);
    }

    void open(SqliteDb& index, const QString& path)
    {
        try {
            if (mainJournalMode(index.handle()) == QLatin1String("wal"))
                openOwn(index, path);
            else
                attach(index, path);
        } catch (const DbError& e) {
            reason = e.text();
            if (own) {
                sqlite3_close_v2(own);
                own = nullptr;
            } else {
                detach(index.handle());
            }
            db = nullptr;
        }
    }

private:
    void attach(SqliteDb& index, const QString& path)
    {
        sqlite3* h = index.handle();
        // Attached once, the journal stays attached to the connection. An attached file is opened as the
        // connection's own, which never creates one: a missing journal is created first.
        if (!isAttached(h)) {
            if (!QFileInfo::exists(path))
                create(path);
            Stmt attach(h, QStringLiteral("attach database ? as change_journal"));
            attach.bind(1, path);
            attach.step();
            if (sqlite3_db_readonly(h, kAlias) == 1)
                throw DbError(QStringLiteral("SQLITE_READONLY - the file is read-only"));
            prepareJournal(h, QStringLiteral("change_journal."));
        }
        db = h;
        entries = QStringLiteral("change_journal.entries");
        pending = QStringLiteral("change_journal.pending");
    }
    static void create(const QString& path)
    {
        sqlite3* db = nullptr;
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        try {
            if (rc != SQLITE_OK)
                throw DbError(failureText(db, rc));
            prepareJournal(db, QString());
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
        sqlite3_close_v2(db);
    }
    void openOwn(SqliteDb& index, const QString& path)
    {
        // A write transaction of the index's connection would lock an attached journal as well.
        detach(index.handle());
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &own,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(failureText(own, rc));
        sqlite3_busy_timeout(own, kBusyTimeoutMs);
        if (sqlite3_db_readonly(own, "main") == 1)
            throw DbError(QStringLiteral("SQLITE_READONLY - the file is read-only"));
        prepareJournal(own, QString());
        db = own;
        entries = QStringLiteral("entries");
        pending = QStringLiteral("pending");
    }
};

// The rows of a changeset, each named by its table and key.
struct RowKey {
    QString table;
    QStringList key; // the key columns' values as text
    bool operator<(const RowKey& o) const { return std::tie(table, key) < std::tie(o.table, o.key); }
};

RowKey rowKeyOf(sqlite3_changeset_iter* it)
{
    const char* table = nullptr;
    int columns = 0, op = 0, indirect = 0;
    sqlite3changeset_op(it, &table, &columns, &op, &indirect);
    unsigned char* pk = nullptr;
    sqlite3changeset_pk(it, &pk, &columns);
    RowKey row{QString::fromUtf8(table), {}};
    for (int col = 0; col < columns; ++col) {
        if (!pk[col])
            continue;
        sqlite3_value* value = nullptr;
        if (op == SQLITE_INSERT)
            sqlite3changeset_new(it, col, &value);
        else
            sqlite3changeset_old(it, col, &value);
        row.key << (value ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)))
                          : QString());
    }
    return row;
}

// Calls f with every change of a changeset until it returns false; raises when the changeset is damaged.
// The iterator is finalized on every path, f's exceptions included.
template <typename F> void forEachChange(const QByteArray& changes, F f)
{
    sqlite3_changeset_iter* it = nullptr;
    int rc = sqlite3changeset_start(&it, int(changes.size()), const_cast<char*>(changes.constData()));
    struct Finalize {
        sqlite3_changeset_iter*& it;
        ~Finalize()
        {
            if (it)
                sqlite3changeset_finalize(it);
        }
    } finalize{it};
    while (rc == SQLITE_OK && sqlite3changeset_next(it) == SQLITE_ROW) {
        if (!f(it))
            break;
    }
    if (it)
        rc = sqlite3changeset_finalize(std::exchange(it, nullptr));
    if (rc != SQLITE_OK)
        throw UndoRefused(QStringLiteral("The history's record of this change is damaged (%1), so it cannot "
                                         "be undone.")
                              .arg(failureText(nullptr, rc)));
}

QString rowName(const RowKey& row)
{
    const QString key = row.key.join(QStringLiteral(", "));
    if (row.table.compare(QLatin1String("vek_idx"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Index entry ") + key;
    if (row.table.compare(QLatin1String("authors"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Author ") + key;
    if (row.table.compare(QLatin1String("subjects"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Subject ") + key;
    return QStringLiteral("The row %1 of the table \"%2\"").arg(key, row.table);
}

// What applying a changeset met first: the conflict's kind and row.
struct ApplyOutcome {
    int conflict = 0; // 0: none; else SQLITE_CHANGESET_DATA, _NOTFOUND, _CONFLICT, _CONSTRAINT, ...
    RowKey row;
};

int onConflict(void* context, int kind, sqlite3_changeset_iter* it)
{
    auto* outcome = static_cast<ApplyOutcome*>(context);
    if (!outcome->conflict) {
        outcome->conflict = kind;
        // A foreign-key conflict is reported for the whole changeset, with no row.
        if (kind != SQLITE_CHANGESET_FOREIGN_KEY)
            outcome->row = rowKeyOf(it);
    }
    return SQLITE_CHANGESET_ABORT;
}

// Applies changes to db's main database with its triggers off (the rows come back exactly as they were,
// whatever the guard trigger would say of them now); stops at the first conflict. SQLite's result code.
int applyChanges(sqlite3* db, const QByteArray& changes, ApplyOutcome& outcome)
{
    int triggers = 1;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &triggers);
    const int rc = sqlite3changeset_apply(db, int(changes.size()), const_cast<char*>(changes.constData()),
                                          nullptr, onConflict, &outcome);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &triggers);
    return rc;
}

QByteArray inverted(const QByteArray& changes)
{
    int size = 0;
    void* out = nullptr;
    const int rc = sqlite3changeset_invert(int(changes.size()), changes.constData(), &size, &out);
    if (rc != SQLITE_OK)
        throw UndoRefused(QStringLiteral("The history's record of this change is damaged (%1), so it cannot "
                                         "be undone.")
                              .arg(failureText(nullptr, rc)));
    QByteArray result(static_cast<const char*>(out), size);
    sqlite3_free(out);
    return result;
}

// Whether changes apply to db without a conflict; tried in a transaction that is rolled back.
bool appliesCleanly(sqlite3* db, const QByteArray& changes)
{
    run(db, QStringLiteral("begin immediate"));
    ApplyOutcome outcome;
    const int rc = applyChanges(db, changes, outcome);
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    return rc == SQLITE_OK && !outcome.conflict;
}

bool isCommittedHere(const QString& path, qint64 id)
{
    const std::lock_guard lock(noticeMutex);
    const auto it = committedHere.find(path);
    return it != committedHere.end() && it->second.contains(id);
}

// Settles the pending entries that no write of this run left: those of a program that was killed (or lost
// its power) between the journal's commit and the index's. An entry stays when the file does not hold the
// rows from before its change, and goes when it does.
void settlePending(sqlite3* index, const JournalAccess& journal, const QString& path)
{
    std::vector<qint64> ids;
    {
        Stmt read(journal.db, QStringLiteral("select id from %1").arg(journal.pending));
        while (read.step()) {
            if (!isCommittedHere(path, read.integer(0)))
                ids.push_back(read.integer(0));
        }
    }
    std::vector<std::pair<qint64, QByteArray>> pending;
    for (const qint64 id : ids) {
        Stmt read(journal.db, QStringLiteral("select changeset from %1 where id = ?").arg(journal.entries));
        read.bind(1, id);
        if (read.step())
            pending.emplace_back(id, unpacked(read.blob(0)));
    }
    for (const auto& [id, changes] : pending) {
        const bool notWritten =
            !changes.isEmpty() && !appliesCleanly(index, inverted(changes)) && appliesCleanly(index, changes);
        if (notWritten) {
            Stmt drop(journal.db, QStringLiteral("delete from %1 where id = ?").arg(journal.entries));
            drop.bind(1, id);
            drop.step();
        }
        Stmt settle(journal.db, QStringLiteral("delete from %1 where id = ?").arg(journal.pending));
        settle.bind(1, id);
        settle.step();
    }
}

int skipWorkTable(void*, const char* table)
{
    return sqlite3_stricmp(table, "csv_index") != 0;
}

QString shortened(QString text)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    constexpr int longest = 60;
    if (text.size() > longest)
        text = text.left(longest - 1) + QChar(0x2026);
    return text;
}

struct TableWords {
    const char* table;
    const char* noun;
    const char* nameColumn;
    const char* window;
};
const TableWords tableWords[] = {
    {"vek_idx", "index entry", "article_title", "Index entries"},
    {"authors", "author", "author_name", "Authors"},
    {"subjects", "subject", "subject", "Subjects"},
    {"cross_issue_date", "issue", "date", "Cross issue/date"},
};

const TableWords* wordsOf(const QString& table)
{
    for (const TableWords& w : tableWords) {
        if (table.compare(QLatin1String(w.table), Qt::CaseInsensitive) == 0)
            return &w;
    }
    return nullptr;
}

// The entries from id on, oldest first, as undo reads them.
struct StoredEntry {
    qint64 id;
    QString what;
    qint64 undoes;
    QByteArray changes;
};

} // namespace

QString journalPathFor(const QString& indexPath)
{
    const QFileInfo index(indexPath);
    return index.dir().filePath(index.completeBaseName() + QStringLiteral(".journal.db"));
}

JournalNotices& JournalNotices::instance()
{
    static JournalNotices notices;
    return notices;
}

QString JournalNotices::messageFor(const QString& journalPath, const QString& reason)
{
    const QFileInfo file(journalPath);
    return QStringLiteral(
               "The change history \"%1\" in the folder \"%2\" cannot be used: %3. Your changes are "
               "written to the index, but they cannot be undone until that file is mended.")
        .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()), reason);
}

JournalledWrite::JournalledWrite(SqliteDb& db, bool useJournal) : m_db(db)
{
    m_journalPath = journalPathFor(db.path());
    bool disabled = false;
    {
        const std::lock_guard lock(noticeMutex);
        disabled = disabledFiles.contains(m_journalPath);
    }
    if (useJournal && !disabled)
        startRecording();
    try {
        m_tx.emplace(m_db, SqliteTransaction::Behaviour::Immediate);
    } catch (...) {
        stopRecording();
        throw;
    }
}

JournalledWrite::~JournalledWrite()
{
    m_tx.reset();
    stopRecording();
}

void JournalledWrite::startRecording()
{
    JournalAccess access;
    access.open(m_db, m_journalPath);
    if (!access.reason.isEmpty()) {
        tellOnce(m_journalPath, access.reason);
        return;
    }
    try {
        settlePending(m_db.handle(), access, m_journalPath);
    } catch (const AppError& e) {
        tellOnce(m_journalPath, e.text());
        return;
    }
    sqlite3_session* session = nullptr;
    int rc = sqlite3session_create(m_db.handle(), "main", &session);
    if (rc == SQLITE_OK) {
        sqlite3session_table_filter(session, skipWorkTable, nullptr);
        rc = sqlite3session_attach(session, nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3session_delete(session);
        tellOnce(m_journalPath, failureText(m_db.handle(), rc));
        return;
    }
    m_session = session;
    m_journal = access.db;
    m_entries = access.entries;
    m_pending = access.pending;
    m_own = std::exchange(access.own, nullptr);
}

void JournalledWrite::setRecording(bool on)
{
    if (m_session)
        sqlite3session_enable(m_session, on ? 1 : 0);
}

void JournalledWrite::stopRecording()
{
    if (m_session) {
        sqlite3session_delete(m_session);
        m_session = nullptr;
    }
    closeJournal();
}

void JournalledWrite::closeJournal()
{
    if (m_own) {
        sqlite3_close_v2(m_own);
        m_own = nullptr;
    }
    m_journal = nullptr;
}

qint64 JournalledWrite::insertEntry(const QString& window, const QString& what, qint64 undoes,
                                    const QByteArray& stored, bool pending)
{
    Stmt insert(m_journal,
                QStringLiteral("insert into %1 (at, window, what, undoes, changeset) values (?, ?, ?, ?, ?)")
                    .arg(m_entries));
    insert.bind(1, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    insert.bind(2, window);
    insert.bind(3, what);
    if (undoes > 0)
        insert.bind(4, undoes);
    insert.bindBlob(5, stored);
    insert.step();
    const qint64 id = sqlite3_last_insert_rowid(m_journal);
    if (pending) {
        Stmt mark(m_journal, QStringLiteral("insert into %1 (id) values (?)").arg(m_pending));
        mark.bind(1, id);
        mark.step();
    }
    // The newest entries stay; the offset finds the newest entry that goes, if any.
    for (const QString& table : {m_entries, m_pending}) {
        Stmt trim(m_journal, QStringLiteral("delete from %1 where id <= (select id from %2 order by id desc "
                                            "limit 1 offset %3)")
                                 .arg(table, m_entries)
                                 .arg(kJournalKeeps));
        trim.step();
    }
    return id;
}

void JournalledWrite::commit(const QString& window, const QString& what, Entry entry, qint64 undoes)
{
    QByteArray changes, stored;
    if (m_session) {
        ChangesetPacker packer;
        const int rc = sqlite3session_changeset_strm(m_session, &ChangesetPacker::output, &packer);
        // The session records nothing more; it is deleted with this object, after the commit (which the
        // deletion of a large one would delay).
        sqlite3session_enable(m_session, 0);
        try {
            if (rc != SQLITE_OK)
                throw DbError(failureText(m_db.handle(), rc));
            stored = packer.finish();
            changes = packer.changes();
        } catch (const DbError& e) {
            tellOnce(m_journalPath, e.text());
            m_journal = nullptr;
        }
    }
    if (!m_journal || (changes.isEmpty() && entry == Entry::IfRecorded)) {
        m_tx->commit();
        closeJournal();
        return;
    }
    try {
        commitWithEntry(window, what, undoes, stored);
    } catch (const JournalCommitError& e) {
        // The change and its entry are rolled back. Written alone, from its changeset, the change may still
        // go through: then the journal was the cause, and it is left out for the rest of the run.
        m_tx.reset();
        closeJournal();
        if (changes.isEmpty() || !writeAlone(changes))
            throw;
        {
            const std::lock_guard lock(noticeMutex);
            disabledFiles.insert(m_journalPath);
        }
        tellOnce(m_journalPath, e.text());
        return;
    }
    closeJournal();
}

bool JournalledWrite::writeAlone(const QByteArray& changes)
{
    try {
        SqliteTransaction tx(m_db, SqliteTransaction::Behaviour::Immediate);
        ApplyOutcome outcome;
        if (applyChanges(m_db.handle(), changes, outcome) != SQLITE_OK || outcome.conflict)
            return false;
        tx.commit();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

void JournalledWrite::commitWithEntry(const QString& window, const QString& what, qint64 undoes,
                                      const QByteArray& stored)
{
    if (!m_own) {
        // The entry goes into the change's own transaction, marked pending. SQLite commits the files of a
        // transaction in turn: the index's pages are written and synced, then the journal's commit is
        // written and synced, then the index's rollback journal goes, which is the index's commit. A stop
        // in between leaves an entry whose change the index rolls back: still pending, it is found and
        // dropped by settlePending(). The mark of this run's own entries goes with its next write.
        qint64 id = 0;
        try {
            clearOwnMarks();
            id = insertEntry(window, what, undoes, stored, true);
        } catch (const DbError& e) {
            // The entry's statement failed alone: the change goes on without it.
            if (sqlite3_get_autocommit(m_db.handle()))
                throw JournalCommitError(e.text());
            tellOnce(m_journalPath, e.text());
        }
        try {
            m_tx->commit();
        } catch (const DbError& e) {
            if (id)
                dropEntry(id);
            throw JournalCommitError(e.text());
        }
        const std::lock_guard lock(noticeMutex);
        std::set<qint64>& mine = committedHere[m_journalPath];
        for (const qint64 cleared : m_cleared)
            mine.erase(cleared);
        if (id)
            mine.insert(id);
        return;
    }
    // WAL mode: the entry first, marked pending; then the change; then the mark goes.
    qint64 id = 0;
    try {
        id = insertEntry(window, what, undoes, stored, true);
    } catch (const DbError& e) {
        tellOnce(m_journalPath, e.text());
    }
    try {
        m_tx->commit();
    } catch (const DbError&) {
        if (id) {
            Stmt drop(m_journal, QStringLiteral("delete from %1 where id = ?").arg(m_entries));
            drop.bind(1, id);
            drop.step();
        }
        throw;
    }
    if (id) {
        Stmt done(m_journal, QStringLiteral("delete from %1 where id = ?").arg(m_pending));
        done.bind(1, id);
        done.step();
    }
}

void JournalledWrite::clearOwnMarks()
{
    std::set<qint64> own;
    {
        const std::lock_guard lock(noticeMutex);
        own = committedHere[m_journalPath];
    }
    for (const qint64 id : own) {
        Stmt clear(m_journal, QStringLiteral("delete from %1 where id = ?").arg(m_pending));
        clear.bind(1, id);
        clear.step();
    }
    // Forgotten only once the clearing is committed; a later write clears them again otherwise.
    m_cleared = std::move(own);
}

void JournalledWrite::dropEntry(qint64 id) noexcept
{
    // The journal may have committed the entry of a change the index did not.
    for (const QString& table : {m_entries, m_pending}) {
        sqlite3_stmt* drop = nullptr;
        const QByteArray sql = QStringLiteral("delete from %1 where id = ?").arg(table).toUtf8();
        if (sqlite3_prepare_v2(m_journal, sql.constData(), -1, &drop, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(drop, 1, id);
            sqlite3_step(drop);
        }
        sqlite3_finalize(drop);
    }
}

void runJournalled(SqliteDb& db, const std::function<void()>& work,
                   const std::function<EntryText()>& describe)
{
    JournalledWrite write(db);
    work();
    const EntryText text = describe();
    write.commit(text.window, text.what);
}

std::vector<JournalEntry> readJournal(SqliteDb& db)
{
    const QString path = journalPathFor(db.path());
    if (!QFileInfo::exists(path))
        return {};
    JournalAccess access;
    access.open(db, path);
    if (!access.reason.isEmpty())
        throw AppError(JournalNotices::messageFor(path, access.reason));
    try {
        settlePending(db.handle(), access, path);
    } catch (const AppError&) {
        // The index is busy or cannot be written: the entries are shown as they are, and settled later.
    }
    std::vector<JournalEntry> entries;
    try {
        Stmt read(access.db, QStringLiteral("select id, at, window, what, undoes, length(changeset) from %1 "
                                            "order by id")
                                 .arg(access.entries));
        while (read.step()) {
            JournalEntry e;
            e.id = read.integer(0);
            e.when = QDateTime::fromString(read.text(1), Qt::ISODateWithMs).toLocalTime();
            e.window = read.text(2);
            e.what = read.text(3);
            e.undoes = read.integer(4);
            e.recorded = read.integer(5) > 0;
            entries.push_back(e);
        }
    } catch (const DbError& e) {
        throw AppError(JournalNotices::messageFor(path, e.text()));
    }
    // An undo takes back the entry it names while that entry's effect stands; what it took back is marked.
    std::map<qint64, size_t> standing;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto it = standing.find(entries[i].undoes);
        if (entries[i].undoes && it != standing.end()) {
            entries[it->second].undoneBy = entries[i].id;
            standing.erase(it);
        } else {
            standing.emplace(entries[i].id, i);
        }
    }
    std::reverse(entries.begin(), entries.end());
    return entries;
}

qint64 lastUndoable(const std::vector<JournalEntry>& entries)
{
    // Newest first: the newest entry that is not taken back and does not take back one that stands.
    std::set<qint64> takenBack;
    for (const JournalEntry& e : entries) {
        if (e.undoneBy)
            takenBack.insert(e.id);
    }
    for (const JournalEntry& e : entries) {
        if (!e.undoneBy && !(e.undoes && takenBack.contains(e.undoes)) && e.recorded)
            return e.id;
    }
    return 0;
}

UndoDone undoChange(SqliteDb& db, qint64 id, const QString& window)
{
    JournalledWrite write(db);
    if (!write.journalled()) {
        const QString path = journalPathFor(db.path());
        throw UndoRefused(
            QStringLiteral("The change history \"%1\" cannot be used, so no change can be undone now.")
                .arg(QDir::toNativeSeparators(path)));
    }
    std::vector<StoredEntry> stored;
    {
        Stmt read(write.journalDb(),
                  QStringLiteral("select id, what, undoes, changeset from %1 where id >= ? "
                                 "order by id")
                      .arg(write.entries()));
        read.bind(1, id);
        while (read.step())
            stored.push_back({read.integer(0), read.text(1), read.integer(2), unpacked(read.blob(3))});
    }
    if (stored.empty() || stored.front().id != id)
        throw UndoRefused(QStringLiteral("This change is no longer in the history, so it cannot be undone."));
    const StoredEntry& target = stored.front();
    if (target.changes.isEmpty())
        throw UndoRefused(QStringLiteral("This change cannot be undone: the history holds none of its rows "
                                         "(the table it changed has no primary key)."));

    std::set<RowKey> rows;
    forEachChange(target.changes, [&](sqlite3_changeset_iter* it) {
        rows.insert(rowKeyOf(it));
        return true;
    });
    // The later changes whose effect stands: an undo cancels the later change it took back.
    std::vector<const StoredEntry*> later;
    for (size_t i = 1; i < stored.size(); ++i) {
        const auto taken = std::find_if(later.begin(), later.end(),
                                        [&](const StoredEntry* e) { return e->id == stored[i].undoes; });
        if (stored[i].undoes && taken != later.end())
            later.erase(taken);
        else
            later.push_back(&stored[i]);
    }
    for (const StoredEntry* e : later) {
        std::optional<RowKey> touched;
        forEachChange(e->changes, [&](sqlite3_changeset_iter* it) {
            const RowKey row = rowKeyOf(it);
            if (rows.contains(row))
                touched = row;
            return !touched;
        });
        if (!touched)
            continue;
        if (e->undoes == id)
            throw UndoRefused(QStringLiteral("This change has been undone already."));
        throw UndoRefused(rowName(*touched) +
                          QStringLiteral(" was changed after this change; undo the later changes first."));
    }

    // The tables must still be those the change wrote: the same columns and the same key.
    std::set<QString> checked;
    forEachChange(target.changes, [&](sqlite3_changeset_iter* it) {
        const char* table = nullptr;
        int columns = 0, op = 0, indirect = 0;
        sqlite3changeset_op(it, &table, &columns, &op, &indirect);
        if (!checked.insert(QString::fromUtf8(table)).second)
            return true;
        unsigned char* pk = nullptr;
        sqlite3changeset_pk(it, &pk, &columns);
        Stmt info(db.handle(), QStringLiteral("select pk from pragma_table_info(?, 'main') order by cid"));
        info.bind(1, QString::fromUtf8(table));
        int found = 0;
        bool sameKey = true;
        while (info.step()) {
            sameKey = sameKey && found < columns && (info.integer(0) > 0) == (pk[found] != 0);
            ++found;
        }
        if (found == 0)
            throw UndoRefused(
                QStringLiteral("The table \"%1\" is no longer in the index, so this change cannot "
                               "be undone.")
                    .arg(QString::fromUtf8(table)));
        if (found != columns || !sameKey)
            throw UndoRefused(
                QStringLiteral("The table \"%1\" has changed since this change was made (it had "
                               "%2 columns and has %3), so this change cannot be undone.")
                    .arg(QString::fromUtf8(table))
                    .arg(columns)
                    .arg(found));
        return true;
    });

    ApplyOutcome outcome;
    const int rc = applyChanges(db.handle(), inverted(target.changes), outcome);
    switch (outcome.conflict) {
    case 0:
        break;
    case SQLITE_CHANGESET_DATA:
        throw UndoRefused(rowName(outcome.row) +
                          QStringLiteral(" was changed after this change; undo the later changes first."));
    case SQLITE_CHANGESET_NOTFOUND:
        throw UndoRefused(
            rowName(outcome.row) +
            QStringLiteral(" is no longer in the index: it was deleted after this change, so this "
                           "change cannot be undone."));
    case SQLITE_CHANGESET_CONFLICT:
        throw UndoRefused(
            rowName(outcome.row) +
            QStringLiteral(" was added again after this change, so this change cannot be undone."));
    default:
        throw UndoRefused(QStringLiteral("Undoing this change would break a rule of the index at %1 (%2), so "
                                         "nothing was changed.")
                              .arg(rowName(outcome.row), failureText(db.handle(), SQLITE_CONSTRAINT)));
    }
    if (rc != SQLITE_OK)
        throw UndoRefused(
            QStringLiteral("This change cannot be undone: %1").arg(failureText(db.handle(), rc)));
    const QString what = QStringLiteral("Undid: ") + target.what;
    write.commit(window, what, JournalledWrite::Entry::IfRecorded, id);
    return {what, QStringList(checked.begin(), checked.end())};
}

QString describeRowWrite(RowWrite kind, const QString& table, const std::vector<FieldDef>& fields,
                         const std::vector<QString>& values, const QString& key)
{
    const char* const verbs[] = {"Added", "Edited", "Deleted"};
    const QString verb = QString::fromLatin1(verbs[int(kind)]);
    const auto value = [&](const char* column) {
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
            if (fields[i].name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                return values[i];
        }
        return QString();
    };
    const TableWords* words = wordsOf(table);
    if (!words)
        return QStringLiteral("%1 row %2 of the table \"%3\"").arg(verb, key, table);
    QString row = QString::fromLatin1(words->noun) + u' ';
    if (table.compare(QLatin1String("cross_issue_date"), Qt::CaseInsensitive) == 0)
        row += QStringLiteral("%1 of volume %2").arg(value("issue"), value("volume"));
    else
        row += key;
    const QString name = shortened(value(words->nameColumn));
    return name.isEmpty() ? verb + u' ' + row : QStringLiteral("%1 %2 \"%3\"").arg(verb, row, name);
}

QString windowOfTable(const QString& table)
{
    const TableWords* words = wordsOf(table);
    return words ? QString::fromLatin1(words->window) : table;
}
