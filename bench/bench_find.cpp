// The Find window's search index on a million-article index, each figure against a baseline measured in
// the same run:
//   - a search through the index against the same search done with LIKE over the five texts (the way the
//     window answers until the index is ready): median under 50 ms and at most a tenth of LIKE's;
//   - building the index against FTS5's own build of the same rows through the bare API: at most twice;
//   - exporting every row of the query window's result set to CSV against the sqlite3 shell's CSV output
//     of the same statement: at most twice;
//   - following a change: the search after a write through the program's own layer (the changed row is
//     re-read) and after a write by another connection (every row is compared), against a search alone.
// The benchmark works on a copy of the file, which it changes.
//
//   bench_find <database file> [runs]
#include "BenchUtil.h"
#include "db/CsvExport.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "query/SearchIndex.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

namespace {

// Searches a user might type: single words, several words, a prefix, a phrase, names, a number.
const char* const searches[] = {
    "steam",      "lathe milling",   "gauge goods va", "\"dividing head\"",
    "coleman",    "clock case part", "o'brien engine", "hot-bulb",
    "turret cnc", "boiler",          "oscillating",    "1985",
};

const char* const exportColumns = "issue, year, month, page, author_name, subject, article_title, notes, "
                                  "user_notes";

bool report(const char* what, double value, double baseline, double limitRatio, const char* unit = "s")
{
    const double ratio = value / baseline;
    const bool ok = ratio <= limitRatio;
    std::printf("%s\n  ours:     %10.4f %s\n  baseline: %10.4f %s\n  ratio:    %10.3f (limit %.2f): %s\n",
                what, value, unit, baseline, unit, ratio, limitRatio, ok ? "within" : "EXCEEDED");
    return ok;
}

// FTS5's own build of the same rows through the bare API: one statement filling the same table.
double bareBuild(const QByteArray& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const double s = seconds([db] {
        const char* sql =
            "attach database ':memory:' as bare;"
            "create virtual table bare.t using fts5(article_title, notes, user_notes, author_name, subject, "
            "numbers, tokenize = 'unicode61 remove_diacritics 2');"
            "insert into bare.t (rowid, article_title, notes, user_notes, author_name, subject, numbers) "
            "select pk_vek_idx, article_title, notes, user_notes, author_name, subject, coalesce(line, '') "
            "|| ' ' "
            "|| coalesce(volume, '') || ' ' || coalesce(issue, '') || ' ' || coalesce(year, '') from "
            "v_vek_idx;";
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(EXIT_FAILURE);
        }
    });
    sqlite3_close(db);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <database file> [runs]\n", argv[0]);
        return EXIT_FAILURE;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VeK_idx.db"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), path)) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return EXIT_FAILURE;
    }
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 1;
    bool ok = true;

    // Building.
    std::vector<double> ours, bare;
    SearchIndex index;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(bareBuild(QFile::encodeName(path)));
        index.close();
        ours.push_back(seconds([&] {
            index.open(path);
            index.waitForBuild();
        }));
        if (!index.isReady()) {
            std::fprintf(stderr, "the index was not built: %s\n", qPrintable(index.buildError()));
            return EXIT_FAILURE;
        }
    }
    ok = report("building the search index, median", median(ours), median(bare), 2.0) && ok;
    std::printf("  memory held by SQLite with the index built: %.0f MB\n",
                double(sqlite3_memory_used()) / 1e6);

    // Searching.
    SearchIndex like;
    like.open(path, SearchIndex::Build::None);
    std::vector<double> indexed, unindexed;
    for (const char* text : searches) {
        const QString s = QString::fromUtf8(text);
        size_t found = 0, foundLike = 0;
        for (int i = 0; i < 5; ++i)
            indexed.push_back(seconds([&] { found = index.search(s).size(); }) * 1000);
        unindexed.push_back(seconds([&] { foundLike = like.search(s).size(); }) * 1000);
        std::printf("  %-20s %8zu found (LIKE: %zu)\n", text, found, foundLike);
    }
    const double medianMs = median(indexed);
    ok = report("a search, median over the searches", medianMs, median(unindexed), 0.1, "ms") && ok;
    std::printf("  median under 50 ms: %s\n", medianMs < 50 ? "within" : "EXCEEDED");
    ok = ok && medianMs < 50;

    // Following changes.
    const QString changed = QStringLiteral("zygomorphic");
    const double alone = seconds([&] { index.search(changed); }) * 1000;
    {
        SqliteDb own;
        own.open(path);
        own.exec(QStringLiteral("update vek_idx set user_notes = 'zygomorphic' where pk_vek_idx = 500000"));
    }
    size_t found = 0;
    const double afterOwn = seconds([&] { found = index.search(changed).size(); }) * 1000;
    sqlite3* other = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(other, "update vek_idx set user_notes = 'zygomorphic' where pk_vek_idx = 600000", nullptr,
                 nullptr, nullptr);
    sqlite3_close(other);
    size_t foundAfterOther = 0;
    const double afterOther = seconds([&] { foundAfterOther = index.search(changed).size(); }) * 1000;
    std::printf("following a change (found %zu, then %zu)\n  search alone:                 %10.4f ms\n"
                "  after the program's write:    %10.4f ms\n  after another program's write: %9.4f ms\n",
                found, foundAfterOther, alone, afterOwn, afterOther);
    ok = ok && found == 1 && foundAfterOther == 2;

    // Exporting: the result set as the query window holds it, against the shell reading the same statement.
    RecordSet rs;
    rs.setFileName(path);
    rs.setSql(QStringLiteral("select * from v_vek_idx"));
    rs.open();
    ExportColumns columns;
    for (const QString& c : QString::fromLatin1(exportColumns).split(QStringLiteral(", "))) {
        columns.fields.push_back(rs.fieldIndex(c));
        columns.titles << c;
    }
    std::vector<double> written, shell;
    for (int i = 0; i < runs; ++i) {
        written.push_back(
            seconds([&] { exportCsv(dir.filePath(QStringLiteral("ours.csv")), rs, columns, nullptr); }));
        shell.push_back(seconds([&] {
            QProcess sqlite;
            sqlite.setStandardOutputFile(dir.filePath(QStringLiteral("shell.csv")));
            sqlite.start(QStringLiteral("sqlite3"),
                         {QStringLiteral("-batch"), QStringLiteral("-csv"), QStringLiteral("-header"), path,
                          QStringLiteral("select %1 from v_vek_idx").arg(QLatin1String(exportColumns))});
            if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0) {
                std::fprintf(stderr, "the sqlite3 shell failed\n");
                std::exit(EXIT_FAILURE);
            }
        }));
    }
    std::printf("  %d rows exported\n", rs.recordCount());
    ok = report("exporting every row to CSV, median", median(written), median(shell), 2.0) && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
