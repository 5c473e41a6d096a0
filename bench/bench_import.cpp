// The import against baselines measured in the same run:
// - converting a workbook (60,000 rows) through the converter program, against a bare FreeXL loop that
//   reads the same cells (in this process, and in a process of its own as the converter runs), and against
//   the same conversion inside this process (the child's overhead);
// - Start Import of 10,000 new rows into a copy of the sample index (work table, log and final stage),
//   against the same statements through SQLite's API in one transaction, and against them with a session
//   of SQLite's session extension recording them as the change history does (see BareImport.h);
// - showing the import window on that workbook (conversion, CSV file read into the grid, the preview),
//   against the conversion alone;
// - Start Import of the workbook's rows from the window, with the longest time the window did not answer;
// - Start Import of 10,000 rows in the program as it runs (every window created as at start-up, the search
//   index built and live), from the click until the event loop is free again, against the import's
//   statements bare in one transaction, with the longest time the window did not answer.
// It prints the medians and their ratios and fails when a bound is missed.
//
//   bench_import <workbook with 60,000 rows> <sample index database> [runs] [workbook with 10,000 rows]
//
// data/make_sample_workbook.py --rows 60000 (and --rows 10000) writes such a workbook; vek_generate the
// sample index. Without the second workbook, the program as it runs is not measured.
#include "BareImport.h"
#include "BenchDialogs.h"
#include "BenchUtil.h"
#include "FreexlSheet.h"
#include "GapProbe.h"
#include "SheetToCsv.h"
#include "app/Startup.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "import/ImportRun.h"
#include "import/SdfRecordSet.h"
#include "import/WorkbookToCsv.h"
#include "import/frm_vek_import_xls.h"
#include "query/frm_quick_find.h"
#include "widgets/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <freexl.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The bare loop: open, first sheet, every cell of columns A to I read with the same types as the converter
// takes them (the length of every text, the value of every number), close.
size_t bareFreexl(const QString& workbook)
{
    const void* handle = nullptr;
    size_t bytes = 0;
    if (freexl_open(QFile::encodeName(workbook).constData(), &handle) == FREEXL_OK && handle) {
        unsigned rows = 0;
        unsigned short columns = 0;
        freexl_select_active_worksheet(handle, 0);
        freexl_worksheet_dimensions(handle, &rows, &columns);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned short c = 0; c < 9 && c < columns; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                    continue;
                // Every cell the converter takes as text is measured as it does; numbers are read.
                switch (cell.type) {
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    bytes += std::strlen(cell.value.text_value);
                    break;
                case FREEXL_CELL_INT:
                    bytes += cell.value.int_value != 0;
                    break;
                case FREEXL_CELL_DOUBLE:
                    bytes += cell.value.double_value != 0;
                    break;
                default:
                    break;
                }
            }
    }
    if (handle)
        freexl_close(handle);
    return bytes;
}

// The converter's own work inside this process.
void inProcessConversion(const QString& workbook, const QString& csv)
{
    FreexlSheet sheet;
    FILE* out = std::fopen(QFile::encodeName(csv).constData(), "wb");
    if (!out || sheet.open(QFile::encodeName(workbook).constData()) != ConverterOk ||
        convertSheet(sheet, [&](std::string_view b) {
            return std::fwrite(b.data(), 1, b.size(), out) == b.size();
        }) != SheetOutcome::Converted)
        std::exit(EXIT_FAILURE);
    std::fclose(out);
}

QByteArray newRows(int count)
{
    QByteArray rows = "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n";
    for (int i = 0; i < count; ++i)
        rows += QStringLiteral(
                    "%1|29|%2|%3||\"Subject %4\"|\"Author %5\"|\"An invented article, number %1\"|\"\"\r\n")
                    .arg(20001 + i)
                    .arg(713 + i / 100)
                    .arg(1 + i % 100)
                    .arg(i % 300)
                    .arg(i % 2000)
                    .toUtf8();
    return rows;
}

