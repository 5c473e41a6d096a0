/*
 * Runs the application's real windows against a test database and measures the resulting widgets:
 * fonts, text sizes against widget sizes, column widths, access keys and keyboard focus. The tests
 * share one fixture, which points the settings path into the test directory, and they reach the
 * windows through global pointers such as vek_idx and VeK_menu. Those pointers are usable only
 * between start(), which creates the windows, and destroyApplicationWindows(). A test therefore
 * calls start() first, opens windows through the menu's actions, then looks widgets up by object
 * name and checks them.
 */
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "forms/FontSettings.h"
#include "forms/VekForm.h"
#include "import/frm_vek_import_xls.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"
#include "maintenance/frm_vek_idx.h"
#include "query/frm_quick_find.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "widgets/MemoBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Every window read as a user reads it, with the default font and with a chosen 14-point font.

namespace {

// The font of the settings file's example; Debian draws it in Liberation Sans.
const QString family = QStringLiteral("Arial");

// Pairs the object name of a menu action with the form that the action must show. The form pointer
// is borrowed from the application's globals and dangles once the windows are destroyed.
struct Window {
    const char* command;
    VekForm* form;
};

class Readability : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
    }
    void TearDown() override
    {
        // Runs while db is still alive, because members are destroyed only after TearDown. Tests
        // that loop over font sizes have already destroyed their windows by then, so this call
        // must also work when none are left.
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
    // A size of 0 writes no settings file, but it does not remove one written earlier either.
    // Tests that try several sizes must therefore put 0 first: {0, 14} covers the default font and
    // then 14 points, whereas {14, 0} would run at 14 twice. A failed ASSERT in here leaves only
    // this function, and the calling test goes on.
    void start(int fontSize)
    {
        if (fontSize > 0)
            writeBytes(db.dir() + QStringLiteral("/VeK_Indexes.ini"),
                       "[Settings]\nFont=" + family.toUtf8() + "\nFontSize=" + QByteArray::number(fontSize) +
                           "\n");
        // The settings file has to be in place before this call, so that the windows are built
        // with the font under test.
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
    }
    // The work windows and About, each shown from the menu in turn.
    static std::vector<Window> showEveryWindow()
    {
        // Built anew on each call, because the globals point to different objects after the
        // windows have been destroyed and created again. Call it only after start().
        const std::vector<Window> windows = {
            {"query_VeK_Index", v_vek_idx_query_g},
            {"maintain_VeK_idx", vek_idx},
            {"maintain_Authors", authors},
            {"maintain_subjects", subjects},
            {"maintain_cross_issue_date", cross_issue_date},
            {"find_articles", quick_find},
            {"Import", vek_import_xls},
            {"about", zel_about},
        };
        for (const Window& w : windows) {
            VeK_menu->findChild<QAction*>(QLatin1String(w.command))->trigger();
            EXPECT_TRUE(w.form->isFormVisible()) << w.command;
        }
        QCoreApplication::processEvents();
        return windows;
    }

    // Declared before db, so it is constructed first and still exists while db is being destroyed.
    ScriptedDialogs dialogs;
    // The count of 16000 articles is wider than the count boxes at 14 points.
    TestDb db{sampleRows() << QStringLiteral(
                  "with recursive n(i) as (select 5 union all select i + 1 from n where i < 16000)"
                  " insert into vek_idx (pk_vek_idx, line, volume, issue, page, cod_subject, cod_author,"
                  " article_title) select i, i + 10, 1, 1, i, 1, 1, 'Article ' || i from n")};
};

