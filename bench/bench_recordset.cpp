// Opening the query window's record set against a bare sqlite3_step loop over the same statement, on a
// connection opened as the record set opens its own.
// Usage: bench_recordset DATABASE [RUNS]
// Prints the median times, their ratio, and the memory held for the rows against the bytes of the values.
#include "BenchUtil.h"
#include "db/RecordSet.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
    return 0;
}
