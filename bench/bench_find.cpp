// The Find window's search index on a million-article index, each figure against a baseline measured in
// the same run, as medians of interleaved rounds (the program's way and the baseline's in turn):
//   - a search through the index against the same search written as LIKE over the five texts on a bare
//     connection: every search, one-letter last words, OR, -word and field limits included, under 50 ms
//     and at most a tenth of LIKE's;
//   - building the index against FTS5's own build of the same texts, with the same prefix indexes, in one
//     statement through the bare API: at most twice;
//   - a post (one row written in its own transaction, as the maintenance windows write) while the index
//     builds, against the same post without a build: at most 1.5 times;
//   - following a change: the search after the program's own write and after another program's write
//     (the file is compared, the changed rows re-read by sets of keys), against a search alone;
//   - exporting every row of the query window's result set to CSV against the sqlite3 shell's CSV output
//     of the same statement: at most twice.
// The benchmark works on a copy of the file, which it changes.
//
//   bench_find <database file> [rounds] [parts]
// parts: any of the letters b (build), s (searches and sorting), p (posts), f (following), e (export);
// all of them when left out.
#include "BenchUtil.h"
#include "db/CsvExport.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "query/SearchIndex.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <thread>
#include <vector>

namespace {

// Searches a user might type, each with the same search as LIKE over the five texts.
// NULL texts count as empty, so that "not" of a piece is true where no text holds the word.
#define TEXTS(p)                                                                                             \
    "(ifnull(article_title, '') like '%" p "%' or ifnull(notes, '') like '%" p "%' or "                      \
    "ifnull(user_notes, '') like '%" p "%' or ifnull(author_name, '') like '%" p "%' or "                    \
    "ifnull(subject, '') like '%" p "%')"
struct Search {
    const char* find;
    const char* like;
};
const Search searches[] = {
    {"steam", TEXTS("steam")},
    {"a", TEXTS("a")},
    {"e", TEXTS("e")},
    {"Watson a", TEXTS("watson") " and " TEXTS("a")},
    {"steam e", TEXTS("steam") " and " TEXTS("e")},
    {"lathe milling", TEXTS("lathe") " and " TEXTS("milling")},
    {"gauge goods va", TEXTS("gauge") " and " TEXTS("goods") " and " TEXTS("va")},
    {"\"dividing head\"", TEXTS("dividing head")},
    {"clock case part", TEXTS("clock") " and " TEXTS("case") " and " TEXTS("part")},
    {"steam OR crane", "(" TEXTS("steam") " or " TEXTS("crane") ")"},
    {"boiler -copper", TEXTS("boiler") " and not " TEXTS("copper")},
    {"author:watson", "author_name like '%watson%'"},
    {"title:engine year:1950s", "article_title like '%engine%' and year between 1950 and 1959"},
    {"vol:12 s", "volume = 12 and " TEXTS("s")},
    {"1985", "(line = 1985 or volume = 1985 or issue = 1985 or year = 1985 or " TEXTS("1985") ")"},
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

void execOrDie(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(EXIT_FAILURE);
    }
}

// FTS5's own build of the same texts, with the same prefix indexes, through the bare API.
double bareBuild(const QByteArray& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const double s = seconds([db] {
        execOrDie(
            db, "attach database ':memory:' as bare;"
                "create virtual table bare.t using fts5(article_title, notes, user_notes, author_name, "
                "subject, numbers, tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2');"
                "insert into bare.t (rowid, article_title, notes, user_notes, author_name, subject, numbers) "
                "select pk_vek_idx, article_title, notes, user_notes, author_name, subject, coalesce(line, "
                "'') || ' ' || coalesce(volume, '') || ' ' || coalesce(issue, '') || ' ' || coalesce(year, "
                "'') from v_vek_idx;");
    });
    sqlite3_close(db);
    return s;
}

qint64 countLike(sqlite3* db, const char* where)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("select pk_vek_idx from v_vek_idx where ") + where;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(EXIT_FAILURE);
    }
    qint64 n = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++n;
    sqlite3_finalize(st);
    return n;
}

// One post as a maintenance window writes it: one row in a transaction of its own.
double post(SqliteDb& db, int i)
{
    return seconds([&] {
        SqliteStmt st(db, QStringLiteral("update vek_idx set user_notes = ?1 where pk_vek_idx = ?2"));
        st.bind({QStringLiteral("post %1").arg(i), 1000 + i});
        st.step();
    });
}

} // namespace

