// The LIKE of the program's connections, which takes a NUL as a character, against SQLite's own LIKE,
// on the same contains queries over the titles of an index.
// Usage: bench_like [DATABASE] [RUNS]   (or the environment variable VEK_BENCH_DB); a million-article index.
// Prints median times and their ratios.
#include "BenchUtil.h"
#include "db/Sqlite.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

const char* const patterns[] = {"%engine%", "%Engine%", "%a%e%i%", "%_o_o%", "%zeppelin%"};

qint64 countLike(sqlite3* db, const char* pattern)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from vek_idx where article_title like ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, pattern, -1, SQLITE_STATIC);
    sqlite3_step(st);
    const qint64 n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VEK_BENCH_DB");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (path.isEmpty() || !QFile::exists(path)) {
        std::fprintf(stderr, "usage: bench_like DATABASE [RUNS]\n");
        return 2;
    }
    sqlite3* plain = nullptr; // SQLite's own LIKE: the baseline
    sqlite3_open_v2(QFile::encodeName(path).constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
    SqliteDb ours;
    ours.open(path);
    std::printf("%-14s %12s %12s %8s %9s\n", "pattern", "sqlite s", "ours s", "ratio", "rows");
    for (const char* p : patterns) {
        std::vector<double> base, mine;
        qint64 baseRows = 0, ourRows = 0;
        for (int i = 0; i < runs; ++i) {
            base.push_back(seconds([&] { baseRows = countLike(plain, p); }));
            mine.push_back(seconds([&] { ourRows = countLike(ours.handle(), p); }));
        }
        const double b = median(base), m = median(mine);
        std::printf("%-14s %12.4f %12.4f %8.2f %9lld%s\n", p, b, m, m / b, static_cast<long long>(ourRows),
                    baseRows == ourRows ? "" : "  (rows differ!)");
    }
    sqlite3_close(plain);
    return 0;
}
