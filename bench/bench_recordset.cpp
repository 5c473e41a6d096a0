// Opening the query window's record set against a bare sqlite3_step loop over the same statement, on a
// connection opened as the record set opens its own. Then the write-back: a post of one index entry with
// every entry of the file read (only the changed column written, and only while the file holds what was
// read), against the plain UPDATE of that column in a transaction through the bare API; and the
// memory a 4-row table holds after 1,000 edit/post cycles.
// Usage: bench_recordset DATABASE [RUNS]
// Prints the median times, their ratio, and the memory held for the rows against the bytes of the values.
// The post changes the page of the first entry and puts it back.
#include "BenchUtil.h"
#include "db/RecordSet.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kStatement = "select * from v_vek_idx order by line";

struct Bare {
    size_t rows = 0;
    size_t valueBytes = 0;
};

// The baseline: prepare, step every row and read every column as text, on a connection opened with the
// given flags (SQLite's default serialized mode, or without its per-call mutex as the record set opens it).
Bare bareLoop(const QString& path, int flags = SQLITE_OPEN_READWRITE)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kStatement, -1, &st, nullptr);
    Bare out;
    const int cols = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++out.rows;
        for (int i = 0; i < cols; ++i) {
            if (sqlite3_column_text(st, i))
                out.valueBytes += size_t(sqlite3_column_bytes(st, i));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// One post through the record set: the page of the current entry changed, written at once.
void postPage(RecordSet& rs, int page)
{
    rs.edit();
    rs.setValue(QStringLiteral("page"), QString::number(page));
    if (!rs.post())
        std::fprintf(stderr, "post refused: %s\n", qPrintable(rs.lastError()));
}

// The baseline of a post: the UPDATE of the one column changed, found by its key, prepared once and run in a
// transaction, on the last entry (the record set posts the first, so that neither changes the other's row).
class BareUpdate {
public:
    explicit BareUpdate(const QString& path)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_prepare_v2(m_db, "update \"vek_idx\" set \"page\" = ? where \"pk_vek_idx\" = ?", -1,
                           &m_update, nullptr);
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(m_db, "select pk_vek_idx from vek_idx order by pk_vek_idx desc limit 1", -1, &read,
                           nullptr);
        sqlite3_step(read);
        m_key = sqlite3_column_int64(read, 0);
        sqlite3_finalize(read);
    }
    ~BareUpdate()
    {
        sqlite3_finalize(m_update);
        sqlite3_close(m_db);
    }
    BareUpdate(const BareUpdate&) = delete;
    BareUpdate& operator=(const BareUpdate&) = delete;
    void post(int page)
    {
        sqlite3_exec(m_db, "begin", nullptr, nullptr, nullptr);
        sqlite3_reset(m_update);
        sqlite3_bind_int(m_update, 1, page);
        sqlite3_bind_int64(m_update, 2, m_key);
        sqlite3_step(m_update);
        sqlite3_exec(m_db, "commit", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_int64 m_key = 0;
};

void benchPost(const QString& path, int runs)
{
    RecordSet rs;
    rs.setFileName(path);
    rs.setTableName(QStringLiteral("vek_idx"));
    rs.setPrimaryKey(QStringLiteral("pk_vek_idx"));
    rs.open();
    BareUpdate bare(path);
    const int page = rs.asString(QStringLiteral("page")).toInt();
    // Posts alternate between the two, one at a time, so that both meet the same disk and the same load;
    // the medians of single posts are compared.
    constexpr int kPosts = 20;
    std::vector<double> ours, baseline;
    for (int p = 0; p < runs * kPosts; ++p) {
        baseline.push_back(seconds([&] { bare.post(page + 1 + p % 2); }));
        ours.push_back(seconds([&] { postPage(rs, page + 1 + p % 2); }));
    }
    postPage(rs, page);
    const double b = median(baseline), o = median(ours);
    std::printf("post of one entry among %d: %.2f ms   the same UPDATE through the bare API: %.2f ms   "
                "ratio: %.2f\n",
                rs.recordCount(), o * 1e3, b * 1e3, o / b);
}

void benchEditCycles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("four_rows.db"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "create table t (k integer primary key, name text, n integer, notes text);"
                 "insert into t values (1, 'J. Smith', 5, NULL), (2, 'A. O''Brien', 7, 'bench work'),"
                 " (3, 'Goldsmith', 9, '50% scale'), (4, 'Jones', 11, NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    RecordSet rs;
    rs.setFileName(path);
    rs.setTableName(QStringLiteral("t"));
    rs.setPrimaryKey(QStringLiteral("k"));
    rs.open();
    const size_t before = rs.memoryUsed();
    for (int i = 0; i < 1000; ++i) {
        rs.edit();
        rs.setValue(2, QString::number(i));
        rs.post();
    }
    std::printf("4-row table: %zu bytes held after opening, %zu after 1,000 edit/post cycles\n", before,
                rs.memoryUsed());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATABASE [RUNS]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    std::vector<double> bare, bareNoMutex, ours;
    Bare counts;
    size_t held = 0;
    int rows = 0;
    bareLoop(path); // warm the page cache for both
    for (int i = 0; i < runs; ++i) {
        bare.push_back(seconds([&] { counts = bareLoop(path); }));
        bareNoMutex.push_back(seconds([&] { bareLoop(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX); }));
        RecordSet rs;
        rs.setFileName(path);
        rs.setTableName(QStringLiteral("v_vek_idx"));
        rs.setSql(QString::fromLatin1(kStatement));
        ours.push_back(seconds([&] { rs.open(); }));
        held = rs.memoryUsed();
        rows = rs.recordCount();
    }
    const double b = median(bare), n = median(bareNoMutex), o = median(ours);
    std::printf("rows: %d (bare loop %zu)\n", rows, counts.rows);
    // Like for like: the headline baseline connects as the record set does, without SQLite's per-call mutex.
    std::printf("bare sqlite3_step loop: %.3f s   record set open: %.3f s   ratio: %.2f (limit 1.5)\n", n, o,
                o / n);
    std::printf("bare loop in SQLite's default serialized mode: %.3f s   ratio: %.2f\n", b, o / b);
    std::printf("value bytes: %zu   held for the rows: %zu   ratio: %.2f (limit 2.0)\n", counts.valueBytes,
                held, double(held) / double(counts.valueBytes));
    benchPost(path, runs);
    benchEditCycles();
    return 0;
}
