#include "app/Startup.h"

#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "forms/VekForm.h"
#include "import/frm_vek_import_xls.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_change_history.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"
#include "maintenance/frm_vek_idx.h"
#include "query/frm_quick_find.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "support/FaultVfs.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMdiArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct BadDatabase {
    const char* name;
    std::function<void(const TestDb&)> prepare;
    QString expected; // the start of the error text; %1 is the working folder, %2 the separator
    size_t boxes;     // one for each window that cannot read what it needs
};

// The windows after the main one, in the order start-up creates them.
std::vector<VekForm*> laterWindows()
{
    return {authors,        subjects,          cross_issue_date, vek_idx,       zel_about,
            vek_import_xls, v_vek_idx_query_g, quick_find,       change_history};
}

size_t windowsCreated()
{
    const std::vector<VekForm*> windows = laterWindows();
    return size_t(std::find(windows.begin(), windows.end(), nullptr) - windows.begin());
}

} // namespace

// The main window is shown first, free for the user; the other windows follow once it is painted, one in
// each turn of the event loop and in the program's order, reading no rows.
TEST(StartUp, TheMainWindowComesFirstAndTheOtherWindowsFollowInTheirOrder)
{
    TestDb db(sampleRows());
    db.chdir();
    ScriptedDialogs dialogs;
    startApplication();
    EXPECT_TRUE(VeK_menu->isFullScreen());
    EXPECT_EQ(windowsCreated(), 0u);
    size_t created = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // At each turn the windows created are the first ones of the order, and none is missing before one
        // that exists.
        const std::vector<VekForm*> windows = laterWindows();
        created = windowsCreated();
        EXPECT_EQ(std::count(windows.begin(), windows.end(), nullptr), ptrdiff_t(windows.size() - created));
        return created == windows.size();
    }));
    // The application's icon, from the program's artwork, in every size it is drawn in.
    for (const int size : {16, 32, 48, 64})
        EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    for (VekForm* form : laterWindows())
        EXPECT_FALSE(form->isFormVisible()) << form->objectName().toStdString();
    // The client area shows a scroll bar for its controls beyond the screen's width, as when every window
    // is created before the main window shows.
    ASSERT_GT(VeK_menu->findChild<QWidget*>(QStringLiteral("E_font_size"))->geometry().right(),
              VeK_menu->mdiArea()->viewport()->width());
    EXPECT_TRUE(VeK_menu->mdiArea()->horizontalScrollBar()->isVisible());
    for (RecordSet* rs : VeK_menu->findChildren<RecordSet*>())
        EXPECT_FALSE(rs->isActive()) << rs->objectName().toStdString();
    EXPECT_TRUE(dialogs.shown.empty());
    destroyApplicationWindows();
}

// A command given before start-up has created its window creates the rest at once and does its work.
TEST(StartUp, ACommandBeforeTheWindowsExistCreatesThemAndShowsItsWindow)
{
    TestDb db(sampleRows());
    db.chdir();
    ScriptedDialogs dialogs;
    startApplication();
    ASSERT_EQ(authors, nullptr);
    VeK_menu->findChild<QAction*>(QStringLiteral("maintain_Authors"))->trigger();
    EXPECT_EQ(windowsCreated(), laterWindows().size());
    ASSERT_NE(authors, nullptr);
    EXPECT_TRUE(authors->isFormVisible());
    EXPECT_TRUE(authors->recordSet()->isActive());
    EXPECT_TRUE(dialogs.shown.empty());
    destroyApplicationWindows();
}

// A main window closed before start-up is over ends it: no window is created after it.
TEST(StartUp, ClosingTheMainWindowEarlyCreatesNoMoreWindows)
{
    TestDb db(sampleRows());
    db.chdir();
    ScriptedDialogs dialogs;
    startApplication();
    // The user closes the main window while the first work window is being created.
    struct CloseOnFirstWindow : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::ChildAdded && VeK_menu->isVisible())
                VeK_menu->close();
            return false;
        }
    } closer;
    VeK_menu->mdiArea()->viewport()->installEventFilter(&closer);
    ASSERT_TRUE(QTest::qWaitFor([] { return authors != nullptr; }));
    QTest::qWait(50);
    EXPECT_FALSE(VeK_menu->isVisible());
    EXPECT_EQ(windowsCreated(), 1u);
    EXPECT_TRUE(dialogs.shown.empty());
    VeK_menu->mdiArea()->viewport()->removeEventFilter(&closer);
    destroyApplicationWindows();
}