TEST_F(Readability, EveryControlTakesTheSavedFontLookUpBoxesGridsAndMenusIncluded)
{
    start(14);
    for (const Window& w : showEveryWindow()) {
        int combos = 0;
        // The search is recursive, so it also reaches the inner widgets that Qt creates, such as
        // viewports, headers and the lists of combo boxes. A font set only on the outer control
        // would be caught here.
        for (QWidget* c : w.form->findChildren<QWidget*>()) {
            if (qobject_cast<QScrollBar*>(c))
                continue; // it shows no text
            combos += qobject_cast<QComboBox*>(c) != nullptr;
            // QFont::family() returns the family that was asked for, not the one used for drawing,
            // so this holds on a machine that substitutes another font.
            EXPECT_EQ(c->font().family(), family) << w.command << ": " << c->objectName().toStdString()
                                                  << " (" << c->metaObject()->className() << ")";
            // pointSize() is -1 for a font set in pixels, so a control sized that way fails here
            // too.
            EXPECT_EQ(c->font().pointSize(), 14) << w.command << ": " << c->objectName().toStdString() << " ("
                                                 << c->metaObject()->className() << ")";
        }
        if (w.form == vek_idx) {
            // Guards against an empty check: without it the test would still pass if the search no
            // longer found the combo boxes.
            EXPECT_EQ(combos, 2) << "the author and subject look-up boxes were checked";
        }
    }
    for (QMenu* menu : VeK_menu->menuBar()->findChildren<QMenu*>())
        EXPECT_EQ(menu->font().pointSize(), 14) << menu->objectName().toStdString();
}

TEST_F(Readability, LabelsShowTheirWholeTextBesideTheirControls)
{
    for (const int size : {0, 14}) {
        SCOPED_TRACE(size);
        start(size);
        int labels = 0;
        for (const Window& w : showEveryWindow()) {
            for (QLabel* label : w.form->findChildren<QLabel*>()) {
                // isVisibleTo() asks whether the label would show if its form were shown, so the
                // result does not depend on the state of the form itself.
                if (!label->isVisibleTo(w.form) || label->text().isEmpty())
                    continue;
                ++labels;
                const QString name = label->objectName();
                EXPECT_GE(label->width(), label->sizeHint().width()) << name.toStdString();
                EXPECT_GE(label->height(), label->sizeHint().height()) << name.toStdString();
                // No other control lies over the label's text, unless there is no more room before it.
                const QRect text(label->pos(), label->sizeHint());
                // A label at the left edge cannot move further left to make room, so an overlap is
                // accepted there.
                if (label->x() == 0)
                    continue;
                // Only siblings are compared, since their geometry uses the same parent
                // coordinates as the label's position. With a label at x 10 and a hint 60 wide,
                // the text covers pixels 10 to 69, and a control beginning at 70 is clear of it.
                for (QWidget* other :
                     label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (other != label && other->isVisibleTo(w.form) && !other->isWindow()) {
                        EXPECT_FALSE(other->geometry().intersects(text))
                            << name.toStdString() << " under " << other->objectName().toStdString();
                    }
                }
            }
        }
        // Keeps the loops from passing without having looked at a reasonable number of labels.
        EXPECT_GT(labels, 20);
        // This label belongs to the main window, which is not in the list of forms, so it needs
        // its own check.
        const QLabel* font = VeK_menu->findChild<QLabel*>(QStringLiteral("L_font"));
        EXPECT_GE(font->width(), font->sizeHint().width()) << "the main window's font label";
        // The next round has to build its windows afresh to pick up the other font size.
        destroyApplicationWindows();
    }
}

TEST_F(Readability, OneLineMemosShowTheirLineWithoutScrollBars)
{
    for (const int size : {0, 14, 30}) {
        SCOPED_TRACE(size);
        start(size);
        int oneLine = 0;
        for (const Window& w : showEveryWindow()) {
            for (MemoBox* memo : w.form->findChildren<MemoBox*>()) {
                if (!memo->isVisibleTo(w.form) || !memo->isOneLine())
                    continue;
                ++oneLine;
                const std::string name = memo->objectName().toStdString();
                EXPECT_FALSE(memo->verticalScrollBar()->isVisibleTo(memo)) << name;
                EXPECT_FALSE(memo->horizontalScrollBar()->isVisibleTo(memo)) << name;
                // The line of text lies wholly inside the memo, at its middle.
                const QRect line = memo->cursorRect(QTextCursor(memo->document()));
                EXPECT_GE(line.top(), 0) << name;
                EXPECT_LT(line.bottom(), memo->viewport()->height()) << name;
                const QRect inMemo = line.translated(memo->viewport()->pos());
                // Compares the space above the line with the space below it, after the shift into
                // the memo's own coordinates. In a memo 24 high with the line from 3 to 19, there
                // are 3 pixels above and 24 - 1 - 19 = 4 below; the difference of 1 passes.
                EXPECT_LE(std::abs(inMemo.top() - (memo->height() - 1 - inMemo.bottom())), 2) << name;
            }
        }
        EXPECT_GE(oneLine, 5) << "date, authors and subjects of the query window and the maintenance windows";
        destroyApplicationWindows();
    }
}

