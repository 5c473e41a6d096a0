// Start-up time of the program as a whole process: from process start until the main window is shown,
// with every window created and every record set open. The bench runs itself as a child process, once
// running the program's start-up in a working folder holding the database and once, as the baseline,
// showing a bare main window at the same point; it prints the medians of several runs and their ratio, and
// fails when the program's median is over 0.3 s or a run showed a message (an index that did not load).
//
//   bench_startup <database file> [runs]
#include "BenchDialogs.h"
#include "BenchUtil.h"
#include "app/Startup.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

const char* const shownMark = "shown";

// Announces on standard output that the main window is shown, once the pending events are done; a run
// that showed a message quits without the announcement, so that it is not timed.
void announceWhenShown(const BenchDialogs* dialogs = nullptr)
{
    QTimer::singleShot(0, [dialogs] {
        if (!dialogs || dialogs->reported == 0) {
            std::printf("%s\n", shownMark);
            std::fflush(stdout);
        }
        QCoreApplication::quit();
    });
}

int runProgram(int argc, char** argv, const QString& workingDir)
{
    BenchDialogs unattended;
    setDialogs(&unattended);
    QApplication app(argc, argv);
    QDir::setCurrent(workingDir);
    createApplicationWindows();
    announceWhenShown(&unattended);
    const int result = QApplication::exec();
    destroyApplicationWindows();
    setDialogs(nullptr);
    return result;
}

int runBaseline(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.showFullScreen();
    announceWhenShown();
    return QApplication::exec();
}

// Milliseconds from starting the child until it reports the main window shown.
double timeChild(const QStringList& arguments)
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
    while (!output.contains(shownMark) && child.waitForReadyRead(120000))
        output += child.readAllStandardOutput();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(120000);
    if (!output.contains(shownMark)) {
        std::fprintf(stderr, "the child process did not show its main window without a message\n");
        std::exit(EXIT_FAILURE);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]) == "--program")
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 2 && QByteArray(argv[1]) == "--baseline")
        return runBaseline(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <database file> [runs]\n", argv[0]);
        return EXIT_FAILURE;
    }

    QCoreApplication app(argc, argv);
    const QString database = QString::fromLocal8Bit(argv[1]);
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir workingDir;
    if (!QFile::copy(database, workingDir.filePath(QStringLiteral("VeK_idx.db")))) {
        std::fprintf(stderr, "cannot copy %s\n", argv[1]);
        return EXIT_FAILURE;
    }

    std::vector<double> program, baseline;
    for (int i = 0; i < runs; ++i) {
        baseline.push_back(timeChild({QStringLiteral("--baseline")}));
        program.push_back(timeChild({QStringLiteral("--program"), workingDir.path()}));
    }
    const double p = median(program);
    const double b = median(baseline);
    std::printf("start-up until the main window is shown, median of %d runs\n", runs);
    std::printf("  program:  %9.1f ms\n", p);
    std::printf("  baseline: %9.1f ms (bare main window)\n", b);
    std::printf("  ratio:    %9.2f\n", p / b);
    // The start-up memo warns of around 3 seconds; the program is to take a tenth of that at most.
    const double limitMs = 300;
    std::printf("  limit:    %9.1f ms: %s\n", limitMs, p <= limitMs ? "within" : "EXCEEDED");
    return p <= limitMs ? EXIT_SUCCESS : EXIT_FAILURE;
}
