// The index entry window. Moving from entry to entry with both look-ups showing names, with 1,600 and with
// 100,000 authors, each index built in a temporary folder with the schema of DATABASE; and a search on
// DATABASE (a million-article index) against the same two statements run through the bare SQLite API; a post
// and the refused delete of an author in use on DATABASE, against their bare-API counterparts.
// Usage: bench_maintenance [DATABASE] [RUNS]   (or the environment variable VEK_BENCH_DB)
// Prints median times and their ratios.
#include "BenchDialogs.h"
#include "BenchSqlite.h"
#include "BenchUtil.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_vek_idx.h"
#include "widgets/DBNavigator.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        sqlite3_free(error);
    }
}

// An index of 2,000 entries, 50 subjects and 100 issues with that many authors, in the schema of the file
// at schemaOf. The entries' authors are spread over the whole range of codes.
void buildIndex(const QString& path, const QString& schemaOf, int authorCount)
{
    constexpr int entries = 2000;
    sqlite3* source = nullptr;
    sqlite3_open_v2(QFile::encodeName(schemaOf).constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* schema = nullptr;
    // Tables first, then what builds on them.
    sqlite3_prepare_v2(source,
                       "select sql from sqlite_master where sql is not null and name not like 'sqlite_%' "
                       "order by type <> 'table'",
                       -1, &schema, nullptr);
    while (sqlite3_step(schema) == SQLITE_ROW)
        exec(db, reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
    sqlite3_finalize(schema);
    sqlite3_close(source);

    exec(db, "begin");
    const auto insertAll = [db](const char* sql, int count, auto bind) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        for (int i = 1; i <= count; ++i) {
            bind(st, i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    };
    insertAll("insert into authors values (?, 'Author ' || ?, NULL)", authorCount,
              [](sqlite3_stmt* st, int i) {
                  sqlite3_bind_int(st, 1, i);
                  sqlite3_bind_int(st, 2, i);
              });
    insertAll("insert into subjects values (?, 'Subject ' || ?, NULL)", 50, [](sqlite3_stmt* st, int i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, i);
    });
    insertAll("insert into cross_issue_date values (?, 1950 + ?, ?, '1950-01-01', NULL)", 100,
              [](sqlite3_stmt* st, int i) {
                  sqlite3_bind_int(st, 1, (i - 1) / 10 + 1);
                  sqlite3_bind_int(st, 2, (i - 1) / 10);
                  sqlite3_bind_int(st, 3, (i - 1) % 10 + 1);
              });
    insertAll("insert into vek_idx values (?, ?, ?, ?, 1, 1, ?, ?, 'An article', NULL, NULL)", entries,
              [authorCount](sqlite3_stmt* st, int i) {
                  sqlite3_bind_int(st, 1, i);
                  sqlite3_bind_int(st, 2, i);
                  sqlite3_bind_int(st, 3, (i - 1) % 10 + 1);
                  sqlite3_bind_int(st, 4, (i - 1) % 10 + 1);
                  sqlite3_bind_int(st, 5, (i - 1) % 50 + 1);
                  sqlite3_bind_int64(st, 6, 1 + qint64(i - 1) * (authorCount - 1) / (entries - 1));
              });
    exec(db, "commit");
    sqlite3_close(db);
}

// The windows as start-up builds them, over the "VeK_idx.db" of the working folder: the main frame, the
// Authors window (whose record set lists the authors of the index entry window), the index entry window.
class Windows {
public:
    Windows()
    {
        VeK_menu = new TVeK_menu;
        VeK_menu->resize(1400, 800);
        authors = new Tauthors;
        VeK_menu->addChildForm(authors);
        authors->FormCreate();
        vek_idx = new Tvek_idx;
        VeK_menu->addChildForm(vek_idx);
        vek_idx->FormCreate();
        vek_idx->showForm();
    }
    ~Windows()
    {
        delete VeK_menu;
        VeK_menu = nullptr;
        authors = nullptr;
        vek_idx = nullptr;
    }
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    RecordSet* entries() const { return vek_idx->recordSet(); }
};

// Seconds per move from entry to entry, over every entry, with 1,600 and with 100,000 authors: the medians
// of the runs, which take turns between the two indexes so that both meet the same load.
std::pair<double, double> secondsPerMove(const QString& schemaOf, int runs)
{
    const int authorCounts[] = {1600, 100000};
    QTemporaryDir dirs[2];
    for (int i = 0; i < 2; ++i)
        buildIndex(dirs[i].filePath(QStringLiteral("VeK_idx.db")), schemaOf, authorCounts[i]);
    std::vector<double> times[2];
    for (int r = 0; r < runs; ++r) {
        for (int i = 0; i < 2; ++i) {
            QDir::setCurrent(dirs[i].path());
            Windows win;
            RecordSet* entries = win.entries();
            entries->first();
            times[i].push_back(seconds([&] {
                                   while (!entries->eof())
                                       entries->next();
                               }) /
                               entries->recordCount());
        }
    }
    QDir::setCurrent(QDir::tempPath());
    return {median(times[0]), median(times[1])};
}

// The baseline: both statements prepared, bound and stepped on an open connection, every column read as text.
void bareRun(sqlite3* db, const RecordSet* count, const RecordSet* entries)
{
    for (const RecordSet* rs : {count, entries})
        bareStatement(db, rs->sql(), rs->sqlParams());
}

struct Search {
    const char* name;
    const char* box; // the criteria box filled
    const char* text;
};

void benchSearches(const QString& path, int runs)
{
    QTemporaryDir dir;
    QFile::link(QFileInfo(path).absoluteFilePath(), dir.filePath(QStringLiteral("VeK_idx.db")));
    QDir::setCurrent(dir.path());
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    {
        Windows win;
        const auto* count = vek_idx->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_vek_idx_count"));
        const Search searches[] = {
            {"volume = 100", "E_Volume", "100"},
            {"line = 500000", "E_line", "500000"},
            {"article title contains \"engine\"", "M_article_title", "engine"},
        };
        // The same statements through two record sets of their own, to tell the window's part from theirs.
        RecordSet countSet, entrySet;
        for (RecordSet* rs : {&countSet, &entrySet}) {
            rs->setFileName(path);
            rs->setTableName(QStringLiteral("vek_idx"));
        }
        std::printf("\n%-36s %9s %9s %9s %7s %7s\n", "search in the index entry window", "bare s", "sets s",
                    "window s", "sets/b", "win/b");
        for (const Search& s : searches) {
            std::vector<double> bare, sets, window;
            int found = 0;
            for (int r = 0; r < runs; ++r) {
                vek_idx->findChild<QAbstractButton*>(QStringLiteral("Btn_EntQry"))->click();
                if (auto* edit = vek_idx->findChild<QLineEdit*>(QLatin1String(s.box)))
                    edit->setText(QLatin1String(s.text));
                else
                    vek_idx->findChild<QPlainTextEdit*>(QLatin1String(s.box))
                        ->setPlainText(QLatin1String(s.text));
                window.push_back(seconds(
                    [&] { vek_idx->findChild<QAbstractButton*>(QStringLiteral("BtnExecQry"))->click(); }));
                found = win.entries()->recordCount();
                bare.push_back(seconds([&] { bareRun(db, count, win.entries()); }));
                sets.push_back(seconds([&] {
                    for (RecordSet* rs : {&countSet, &entrySet}) {
                        const RecordSet* model = rs == &countSet ? count : win.entries();
                        rs->close();
                        rs->setSql(model->sql(), model->sqlParams());
                        rs->open();
                    }
                }));
            }
            const double b = median(bare), st = median(sets), w = median(window);
            std::printf("%-36s %9.4f %9.4f %9.4f %7.2f %7.2f   (%d found; limit 1.3)\n", s.name, b, st, w,
                        st / b, w / b, found);
        }
    }
    sqlite3_close(db);
    QDir::setCurrent(QDir::tempPath());
}

// A post in the index entry window (the page of the first entry typed and posted: only that column written,
// and only while the file holds what was read) against the plain UPDATE of that column in a transaction
// through the bare API, on another entry; then the refusal of the delete of an author that entries use, in
// the Authors window, against the bare count of those entries. Both on the million-entry index, which the
// posts leave as they found it and the refusal does not change at all.
void benchWrites(const QString& path, int runs)
{
    QTemporaryDir dir;
    QFile::link(QFileInfo(path).absoluteFilePath(), dir.filePath(QStringLiteral("VeK_idx.db")));
    QDir::setCurrent(dir.path());
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    const auto scalar = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        sqlite3_step(st);
        const qint64 v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    const qint64 lastEntry = scalar("select max(pk_vek_idx) from vek_idx");
    const qint64 usedAuthor = scalar("select cod_author from vek_idx where cod_author > 0 limit 1");
    const qint64 schemaBefore = scalar("select count(*) from sqlite_master");
    const qint64 pagesBefore = scalar("pragma page_count");
    {
        Windows win;
        authors->openRecordSets();
        RecordSet* entries = win.entries();
        auto* page = vek_idx->findChild<QLineEdit*>(QStringLiteral("DBE_page"));
        auto* post =
            vek_idx->findChild<DBNavigator*>(QStringLiteral("DBN_vek_idx"))->button(DBNavigator::nbPost);
        entries->first();
        const int firstPage = entries->asString(QStringLiteral("page")).toInt();
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "update vek_idx set page = ? where pk_vek_idx = ?", -1, &update, nullptr);
        const auto bare = [&](int value) {
            sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
            sqlite3_reset(update);
            sqlite3_bind_int(update, 1, value);
            sqlite3_bind_int64(update, 2, lastEntry);
            sqlite3_step(update);
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        };
        constexpr int kPosts = 20;
        std::vector<double> ours, baseline;
        for (int p = 0; p < runs * kPosts; ++p) {
            const int value = firstPage + 1 + p % 2;
            baseline.push_back(seconds([&] { bare(value); }));
            ours.push_back(seconds([&] {
                entries->edit(); // as the first key typed does
                page->setText(QString::number(value));
                post->click();
            }));
        }
        entries->edit();
        page->setText(QString::number(firstPage));
        post->click();
        if (scalar("select page from vek_idx where pk_vek_idx = (select min(pk_vek_idx) from vek_idx)") !=
            firstPage)
            std::fprintf(stderr, "the posts did not reach the file\n");
        sqlite3_finalize(update);
        const double b = median(baseline), o = median(ours);
        std::printf(
            "\npost in the index entry window among %d entries: %.2f ms   the UPDATE through the bare "
            "API: %.2f ms   ratio: %.2f (limit 1.2)\n",
            entries->recordCount(), o * 1e3, b * 1e3, o / b);

        // The author's row in the Authors window, and the delete refused there.
        RecordSet* list = authors->recordSet();
        const int row =
            list->locate(list->fieldIndex(QStringLiteral("pk_authors")), QString::number(usedAuthor));
        list->moveTo(row);
        auto* remove =
            authors->findChild<DBNavigator*>(QStringLiteral("DBN_authors"))->button(DBNavigator::nbDelete);
        const QByteArray count = QByteArrayLiteral("select count(*) from vek_idx where cod_author = ") +
                                 QByteArray::number(usedAuthor);
        std::vector<double> refusals, counts;
        for (int r = 0; r < runs; ++r) {
            refusals.push_back(seconds([&] { remove->click(); }));
            counts.push_back(seconds([&] { scalar(count.constData()); }));
        }
        const double rf = median(refusals), c = median(counts);
        std::printf(
            "refused delete of an author in use (%lld entries): %.1f ms (limit 100 ms)   the bare count "
            "of its entries: %.1f ms   ratio: %.2f   rows still there: %s\n",
            scalar(count.constData()), rf * 1e3, c * 1e3, rf / c, list->recordCount() > row ? "yes" : "no");
    }
    std::printf("added to the file: %lld schema objects, %lld pages\n",
                scalar("select count(*) from sqlite_master") - schemaBefore,
                scalar("pragma page_count") - pagesBefore);
    sqlite3_close(db);
    QDir::setCurrent(QDir::tempPath());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    BenchDialogs printed;
    setDialogs(&printed);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VEK_BENCH_DB");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (path.isEmpty() || !QFile::exists(path)) {
        std::printf("skipped: no index database (give its path as the first argument or in VEK_BENCH_DB)\n");
        return 0;
    }

    const auto [few, many] = secondsPerMove(path, runs);
    std::printf(
        "moving between index entries, both look-ups showing names:\n"
        "  1,600 authors: %.1f us per move   100,000 authors: %.1f us per move   ratio: %.2f (limit 1.2)\n",
        few * 1e6, many * 1e6, many / few);

    benchSearches(path, runs);
    benchWrites(path, runs);
    setDialogs(nullptr);
    return 0;
}