TEST_F(Readability, GridColumnsWidenWithTheFontSoThatAYearFits)
{
    start(14);
    showEveryWindow();
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
    auto* grid = v_vek_idx_query_g->findChild<QTableView*>(QStringLiteral("DBG_manyrows"));
    ASSERT_NE(grid, nullptr);
    const int year = 1; // the second column, 45 pixels wide at the design font
    const int textWidth = grid->fontMetrics().horizontalAdvance(QStringLiteral("1950"));
    EXPECT_GE(grid->columnWidth(year), textWidth + 2 * 4) << "the year and the cell's margins";
    // The check above could pass at the design width: a year 36 pixels wide needs only 44. This
    // one proves that the column really grew.
    EXPECT_GT(grid->columnWidth(year), 45);

    // The Find window's grid: its narrow number columns keep their titles whole.
    auto* found = quick_find->findChild<QTableView*>(QStringLiteral("DBG_find"));
    ASSERT_NE(found, nullptr);
    // Titles are drawn in the header's font, so they are measured with its metrics and not with
    // those of the cells.
    const QFontMetrics titles = found->horizontalHeader()->fontMetrics();
    for (const auto& [column, title] : {std::pair{0, "Volume"}, std::pair{1, "Issue"}})
        EXPECT_GE(found->columnWidth(column), titles.horizontalAdvance(QLatin1String(title)) + 2 * 4)
            << title;
}

TEST_F(Readability, CountBoxesShowTheCountFromItsStart)
{
    start(14);
    showEveryWindow();
    // The casts give both pointers one common type, which the braced list needs.
    for (VekForm* form : {static_cast<VekForm*>(v_vek_idx_query_g), static_cast<VekForm*>(vek_idx)}) {
        auto* count = form->findChild<QLineEdit*>(QStringLiteral("DBE_records_found"));
        ASSERT_NE(count, nullptr);
        // The fixture inserts the keys 5 to 16000, which is 15996 rows; the other four come from
        // sampleRows().
        EXPECT_EQ(count->text(), QStringLiteral("16000")) << form->objectName().toStdString();
        // A line edit scrolls to keep its cursor in view. With the cursor at the end, a box too
        // narrow for the number would hide its first digits.
        EXPECT_EQ(count->cursorPosition(), 0) << form->objectName().toStdString();
    }
}

// The access keys of the shown buttons of a window, each once.
void expectUniqueAccessKeys(VekForm* form, const std::string& what)
{
    // Maps an access key to the name of the button that last claimed it, so that a clash can name
    // both buttons.
    QHash<QString, QString> owner;
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(form))
            continue;
        // "&Close" gives Alt+C, and a text without a marked letter gives an empty sequence, which
        // is skipped. "&Close" and "&Copy" shown together would clash.
        const QString key = QKeySequence::mnemonic(b->text()).toString();
        if (key.isEmpty())
            continue;
        EXPECT_FALSE(owner.contains(key))
            << what << ": " << key.toStdString() << " of " << b->objectName().toStdString() << " and "
            << owner.value(key).toStdString();
        owner.insert(key, b->objectName());
    }
}

