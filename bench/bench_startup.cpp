// Start-up of the program as a user waits for it: from starting the process until the main window is shown
// and its event loop is free for the user's input, with the program's own start-up (the main window shown
// first, the other windows created one in each turn of the event loop after it, the search index live),
// against a bare-API baseline doing the same work: a bare Qt main window with the program's menu, shown
// full screen, followed by the statements that the program's windows compile as they are created, on the
// bare SQLite API and in the same turns (each connection opened and checked as the record sets open
// theirs, each statement compiled; start-up reads no row). Neither runs a statement before its window is
// shown, as the program runs none. Both run as child processes of this bench, interleaved; the medians,
// their ratio, and the longest time the GUI thread was kept from its events in the first second after the
// window is free (a 1 ms timer noting its gaps, while the rest of start-up runs) are printed. The program
// starts on its other windows once its main window is painted; so does the baseline on its statements.
// Bounds: interactive within 0.5 s at any size, within 1.2 times the baseline, no gap over 50 ms; a run
// that showed a message fails the bench.
//
//   bench_startup <database file> [runs]
#include "BenchDialogs.h"
#include "BenchUtil.h"
#include "GapProbe.h"
#include "app/Startup.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace {

const char* const readyMark = "ready";
const char* const gapMark = "gap ";
constexpr int probeMs = 1000;

// Once the event loop is free, announces it, then notes the longest gap of the GUI thread for a second
// and quits. A run that showed a message quits without the announcement, so that it fails the bench.
void announceWhenFree(const BenchDialogs* dialogs = nullptr)
{
    auto* probe = new GapProbe(qApp);
    QTimer::singleShot(0, [dialogs, probe] {
        if (dialogs && dialogs->reported > 0) {
            QCoreApplication::quit();
            return;
        }
        std::printf("%s\n", readyMark);
        std::fflush(stdout);
        probe->start();
        QTimer::singleShot(probeMs, [probe] {
            probe->stop();
            std::printf("%s%.3f\n", gapMark, probe->longestMs());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
}

int runProgram(int argc, char** argv, const QString& workingDir)
{
    BenchDialogs unattended;
    setDialogs(&unattended);
    QApplication app(argc, argv);
    QDir::setCurrent(workingDir);
    startApplication();
    announceWhenFree(&unattended);
    const int result = QApplication::exec();
    destroyApplicationWindows();
    setDialogs(nullptr);
    return result;
}

// The statements that the windows compile as start-up creates them, each on a connection of its own as the
// windows' record sets check theirs, one group for each turn of the event loop in which the program
// creates a window; an empty string is a connection that compiles nothing (the search index's reader).
const std::vector<std::vector<const char*>> startupSteps = {
    {"select * from \"authors\""},
    {"select * from \"subjects\""},
    {"select * from \"cross_issue_date\""},
    {"select * from \"vek_idx\"", "Select count(*) as linhas from vek_idx", "select * from \"authors\"",
     "select * from \"subjects\"",
     "select   volume, issue, year, date from     cross_issue_date order by volume desc, issue desc "},
    {},
    {},
    {"select * from v_vek_idx order by line", "select count(*) as linhas from vek_idx"},
    {"", ""},
    {},
};

void bareStatements(const QString& path, const std::vector<const char*>& statements)
{
    for (const char* sql : statements) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        if (*sql) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
                std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
    }
}

// One group of statements in each turn of the event loop, as the program creates its windows.
void scheduleBareStep(const QString& path, size_t step)
{
    if (step >= startupSteps.size())
        return;
    QTimer::singleShot(0, qApp, [path, step] {
        bareStatements(path, startupSteps[step]);
        scheduleBareStep(path, step + 1);
    });
}

// Starts the statements once the window has been painted, as the program starts creating its windows.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, QString path) : QObject(window), m_path(std::move(path))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !std::exchange(m_started, true))
            scheduleBareStep(m_path, 0);
        return false;
    }

private:
    QString m_path;
    bool m_started = false;
};

int runBaseline(int argc, char** argv, const QString& workingDir)
{
    QApplication app(argc, argv);
    // The program's menu: the File menu and its commands, then the commands on the menu bar itself.
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&1.File"));
    for (const char* caption : {"E&xit", "&Import from an Excel file", "&Chose a font for the application",
                                "&Undo the last change", "Change &history..."})
        file->addAction(QString::fromLatin1(caption));
    for (const char* caption :
         {"&2.Query the VeK index", "&3.Maintain VeK index", "&4.Maintain Authors", "&5.Maintain Subjects",
          "&6.Maintain cross issue/date", "&7.Help", "&8.About", "&9.Find articles"})
        window.menuBar()->addAction(QString::fromLatin1(caption));
    window.setCentralWidget(new QLabel(QStringLiteral("Please be patient...")));
    window.showFullScreen();
    new AfterFirstPaint(&window, QDir(workingDir).filePath(QStringLiteral("VeK_idx.db")));
    announceWhenFree();
    return QApplication::exec();
}

struct Run {
    double readyMs = 0;
    double gapMs = 0;
};

// Starts the child and times it until it reports its window free; then reads its longest gap.
Run timeChild(const QStringList& arguments)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray output;
    Run run;
    while (!output.contains(readyMark) && child.waitForReadyRead(120000))
        output += child.readAllStandardOutput();
    run.readyMs = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(120000);
    output += child.readAllStandardOutput();
    const qsizetype gap = output.indexOf(gapMark);
    if (!output.contains(readyMark) || gap < 0) {
        std::fprintf(stderr, "the child process did not show its main window without a message\n");
        std::exit(EXIT_FAILURE);
    }
    run.gapMs = output.mid(gap + qsizetype(std::strlen(gapMark))).trimmed().toDouble();
    return run;
}

bool bound(const char* what, bool within)
{
    std::printf("  %-44s %s\n", what, within ? "within" : "EXCEEDED");
    return within;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && QByteArray(argv[1]) == "--baseline")
        return runBaseline(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <database file> [runs]\n", argv[0]);
        return EXIT_FAILURE;
    }

    QCoreApplication app(argc, argv);
    const QString database = QString::fromLocal8Bit(argv[1]);
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9;
    QTemporaryDir workingDir;
    if (!QFile::copy(database, workingDir.filePath(QStringLiteral("VeK_idx.db")))) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return EXIT_FAILURE;
    }

    std::vector<double> program, baseline, programGap, baselineGap;
    for (int i = 0; i < runs; ++i) {
        const Run b = timeChild({QStringLiteral("--baseline"), workingDir.path()});
        const Run p = timeChild({QStringLiteral("--program"), workingDir.path()});
        baseline.push_back(b.readyMs);
        baselineGap.push_back(b.gapMs);
        program.push_back(p.readyMs);
        programGap.push_back(p.gapMs);
    }
    const double p = median(program);
    const double b = median(baseline);
    const double gap = *std::max_element(programGap.begin(), programGap.end());
    std::printf("start-up until the main window is free for input, median of %d interleaved runs\n", runs);
    std::printf("  program:  %9.1f ms\n", p);
    std::printf("  baseline: %9.1f ms (bare main window, then the same statements on the bare API)\n", b);
    std::printf("  ratio:    %9.2f\n", p / b);
    std::printf("  longest GUI-thread gap in the first second: program %.1f ms (median %.1f), "
                "baseline %.1f ms\n",
                gap, median(programGap), median(baselineGap));
    bool ok = bound("interactive within 500 ms", p < 500);
    ok = bound("at most 1.2 times the baseline", p <= 1.2 * b) && ok;
    ok = bound("no gap over 50 ms", gap < 50) && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