// Each window that reads the index reports a database it cannot use in the standard error box, naming the
// file, and start-up goes on with the next window; no file is created or changed by the failure.
TEST(StartUp, ABadDatabaseIsReportedByNameAndStartUpGoesOn)
{
    const BadDatabase cases[] = {
        {"missing", [](const TestDb& db) { QFile::remove(db.path()); },
         QStringLiteral("The database file \"VeK_idx.db\" does not exist in the folder \"%1\"."), 1},
        {"empty", [](const TestDb& db) { writeBytes(db.path(), {}); },
         QStringLiteral("The database file \"VeK_idx.db\" in the folder \"%1\" is empty: it holds no index."),
         1},
        {"not a database", [](const TestDb& db) { writeBytes(db.path(), QByteArray(8192, 'v')); },
         QStringLiteral("SQLITE_NOTADB - file is not a database: \"VeK_idx.db\" in the folder \"%1\""), 1},
        {"unreadable",
         [](const TestDb& db) {
             QFile::remove(db.path());
             QDir(db.dir()).mkdir(QStringLiteral("VeK_idx.db"));
         },
         QStringLiteral(
             "SQLITE_CANTOPEN - unable to open database file: \"VeK_idx.db\" in the folder \"%1\""),
         1},
        {"without the view", [](const TestDb& db) { db.exec(QStringLiteral("drop view v_vek_idx")); },
         QStringLiteral("SQLITE_ERROR - no such table: v_vek_idx\nFile: %1%2VeK_idx.db"), 1},
    };
    for (const BadDatabase& c : cases) {
        TestDb db(sampleRows());
        db.chdir();
        c.prepare(db);
        const QByteArray before = readBytes(db.path());
        ScriptedDialogs dialogs;
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu)) << c.name;
        // The windows that read the index (authors, subjects, cross issue/date, index entries and the query
        // window) fail alike: one box says it.
        ASSERT_EQ(dialogs.shown.size(), c.boxes) << c.name;
        const QString expected = QString(c.expected)
                                     .replace(QStringLiteral("%1"), QDir::toNativeSeparators(db.dir()))
                                     .replace(QStringLiteral("%2"), QDir::separator());
        for (const ScriptedDialogs::Shown& box : dialogs.shown) {
            EXPECT_TRUE(box.text.startsWith(expected)) << c.name << ": " << box.text.toStdString();
            EXPECT_EQ(box.title, QStringLiteral("Velkaro index"));
        }
        EXPECT_NE(zel_about, nullptr) << "windows created before and after the failing one exist";
        ASSERT_NE(v_vek_idx_query_g, nullptr);
        EXPECT_FALSE(
            v_vek_idx_query_g->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_v_vek_idx"))->isActive());
        EXPECT_EQ(readBytes(db.path()), before) << c.name;
        EXPECT_EQ(QFileInfo::exists(db.path()), c.name != std::string("missing")) << c.name;
        destroyApplicationWindows();
    }
}

// Start-up reads no rows: each window reads its record sets when it is first shown, and a window that is
// shown again keeps them as they were.
TEST(StartUp, RecordSetsAreReadWhenTheirWindowIsFirstShown)
{
    TestDb db(sampleRows());
    db.chdir();
    ScriptedDialogs dialogs;
    createApplicationWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
    EXPECT_TRUE(dialogs.shown.empty());
    for (RecordSet* rs : VeK_menu->findChildren<RecordSet*>())
        EXPECT_FALSE(rs->isActive()) << rs->objectName().toStdString();

    auto* results = v_vek_idx_query_g->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_v_vek_idx"));
    v_vek_idx_query_g->showForm();
    ASSERT_TRUE(results->isActive());
    EXPECT_EQ(results->recordCount(), 4);
    results->last();
    db.exec(QStringLiteral("delete from vek_idx where pk_vek_idx = 1"));
    v_vek_idx_query_g->hideForm();
    v_vek_idx_query_g->showForm();
    EXPECT_EQ(results->recordCount(), 4) << "not read again";
    EXPECT_EQ(results->recNo(), 3);
    for (RecordSet* rs : VeK_menu->findChildren<RecordSet*>())
        EXPECT_EQ(rs->isActive(), rs->parent() == v_vek_idx_query_g) << rs->objectName().toStdString();
    EXPECT_TRUE(dialogs.shown.empty());
    destroyApplicationWindows();
}

// A window whose rows could not be read at its first showing tries again at the next one.
TEST(StartUp, AFailedFirstReadingIsTriedAgainAtTheNextShowing)
{
    TestDb db(sampleRows());
    db.chdir();
    ScriptedDialogs dialogs;
    createApplicationWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
    const QString moved = db.path() + QStringLiteral(".away");
    ASSERT_TRUE(QFile::rename(db.path(), moved));
    v_vek_idx_query_g->showForm();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("The database file \"VeK_idx.db\" does not exist")))
        << dialogs.shown[0].text.toStdString();
    auto* results = v_vek_idx_query_g->findChild<RecordSet*>(QStringLiteral("Sqlite3DS_v_vek_idx"));
    EXPECT_FALSE(results->isActive());
    ASSERT_TRUE(QFile::rename(moved, db.path()));
    v_vek_idx_query_g->hideForm();
    v_vek_idx_query_g->showForm();
    EXPECT_TRUE(results->isActive());
    EXPECT_EQ(results->recordCount(), 4);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    destroyApplicationWindows();
}

// A file that another program keeps locked is waited for once, not once per record set, and reported in
// one box that names it; the windows then exist without their record sets.
TEST(StartUp, ADatabaseLockedByAnotherProgramIsWaitedForAndReportedOnce)
{
    TestDb db(sampleRows());
    db.chdir();
    FaultVfs vfs;
    vfs.watch(db.path());
    vfs.setInstantSleep(true);
    vfs.failOn(FaultVfs::Lock);
    ScriptedDialogs dialogs;
    createApplicationWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(
        dialogs.shown[0].text.section(u'\n', 0, 0),
        QStringLiteral("The database file \"VeK_idx.db\" in the folder \"%1\" is locked: another program "
                       "holds it. Close that program and start this one again.")
            .arg(QDir::toNativeSeparators(db.dir())));
    EXPECT_GE(vfs.sleptMicroseconds(), qint64(kBusyTimeoutMs) * 900) << "the lock is waited for";
    EXPECT_LE(vfs.sleptMicroseconds(), qint64(kBusyTimeoutMs) * 1100) << "once for the whole start-up";
    for (RecordSet* rs : VeK_menu->findChildren<RecordSet*>())
        EXPECT_FALSE(rs->isActive()) << rs->objectName().toStdString();
    vfs.clear();
    destroyApplicationWindows();
}
