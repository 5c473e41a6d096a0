// Exporting every row of the query window as a user does it: the program started as usual (every window
// created, the search index live), the query window shown on the whole index, and its popup item
// "Export results..." chosen, with its progress dialog, into a CSV file. The baseline is a bare loop writing
// the same bytes (the finished file, held in memory) the same way: 1 MiB writes into a temporary file
// beside the target, fsync, rename. Rounds are interleaved; the medians, their ratio and the longest time
// the GUI thread was kept from its events during an export (a 1 ms timer noting its gaps) are printed.
// Bounds: at most 1.5 times the bare loop; no gap over 50 ms.
//
//   bench_export <database file> [runs]
#include "BenchDialogs.h"
#include "BenchUtil.h"
#include "GapProbe.h"
#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "widgets/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The bare loop: the bytes written in pieces of 1 MiB into a temporary file, synced, renamed over path.
void bareWrite(const QByteArray& bytes, const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    constexpr qsizetype piece = qsizetype(1) << 20;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype n = std::min(piece, bytes.size() - at);
        if (::write(fd, bytes.constData() + at, size_t(n)) != n) {
            std::fprintf(stderr, "the bare write failed\n");
            std::exit(EXIT_FAILURE);
        }
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.constData(), target.constData());
}

// Runs f from the event loop, as a click would, and returns its seconds; probe notes the gaps meanwhile.
template <typename F> double fromEventLoop(GapProbe& probe, F&& f)
{
    double s = 0;
    QEventLoop loop;
    probe.start();
    QTimer::singleShot(0, [&] {
        s = seconds(f);
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
    probe.stop();
    return s;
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
    setDialogs(&unattended);
    QApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    QTemporaryDir dir;
    QFile::link(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(),
                dir.filePath(QStringLiteral("VeK_idx.db")));
    QDir::setCurrent(dir.path());
    const QString ours = dir.filePath(QStringLiteral("ours.csv"));
    const QString bare = dir.filePath(QStringLiteral("bare.csv"));
    unattended.saveFile = ours;

    createApplicationWindows();
    VeK_menu->findChild<QAction*>(QStringLiteral("query_VeK_Index"))->trigger();
    auto* results = v_vek_idx_query_g->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_v_vek_idx"));
    while (results->isReading()) // the rows come in the background; the export takes them all
        QCoreApplication::processEvents();
    auto* exportItem = v_vek_idx_query_g->findChild<QAction*>(QStringLiteral("MI_Export_results"));
    GapProbe probe;
    const auto exportOnce = [&] { exportItem->trigger(); };

    fromEventLoop(probe, exportOnce); // the file's bytes for the baseline, and a warm page cache
    QFile written(ours);
    written.open(QIODevice::ReadOnly);
    const QByteArray bytes = written.readAll();
    written.close();
    if (unattended.reported != 1 || bytes.size() < 1000) {
        std::fprintf(stderr, "the export did not write the file\n");
        return EXIT_FAILURE;
    }

    std::vector<double> program, baseline;
    double gap = 0, gapEnded = 0;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(seconds([&] { bareWrite(bytes, bare); }));
        program.push_back(fromEventLoop(probe, exportOnce));
        if (probe.longestMs() > gap) {
            gap = probe.longestMs();
            gapEnded = probe.longestEndedMs();
        }
    }
    written.open(QIODevice::ReadOnly);
    const bool same = written.readAll() == bytes;
    const double p = median(program), b = median(baseline);
    std::printf("export of %d rows (%.1f MB), median of %d interleaved rounds\n", results->recordCount(),
                double(bytes.size()) / 1e6, runs);
    std::printf("  program:  %9.3f s (the popup item Export results..., progress dialog shown)\n", p);
    std::printf("  baseline: %9.3f s (a bare loop writing the same bytes: 1 MiB writes, fsync, rename)\n", b);
    std::printf("  ratio:    %9.2f   bound 1.5: %s\n", p / b, p <= 1.5 * b ? "within" : "EXCEEDED");
    std::printf(
        "  longest GUI-thread gap during an export: %.1f ms (ending %.0f ms into it)   bound 50 ms: %s\n",
        gap, gapEnded, gap < 50 ? "within" : "EXCEEDED");
    destroyApplicationWindows();
    setDialogs(nullptr);
    if (!same)
        std::fprintf(stderr, "the exported files differ between rounds\n");
    return same && p <= 1.5 * b && gap < 50 ? EXIT_SUCCESS : EXIT_FAILURE;
}
