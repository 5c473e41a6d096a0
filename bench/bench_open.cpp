// Opening the query window on a million articles as a user does it: the program started as usual (every
// window created, the search index live), then the menu item "&2.Query the VeK index" chosen. Measured:
// the time until the window shows its first row and the count and the GUI thread is free again, and the
// time until the whole result is read; against the same statements on the bare API in the same run (the
// count over vek_idx and the result statement stepped to its end, every column read as text), and the
// longest time the GUI thread was kept from its events from the click until the whole result was read (a
// 1 ms timer noting its gaps). Rounds are interleaved; each starts the windows afresh.
// Then the grid layout shown (Browse) and the grid sorted by title with a click on its column title, from
// the event loop: the time until the new order is shown, and the longest GUI-thread gap meanwhile; against
// std::stable_sort of the same titles' bytes (plain byte order) on the bare API's rows.
// Bounds: first row and count within 1 s; no gap over 50 ms (opening and sorting); the sort within 1 s.
//
//   bench_open <database file> [runs]
#include "BenchDialogs.h"
#include "BenchSqlite.h"
#include "BenchUtil.h"
#include "GapProbe.h"
#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Opening {
    double firstRowsS = 0; // click until the first row and the count are shown and the event loop is free
    double wholeS = 0;     // click until every row is read
    double gapMs = 0;
    double gapEndedMs = 0; // when the longest gap ended, after the click
    double sortS = 0;      // the click on the title "article_title" until the grid is sorted
    double sortGapMs = 0;  // the longest gap meanwhile
    int rows = 0;
    QString count;
};

// One opening through the menu, from the event loop as a click; the windows are created afresh first.
Opening openOnce(GapProbe& probe)
{
    createApplicationWindows();
    auto* results = v_vek_idx_query_g->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_v_vek_idx"));
    auto* count = v_vek_idx_query_g->findChild<QLineEdit*>(QStringLiteral("DBE_records_found"));
    auto* line = v_vek_idx_query_g->findChild<QLineEdit*>(QStringLiteral("DBE_line"));
    Opening o;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(1);
    const QMetaObject::Connection opening = QObject::connect(&poll, &QTimer::timeout, [&] {
        if (o.firstRowsS == 0 && !count->text().isEmpty() && !line->text().isEmpty())
            o.firstRowsS = double(clock.nsecsElapsed()) / 1e9;
        if (o.firstRowsS > 0 && results->isActive() && !results->isReading()) {
            o.wholeS = double(clock.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        probe.start();
        clock.start();
        poll.start();
        VeK_menu->findChild<QAction*>(QStringLiteral("query_VeK_Index"))->trigger();
    });
    loop.exec();
    probe.stop();
    o.gapMs = probe.longestMs();
    o.gapEndedMs = probe.longestEndedMs();
    o.rows = results->recordCount();
    o.count = count->text();
    auto* grid = v_vek_idx_query_g->findChild<DBGrid*>(QStringLiteral("DBG_manyrows"));
    QObject::disconnect(opening);
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
    QCoreApplication::processEvents();
    QEventLoop sorting;
    QObject::connect(&poll, &QTimer::timeout, &sorting, [&] {
        if (clock.isValid() && !results->isSorting()) {
            o.sortS = double(clock.nsecsElapsed()) / 1e9;
            sorting.quit();
        }
    });
    clock.invalidate();
    QTimer::singleShot(0, [&] {
        probe.start();
        clock.start();
        emit grid->horizontalHeader()->sectionClicked(6);
    });
    sorting.exec();
    probe.stop();
    o.sortGapMs = probe.longestMs();
    if (grid->sortColumn() != 6 ||
        results->valueAt(0, results->fieldIndex(QStringLiteral("article_title"))) >
            results->valueAt(1, results->fieldIndex(QStringLiteral("article_title"))))
        std::fprintf(stderr, "the grid was not sorted by title\n");
    destroyApplicationWindows();
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <database file> [runs]\n", argv[0]);
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    BenchDialogs unattended;
    unattended.exitOnMessage = true;
    setDialogs(&unattended);
    QApplication app(argc, argv);
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    QTemporaryDir dir;
    QFile::link(path, dir.filePath(QStringLiteral("VeK_idx.db")));
    QDir::setCurrent(dir.path());

    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const auto bare = [db] {
        bareStatement(db, QStringLiteral("select count(*) as linhas from vek_idx"), {});
        return bareStatement(db, QStringLiteral("select * from v_vek_idx order by line"), {});
    };
    bare(); // a warm page cache for both
    // The bare sort: every title read through the bare API, then a stable sort of their bytes.
    std::vector<std::string> titles;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "select article_title from v_vek_idx order by line", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            titles.emplace_back(t ? t : "");
        }
        sqlite3_finalize(st);
    }
    const auto bareSort = [&titles] {
        std::vector<int> order(titles.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return titles[size_t(a)] < titles[size_t(b)]; });
    };
    std::vector<double> sorts, bareSorts;
    double sortGap = 0;
    GapProbe probe;
    std::vector<double> first, whole, baseline;
    double gap = 0, gapEnded = 0;
    Opening last;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(seconds(bare));
        bareSorts.push_back(seconds(bareSort));
        last = openOnce(probe);
        sorts.push_back(last.sortS);
        sortGap = std::max(sortGap, last.sortGapMs);
        first.push_back(last.firstRowsS);
        whole.push_back(last.wholeS);
        if (last.gapMs > gap) {
            gap = last.gapMs;
            gapEnded = last.gapEndedMs;
        }
    }
    sqlite3_close(db);
    const double f = median(first), w = median(whole), b = median(baseline);
    std::printf("the query window opened on %d rows (count shown: %s), median of %d interleaved rounds\n",
                last.rows, qPrintable(last.count), runs);
    std::printf("  first row and count shown, window free: %8.3f s   bound 1 s: %s\n", f,
                f < 1 ? "within" : "EXCEEDED");
    std::printf("  every row read:                         %8.3f s\n", w);
    std::printf(
        "  baseline, the same statements bare:     %8.3f s (count over vek_idx, the view read whole)\n", b);
    std::printf("  ratio, every row read / baseline:       %8.2f\n", w / b);
    std::printf("  longest GUI-thread gap, click to every row read: %.1f ms (ending %.0f ms after the click)"
                "   bound 50 ms: %s\n",
                gap, gapEnded, gap < 50 ? "within" : "EXCEEDED");
    const double sorted = median(sorts), bareSorted = median(bareSorts);
    std::printf("  sort by title, click to sorted:         %8.3f s   bound 1 s: %s\n", sorted,
                sorted < 1 ? "within" : "EXCEEDED");
    std::printf("  baseline, stable_sort of the titles:    %8.3f s (plain bytes)   ratio %.2f\n", bareSorted,
                sorted / bareSorted);
    std::printf("  longest GUI-thread gap, click to sorted: %.1f ms   bound 50 ms: %s\n", sortGap,
                sortGap < 50 ? "within" : "EXCEEDED");
    setDialogs(nullptr);
    return f < 1 && gap < 50 && sorted < 1 && sortGap < 50 ? EXIT_SUCCESS : EXIT_FAILURE;
}
