// Running a query of the query window against the same two statements run through the bare SQLite API,
// and the cells its grid reads per screen over 16,000 rows and over every row of the index.
// Usage: bench_query [DATABASE] [RUNS]   (or the environment variable VEK_BENCH_DB); a million-article index.
// Prints median times and their ratios.
#include "BenchSqlite.h"
#include "BenchUtil.h"
#include "db/RecordSet.h"
#include "query/QueryAssembly.h"
#include "query/frm_v_vek_idx_query_g.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

struct Case {
    const char* name;
    const char* column; // empty: no criterion
    const char* text;
};

const Case cases[] = {
    {"number (volume = 100)", "volume", "100"},
    {"number condition (issue between 100 and 200)", "issue", "between 100 and 200"},
    {"contains (article_title like %engine%)", "article_title", "engine"},
    {"no criterion", "", ""},
};

AssembledQuery assemble(const Case& c)
{
    QStringList texts(kCriteriaCount);
    for (int i = 0; i < kCriteriaCount; ++i)
        if (QLatin1String(kCriteriaColumns[size_t(i)].column) == QLatin1String(c.column))
            texts[i] = QString::fromLatin1(c.text);
    return assembleQuery(texts, QStringLiteral(" AND "), false);
}

// The baseline: both statements prepared, bound and stepped on an open connection, every column read as text.
size_t bareRun(sqlite3* db, const AssembledQuery& q)
{
    size_t rows = 0;
    for (const QString& sql : {q.countSql, q.resultSql})
        rows += bareStatement(db, sql, q.params);
    return rows;
}

template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// One run of the query through the window: EntQry, the criterion typed, then ExecQry, whose time is returned.
double windowRun(Tv_vek_idx_query_g* w, const Case& c)
{
    child<QAbstractButton>(w, "Btn_EntQry")->click();
    if (*c.column) {
        const QString column = QLatin1String(c.column);
        if (auto* e = w->findChild<QLineEdit*>(QStringLiteral("E_") + column))
            e->setText(QString::fromLatin1(c.text));
        else
            w->findChild<QPlainTextEdit*>(QStringLiteral("M_") + column)
                ->setPlainText(QString::fromLatin1(c.text));
    }
    return seconds([&] { child<QAbstractButton>(w, "Btn_ExecQry")->click(); });
}

// Counts the cells the grid reads to draw or to size them: every read of a shown cell goes through its
// delegate.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable long long cells = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++cells;
        QStyledItemDelegate::paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        ++cells;
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

// Switches to the grid, draws it at the first row, at the last and at the first again, and returns to the
// single record; the result is the number of cells read per screen drawn.
double cellsPerScreen(Tv_vek_idx_query_g* w, RecordSet* results, const CountingDelegate& counter)
{
    auto* grid = child<QWidget>(w, "DBG_manyrows");
    const long long before = counter.cells;
    int screens = 0;
    const auto draw = [&] {
        QApplication::processEvents();
        grid->repaint();
        ++screens;
    };
    child<QAbstractButton>(w, "Btn_Browse")->click();
    draw();
    results->last();
    draw();
    results->first();
    draw();
    child<QAbstractButton>(w, "Btn_Browse")->click();
    QApplication::processEvents();
    return double(counter.cells - before) / screens;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VEK_BENCH_DB");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    if (path.isEmpty() || !QFile::exists(path)) {
        std::printf("skipped: no index database (give its path as the first argument or in VEK_BENCH_DB)\n");
        return 0;
    }

    // The window reads "VeK_idx.db" and writes its log in the working folder.
    QTemporaryDir dir;
    QFile::link(QFileInfo(path).absoluteFilePath(), dir.filePath(QStringLiteral("VeK_idx.db")));
    QDir::setCurrent(dir.path());

    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    RecordSet count, result;
    for (RecordSet* rs : {&count, &result}) {
        rs->setFileName(path);
        rs->setTableName(QStringLiteral("v_vek_idx"));
    }
    auto* w = new Tv_vek_idx_query_g;
    const double created = seconds([&] { w->FormCreate(); });
    w->showForm();
    auto* results = w->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_v_vek_idx"));
    std::printf("window created on %d rows in %.3f s\n\n", results->recordCount(), created);

    std::printf("%-48s %9s %9s %9s %7s %7s\n", "criterion", "bare s", "sets s", "window s", "sets/b",
                "win/b");
    for (const Case& c : cases) {
        const AssembledQuery q = assemble(c);
        std::vector<double> bare, sets, window;
        size_t rows = bareRun(db, q); // warms the page cache
        for (int i = 0; i < runs; ++i) {
            bare.push_back(seconds([&] { rows = bareRun(db, q); }));
            sets.push_back(seconds([&] {
                for (RecordSet* rs : {&count, &result}) {
                    rs->close();
                    rs->setSql(rs == &count ? q.countSql : q.resultSql, q.params);
                    rs->open();
                }
            }));
            window.push_back(windowRun(w, c));
        }
        const double b = median(bare), s = median(sets), win = median(window);
        std::printf("%-48s %9.4f %9.4f %9.4f %7.2f %7.2f   (%zu rows stepped, %d found)\n", c.name, b, s, win,
                    s / b, win / b, rows, results->recordCount());
    }

    // The grid reads the cells of the rows it shows, whatever the number of rows: the cells read per screen
    // over every row of the index against the same over the first 16,000 lines.
    auto* grid = child<QTableView>(w, "DBG_manyrows");
    CountingDelegate counter;
    grid->setItemDelegate(&counter);
    windowRun(w, {"", "line", "between 1 and 16000"});
    const int fewRows = results->recordCount();
    const double few = cellsPerScreen(w, results, counter);
    windowRun(w, {"", "", ""});
    const int manyRows = results->recordCount();
    const double many = cellsPerScreen(w, results, counter);
    std::printf("\ngrid cells read per screen: %d rows %.0f, %d rows %.0f, ratio %.2f\n", fewRows, few,
                manyRows, many, many / few);

    delete w;
    sqlite3_close(db);
    return 0;
}
