// The change journal against the same work without it, measured in the same run:
// - a post of one index entry through the record set the index entry window uses, with the journal beside
//   the index, against the same post where the journal cannot be used (the program then writes the change
//   alone); and the same one-row UPDATE in a JournalledWrite against a bare BEGIN IMMEDIATE / COMMIT;
// - Start Import of 10,000 new rows with the journal, against the same import without it;
// - the undo of that import, in seconds;
// - the floor the session extension sets: the import's statements on the bare API in one transaction with
//   a session recording them and its changeset taken (no journal written), against the same statements
//   without the session.
// Every index is built in a temporary folder from the schema file. It prints the medians and their ratios and
// fails when a bound is missed (1.3 for the ratios, 1 s for the undo).
//
//   bench_journal [schema.sql] [runs]        (run from the source folder: the default is data/schema.sql)
#include "BareImport.h"
#include "BenchUtil.h"
#include "db/ChangeJournal.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "import/ImportRun.h"
#include "import/SdfRecordSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

void exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        sqlite3_free(error);
        std::exit(EXIT_FAILURE);
    }
}

// An index of 20,000 entries over 2 volumes of 50 issues, 1,000 authors and 100 subjects.
void buildIndex(const QString& path, const QString& schema)
{
    QFile file(schema);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(schema));
        std::exit(EXIT_FAILURE);
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, QString::fromUtf8(file.readAll()));
    exec(db, QStringLiteral("begin"));
    for (int a = 1; a <= 1000; ++a)
        exec(db, QStringLiteral("insert into authors values (%1, 'Author %1', NULL)").arg(a));
    for (int s = 1; s <= 100; ++s)
        exec(db, QStringLiteral("insert into subjects values (%1, 'Subject %1', NULL)").arg(s));
    for (int v = 1; v <= 2; ++v)
        for (int i = 1; i <= 50; ++i)
            exec(db, QStringLiteral("insert into cross_issue_date values (%1, %2, %3, '1950-01-01', NULL)")
                         .arg(v)
                         .arg(1949 + v)
                         .arg((v - 1) * 50 + i));
    for (int e = 1; e <= 20000; ++e)
        exec(db,
             QStringLiteral("insert into vek_idx values (%1, %1, %2, %3, %4, 1, %5, %6, 'Title %1', NULL, "
                            "NULL)")
                 .arg(e)
                 .arg(1 + (e - 1) / 10000)
                 .arg(1 + (e - 1) / 200)
                 .arg(1 + e % 90)
                 .arg(1 + e % 100)
                 .arg(1 + e % 1000));
    exec(db, QStringLiteral("commit"));
    sqlite3_close(db);
}

// The import rows: 10,000 articles of a new volume in 100 issues, with 500 new authors and 200 new subjects.
void writeRows(const QString& path)
{
    QByteArray rows = "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n";
    for (int i = 0; i < 10000; ++i)
        rows += QStringLiteral("%1|3|%2|%3||\"New subject %4\"|\"New author %5\"|\"Title %1\"|\"\"\r\n")
                    .arg(30000 + i)
                    .arg(101 + i / 100)
                    .arg(1 + i % 100)
                    .arg(i % 200)
                    .arg(i % 500)
                    .toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rows) != rows.size())
        std::exit(EXIT_FAILURE);
}

// A folder with an index; without a journal, its journal's name is taken by a folder, so that the program
// writes every change alone, as it does when the journal cannot be used.
struct Folder {
    QTemporaryDir dir;
    QString index() const { return dir.path() + QStringLiteral("/VeK_idx.db"); }
    Folder(const QString& built, bool journal)
    {
        QFile::copy(built, index());
        if (!journal)
            QDir(dir.path()).mkdir(QStringLiteral("VeK_idx.journal.db"));
    }
};

// One post of entry through the record set: its user note changed and written.
double recordSetPost(RecordSet& rs, int round)
{
    return seconds([&] {
        rs.moveTo(round % rs.recordCount());
        rs.edit();
        rs.setValue(QStringLiteral("user_notes"), QStringLiteral("note %1").arg(round));
        if (!rs.post()) {
            std::fprintf(stderr, "post refused: %s\n", qPrintable(rs.lastError()));
            std::exit(EXIT_FAILURE);
        }
    });
}

double bareUpdate(sqlite3* db, int round)
{
    return seconds([&] {
        exec(db, QStringLiteral("begin immediate"));
        exec(db, QStringLiteral("update vek_idx set user_notes = 'bare %1' where pk_vek_idx = %2")
                     .arg(round)
                     .arg(1 + round % 20000));
        exec(db, QStringLiteral("commit"));
    });
}