// Runs the event loop for ms milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool copyFresh(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// One figure against its baseline, with the bound it must keep (none when 0).
void line(const char* what, double ours, double baseline, double bound = 0)
{
    std::printf("%-62s %8.1f ms  baseline %8.1f ms  ratio %.2f", what, ours * 1000, baseline * 1000,
                ours / baseline);
    if (bound > 0)
        std::printf(" (bound %.2f)", bound);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    configureSqlite(); // as the program does first; the baselines in this process share it
    // The bare loop in a process of its own: the baseline that pays for a process start as the converter
    // does.
    if (argc == 3 && std::strcmp(argv[1], "--bare-freexl") == 0)
        return bareFreexl(QString::fromLocal8Bit(argv[2])) > 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    QApplication app(argc, argv);
    setWorkbookConverter(QStringLiteral(VEK_CONVERTER));
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_import <workbook with 60,000 rows> <sample index database> [runs]\n");
        return EXIT_FAILURE;
    }
    const QString workbook = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString sampleIndex = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    // Medians of at least nine rounds, each measuring a figure and its baseline one after the other.
    const int runs = std::max(argc > 3 ? std::atoi(argv[3]) : 9, 9);
    // The workbook of 10,000 rows is given after the number of rounds.
    const QString smallWorkbook =
        argc > 4 ? QFileInfo(QString::fromLocal8Bit(argv[4])).absoluteFilePath() : QString();
    QTemporaryDir dir;
    const QString csv = dir.filePath(kImportCsvName);
    const QString db = dir.filePath(QStringLiteral("VeK_idx.db"));
    bool ok = true;

    std::vector<double> bare, bareProcess, inProcess, child, imports, bareImports, shows;
    for (int run = 0; run < runs; ++run) {
        // The result is checked, so that the compiler cannot drop the measuring of the texts.
        bare.push_back(seconds([&] {
            if (bareFreexl(workbook) == 0)
                std::exit(EXIT_FAILURE);
        }));
        bareProcess.push_back(seconds([&] {
            QProcess process;
            process.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--bare-freexl"), workbook});
            process.waitForFinished(-1);
        }));
        inProcess.push_back(seconds([&] { inProcessConversion(workbook, csv); }));
        child.push_back(seconds([&] { convertWorkbookToCsv(workbook, csv); }));
    }
    const double conversion = median(child);
    line("conversion of the workbook, converter program / bare FreeXL", conversion, median(bare));
    line("conversion, converter program / bare FreeXL loop as a process", conversion, median(bareProcess),
         1.3);
    line("conversion in this process / bare FreeXL loop", median(inProcess), median(bare));
    line("the child's overhead: converter program / same in process", conversion, median(inProcess));
    // The bound holds process against process; the line against the loop in this process shows the rest.
    ok = ok && conversion / median(bareProcess) <= 1.3;

    const QString rowsFile = dir.filePath(QStringLiteral("rows.csv"));
    QFile rows(rowsFile);
    if (!rows.open(QIODevice::WriteOnly) || rows.write(newRows(10000)) < 0)
        return EXIT_FAILURE;
    rows.close();
    const std::vector<WorkRow> content = bareWorkRows(rowsFile);
    std::vector<double> sessionImports;
    for (int run = 0; run < runs; ++run) {
        if (!copyFresh(sampleIndex, db))
            return EXIT_FAILURE;
        bareImports.push_back(seconds([&] { bareImport(db, content); }));
        if (!copyFresh(sampleIndex, db))
            return EXIT_FAILURE;
        sessionImports.push_back(seconds([&] { bareImport(db, content, true); }));
        if (!copyFresh(sampleIndex, db))
            return EXIT_FAILURE;
        RecordSet csvIndex;
        csvIndex.setFileName(db);
        csvIndex.setTableName(QStringLiteral("csv_index"));
        csvIndex.open();
        SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
        sdf.setFileName(rowsFile);
        sdf.open();
        ImportSettings settings;
        settings.logPath = dir.filePath(kImportLogName);
        imports.push_back(seconds([&] {
            runImport(*sdf.rows(), csvIndex, QStringLiteral("28"), QStringLiteral("709"), settings);
        }));
    }
    const double import = median(imports);
    line("Start Import of 10,000 rows / same statements, bare API", import, median(bareImports), 1.5);
    // The change history records the import through SQLite's session extension; its own cost, on the bare
    // API, is the floor of the import with the history.
    line("  the same / bare statements with a session recording them", import, median(sessionImports));
    line("  the floor: bare statements with a session / without", median(sessionImports),
         median(bareImports));
    ok = ok && import / median(bareImports) <= 1.5 && import < 1.0;

    // The window in a working folder holding a copy of the sample index.
    if (!copyFresh(sampleIndex, db))
        return EXIT_FAILURE;
    QDir::setCurrent(dir.path());
    BenchDialogs dialogs;
    dialogs.workbook = workbook;
    dialogs.exitOnMessage = true;
    setDialogs(&dialogs);
    Tvek_import_xls window;
    window.FormCreate();
    for (int run = 0; run < runs; ++run) {
        window.hideForm();
        shows.push_back(seconds([&] {
            window.showForm();
            QApplication::processEvents();
            while (window.readingIndexNames())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }));
    }
    const double show = median(shows);
    line("showing the window on the workbook with its preview / the conversion alone", show, conversion, 1.5);
    ok = ok && show / conversion <= 1.5;

    // Start Import of the workbook's 60,000 new rows from the window: the window must never stop answering
    // for more than 50 ms (the longest gap between two ticks of a 1 ms timer).
    GapProbe probe;
    auto* start = window.findChild<QPushButton*>(QStringLiteral("Btn_Import"));
    probe.start();
    const double run = seconds([&] { start->click(); });
    probe.stop();
    std::printf("%-62s %8.1f ms  longest gap %6.1f ms (bound 50.0)\n",
                "Start Import of the 60,000 rows from the window", run * 1000, probe.longestMs());
    ok = ok && probe.longestMs() <= 50;

    // The program as it runs: its windows in the working folder, the search index built, the import window
    // opened from the menu on the 10,000-row workbook. Each round on a fresh copy of the sample index,
    // against the bare import of as many rows.
    window.hideForm();
    if (smallWorkbook.isEmpty()) {
        setDialogs(nullptr);
        std::printf("the program as it runs: skipped (no workbook of 10,000 rows given)\n");
        return ok ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    dialogs.workbook = smallWorkbook;
    std::vector<double> live, liveBare, liveGaps;
    for (int round = 0; round < runs; ++round) {
        if (!copyFresh(sampleIndex, db))
            return EXIT_FAILURE;
        liveBare.push_back(seconds([&] { bareImport(db, content); }));
        if (!copyFresh(sampleIndex, db))
            return EXIT_FAILURE;
        createApplicationWindows();
        // The search index is built once the program has started; the import follows that build.
        settle(50);
        quick_find->searchIndex()->waitForBuild();
        VeK_menu->findChild<QAction*>(QStringLiteral("Import"))->trigger();
        // The window shown and painted, as the user sees it before the click.
        settle(200);
        auto* importButton = vek_import_xls->findChild<QPushButton*>(QStringLiteral("Btn_Import"));
        GapProbe liveProbe;
        liveProbe.start();
        live.push_back(seconds([&] {
            importButton->click();
            QApplication::processEvents();
        }));
        liveProbe.stop();
        liveGaps.push_back(liveProbe.longestMs());
        destroyApplicationWindows();
    }
    const double liveImport = median(live);
    line("Start Import of 10,000 rows, the program as it runs / bare API", liveImport, median(liveBare), 2.0);
    const double worstGap = *std::max_element(liveGaps.begin(), liveGaps.end());
    std::printf("%-62s %8.1f ms  longest of all %6.1f ms (bound 50.0)\n", "  longest gap meanwhile, median",
                median(liveGaps), worstGap);
    ok = ok && liveImport / median(liveBare) <= 2.0 && worstGap <= 50;
    setDialogs(nullptr);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