TEST_F(Readability, AccessKeysAreUniqueInEveryWindowAtEveryMoment)
{
    start(0);
    for (const Window& w : showEveryWindow())
        expectUniqueAccessKeys(w.form, w.command);
    // The date picker over the index entry window has a Close button of its own: Alt+C closes the picker.
    vek_idx->findChild<QAbstractButton*>(QStringLiteral("SBtn_calendar_volume"))->click();
    QCoreApplication::processEvents();
    auto* pickerClose = vek_idx->findChild<QAbstractButton*>(QStringLiteral("Btn_reject_date"));
    ASSERT_TRUE(pickerClose->isVisibleTo(vek_idx));
    expectUniqueAccessKeys(vek_idx, "index entries with the picker");
    EXPECT_EQ(pickerClose->text(), QStringLiteral("&Close"));
    // About was the last window opened, so it is put away before the index entry window is made
    // active.
    zel_about->hideForm();
    QCoreApplication::processEvents();
    VeK_menu->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(vek_idx->frame()));
    QApplication::setActiveWindow(VeK_menu);
    // Keyboard focus and shortcuts depend on the active window, and activation may arrive later
    // through the event loop. Without this wait the focus check below could fail by timing alone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    auto* line = vek_idx->findChild<QWidget*>(QStringLiteral("DBE_line"));
    line->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), line)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(line, Qt::Key_C, Qt::AltModifier);
    // An access key presses its button as a click would, which completes in the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pickerClose->isVisibleTo(vek_idx); }))
        << "Alt+C closed the picker";
    EXPECT_TRUE(vek_idx->isFormVisible()) << "and only the picker";
    QCoreApplication::processEvents();
    // With the picker gone, the window's own button must carry the access key that the picker's
    // button held.
    EXPECT_EQ(vek_idx->findChild<QAbstractButton*>(QStringLiteral("Btn_Close"))->text(),
              QStringLiteral("&Close"));
    // The query window in its grid and in its criteria.
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
    QCoreApplication::processEvents();
    expectUniqueAccessKeys(v_vek_idx_query_g, "query grid");
}

// After a search of the index entry window that finds nothing, the focus is in its first box.
TEST_F(Readability, AfterNoRecordWasFoundInTheIndexEntriesTheFocusIsInTheFirstBox)
{
    start(0);
    VeK_menu->findChild<QAction*>(QStringLiteral("maintain_VeK_idx"))->trigger();
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    VeK_menu->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(vek_idx->frame()));
    vek_idx->findChild<QAbstractButton*>(QStringLiteral("Btn_EntQry"))->click();
    auto* line = vek_idx->findChild<QLineEdit*>(QStringLiteral("E_line"));
    ASSERT_NE(line, nullptr);
    line->setFocus();
    // The generated rows have line numbers only up to 16010, far below this value.
    QTest::keyClicks(line, QStringLiteral("999999"));
    vek_idx->findChild<QAbstractButton*>(QStringLiteral("BtnExecQry"))->click();
    // Read directly after the click with no event processing between, so the focus must already be
    // set when click() returns.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const QString name = focus->objectName();
    // Either box counts as the first one, so the test does not fix whether the window stays in its
    // criteria or goes back to its records.
    EXPECT_TRUE(name == QLatin1String("E_line") || name == QLatin1String("DBE_line")) << name.toStdString();
    EXPECT_TRUE(focus->isVisible());
}

// After a query that finds nothing, the user types new criteria: the focus is in the first box.
TEST_F(Readability, AfterNoRecordWasFoundTheFocusIsInTheFirstCriteriaBox)
{
    start(0);
    VeK_menu->findChild<QAction*>(QStringLiteral("query_VeK_Index"))->trigger();
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_EntQry"))->click();
    auto* line = v_vek_idx_query_g->findChild<QLineEdit*>(QStringLiteral("E_line"));
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("999999"));
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_ExecQry"))->click();
    // The criteria box must still be on screen, so the empty result may not switch the window to
    // another view. Unlike in the test above, only this one box is accepted as the focus.
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), line)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

} // namespace