double journalledUpdate(SqliteDb& db, int round)
{
    return seconds([&] {
        JournalledWrite write(db);
        db.exec(QStringLiteral("update vek_idx set user_notes = 'journal %1' where pk_vek_idx = %2")
                    .arg(round)
                    .arg(1 + round % 20000));
        write.commit(QStringLiteral("Index entries"), QStringLiteral("Edited index entry"));
    });
}

double import(const Folder& folder, const QString& rowsPath)
{
    RecordSet csvIndex;
    csvIndex.setFileName(folder.index());
    csvIndex.setTableName(QStringLiteral("csv_index"));
    csvIndex.open();
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
    sdf.setFileName(rowsPath);
    sdf.open();
    ImportSettings settings;
    settings.logPath = folder.dir.path() + u'/' + kImportLogName;
    return seconds([&] {
        const ImportSummary summary =
            runImport(*sdf.rows(), csvIndex, QStringLiteral("2"), QStringLiteral("100"), settings);
        if (summary.articles != 10000) {
            std::fprintf(stderr, "the import added %d articles\n", summary.articles);
            std::exit(EXIT_FAILURE);
        }
    });
}

bool report(const char* what, double with, double without, double bound)
{
    const double ratio = with / without;
    std::printf("%-58s %9.3f ms with, %9.3f ms without: %.2fx (bound %.1fx)\n", what, with * 1000,
                without * 1000, ratio, bound);
    return ratio <= bound;
}

} // namespace

int main(int argc, char** argv)
{
    configureSqlite(); // as the program does first; the baselines in this process share it
    QCoreApplication app(argc, argv);
    const QString schema = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("data/schema.sql");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir work;
    const QString built = work.path() + QStringLiteral("/built.db");
    buildIndex(built, schema);
    const QString rowsPath = work.path() + QStringLiteral("/rows.csv");
    writeRows(rowsPath);
    bool ok = true;

    {
        // Posts, alternating between the two folders so that both meet the same load of the machine.
        const int posts = 40 * runs;
        Folder with(built, true), without(built, false);
        RecordSet rsWith, rsWithout;
        for (auto [rs, folder] : {std::pair{&rsWith, &with}, std::pair{&rsWithout, &without}}) {
            rs->setFileName(folder->index());
            rs->setTableName(QStringLiteral("vek_idx"));
            rs->setPrimaryKey(QStringLiteral("pk_vek_idx"));
            rs->open();
        }
        std::vector<double> tWith, tWithout;
        for (int i = 0; i < posts; ++i) {
            tWith.push_back(recordSetPost(rsWith, i));
            tWithout.push_back(recordSetPost(rsWithout, i));
        }
        ok = report("post of an index entry (record set)", median(tWith), median(tWithout), 1.3) && ok;

        SqliteDb journalled;
        journalled.open(with.index());
        sqlite3* bare = nullptr;
        sqlite3_open(QFile::encodeName(without.index()).constData(), &bare);
        std::vector<double> tJournal, tBare;
        for (int i = 0; i < posts; ++i) {
            tJournal.push_back(journalledUpdate(journalled, i));
            tBare.push_back(bareUpdate(bare, i));
        }
        sqlite3_close(bare);
        report("one-row UPDATE: JournalledWrite against bare BEGIN/COMMIT", median(tJournal), median(tBare),
               1.3);
    }

    std::vector<double> tWith, tWithout, tUndo;
    for (int run = 0; run < runs; ++run) {
        Folder with(built, true), without(built, false);
        // A journal is created once, at the first change of an index; the import meets it in place.
        for (const Folder* folder : {&with, &without}) {
            SqliteDb db;
            db.open(folder->index());
            journalledUpdate(db, run);
        }
        tWithout.push_back(import(without, rowsPath));
        tWith.push_back(import(with, rowsPath));
        SqliteDb db;
        db.open(with.index());
        const std::vector<JournalEntry> entries = readJournal(db);
        if (entries.empty()) {
            std::fprintf(stderr, "the import left no journal entry\n");
            return EXIT_FAILURE;
        }
        tUndo.push_back(
            seconds([&] { undoChange(db, entries.front().id, QStringLiteral("Change history")); }));
    }
    ok = report("Start Import of 10,000 rows", median(tWith), median(tWithout), 1.3) && ok;
    {
        const std::vector<WorkRow> rows = bareWorkRows(rowsPath);
        std::vector<double> tSession, tPlain;
        for (int run = 0; run < runs; ++run) {
            Folder session(built, false), plain(built, false);
            tPlain.push_back(seconds([&] { bareImport(plain.index(), rows); }));
            tSession.push_back(seconds([&] { bareImport(session.index(), rows, true); }));
        }
        report("the floor: bare statements with a session / without", median(tSession), median(tPlain), 1.3);
    }
    const double undo = median(tUndo);
    std::printf("%-58s %9.3f ms (bound 1000 ms)\n", "undo of that import", undo * 1000);
    ok = undo < 1.0 && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