int main(int argc, char** argv)
{
    // This bench reports the memory SQLite holds, which needs SQLite's count of it: the program runs
    // without that count (see configureSqlite()), so the searches here are, if anything, slower.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
    sqlite3_initialize(); // so that the program's own setting comes too late to change it
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0); // each figure as soon as it is measured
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
    const QByteArray parts = argc >= 4 ? QByteArray(argv[3]) : QByteArray("bspfe");
    bool ok = true;

    // Building, in interleaved rounds.
    std::vector<double> ours, bare;
    SearchIndex index;
    for (int i = 0; i < (parts.contains('b') ? runs : 1); ++i) {
        if (parts.contains('b'))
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
    if (parts.contains('b'))
        ok = report("building the search index, median", median(ours), median(bare), 2.0) && ok;
    std::printf("  memory held by SQLite with the index built: %.0f MB\n",
                double(sqlite3_memory_used()) / 1e6);

    // Searching: each search against its LIKE, in interleaved rounds.
    if (parts.contains('s')) {
        sqlite3* plain = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &plain, SQLITE_OPEN_READONLY, nullptr);
        std::printf("%-26s %9s %9s %9s %7s %9s\n", "search", "found", "ours ms", "LIKE ms", "ratio",
                    "LIKE rows");
        double worstMs = 0, worstRatio = 0;
        for (const Search& s : searches) {
            const QString text = QString::fromUtf8(s.find);
            std::vector<double> mine, theirs;
            size_t found = 0;
            qint64 foundLike = 0;
            for (int i = 0; i < runs; ++i) {
                mine.push_back(seconds([&] { found = index.search(text).size(); }) * 1000);
                theirs.push_back(seconds([&] { foundLike = countLike(plain, s.like); }) * 1000);
            }
            const double m = median(mine), l = median(theirs);
            worstMs = std::max(worstMs, m);
            worstRatio = std::max(worstRatio, m / l);
            std::printf("%-26s %9zu %9.2f %9.1f %7.3f %9lld\n", s.find, found, m, l, m / l,
                        static_cast<long long>(foundLike));
        }
        std::printf(
            "every search: slowest median %.2f ms (limit 50), highest ratio to LIKE %.3f (limit 0.1): %s\n",
            worstMs, worstRatio, worstMs < 50 && worstRatio <= 0.1 ? "within" : "EXCEEDED");
        ok = ok && worstMs < 50 && worstRatio <= 0.1;
        sqlite3_close(plain);

        // Sorting the largest answer by title, against the same answer in key order.
        std::vector<double> sortedMs, unsortedMs;
        size_t sortedRows = 0;
        for (int i = 0; i < runs; ++i) {
            unsortedMs.push_back(seconds([&] { index.search(QStringLiteral("a")); }) * 1000);
            sortedMs.push_back(seconds([&] {
                                   sortedRows = index.search(QStringLiteral("a"), {6, false}).size();
                               }) *
                               1000);
        }
        std::printf("sorting %zu found articles by title: %.1f ms with the sort, %.1f ms without (limit 1000 "
                    "ms): %s\n",
                    sortedRows, median(sortedMs), median(unsortedMs),
                    median(sortedMs) < 1000 ? "within" : "EXCEEDED");
        ok = ok && median(sortedMs) < 1000;
    }

    // Following changes.
    if (parts.contains('f')) {
        const QString changed = QStringLiteral("zygomorphic");
        std::vector<double> alone, afterOwn, afterOther;
        size_t found = 0, foundAfterOther = 0;
        for (int i = 0; i < runs; ++i) {
            alone.push_back(seconds([&] { index.search(changed); }) * 1000);
            {
                SqliteDb own;
                own.open(path);
                own.exec(
                    QStringLiteral("update vek_idx set user_notes = 'zygomorphic %1' where pk_vek_idx = %2")
                        .arg(i)
                        .arg(500000 + i));
            }
            afterOwn.push_back(seconds([&] { found = index.search(changed).size(); }) * 1000);
            sqlite3* other = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
            execOrDie(other, QByteArray("update vek_idx set user_notes = 'zygomorphic' where pk_vek_idx = " +
                                        QByteArray::number(600000 + i))
                                 .constData());
            sqlite3_close(other);
            afterOther.push_back(seconds([&] { foundAfterOther = index.search(changed).size(); }) * 1000);
        }
        std::printf(
            "following a change (found %zu, then %zu)\n  search alone:                  %10.4f ms\n"
            "  after the program's write:     %10.4f ms\n  after another program's write: %10.4f ms\n",
            found, foundAfterOther, median(alone), median(afterOwn), median(afterOther));
        ok = ok && found == size_t(2 * runs - 1) && foundAfterOther == size_t(2 * runs);
    }
    // A post while the index builds, against a post without a build, in interleaved rounds of posts.
    if (parts.contains('p')) {
        // Posts a fast user makes, one every 20 ms, rather than one upon another, which would keep the
        // builder from ever reading.
        const auto userPause = std::chrono::milliseconds(20);
        // One index at a time, as in the program: the one built above would compare the file after every
        // post.
        index.close();
        SqliteDb writer;
        writer.open(path);
        std::vector<double> quiet, building;
        SearchIndex rebuilt;
        int n = 0;
        for (int round = 0; round < runs; ++round) {
            rebuilt.close(); // the posts without a build: no index at all
            for (int i = 0; i < 20; ++i) {
                quiet.push_back(post(writer, n++) * 1000);
                std::this_thread::sleep_for(userPause);
            }
            rebuilt.close();
            rebuilt.open(path);
            while (!rebuilt.isReady() && rebuilt.buildError().isEmpty()) {
                building.push_back(post(writer, n++) * 1000);
                std::this_thread::sleep_for(userPause);
            }
            rebuilt.waitForBuild();
        }
        std::printf("  %zu posts during builds, %zu without\n", building.size(), quiet.size());
        ok =
            report("a post while the index builds, median", median(building), median(quiet), 1.5, "ms") && ok;
    }

    if (!parts.contains('e'))
        return ok ? EXIT_SUCCESS : EXIT_FAILURE;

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
