/*
 * Starts the whole program on two screen sizes and checks that its windows can be used there.
 * ScreenSizes runs in the ordinary test process: for each size it writes a screen description for
 * Qt's offscreen platform and starts this same executable with a filter for the OnScreen tests.
 * The size travels to the child in an environment variable, and screenUnderTest() decides by it
 * which side runs: OnScreen needs it, ScreenSizes skips when it is there. In the child the fixture
 * opens the windows with one of seven font settings, and the tests walk them through the menu's
 * actions. The parent judges the child by its exit code and its count of passed tests.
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
#include "widgets/MessageLine.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

// The windows on the screens users have. The test program runs itself again on an offscreen screen of each
// size, where the tests of OnScreen check the windows; in a run without such a screen they are skipped.

namespace {

// Set by ScreenSizes for the child process, in the form 1366x768.
const char* const screenVariable = "VEK_TEST_SCREEN";

// An unset variable reads as an empty array, which splits into one part, so the result is the
// default QSize, which is not valid. "1366x768" splits into two parts and gives QSize(1366, 768).
QSize screenUnderTest()
{
    const QList<QByteArray> parts = qgetenv(screenVariable).split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// A saved font; a size of 0 means none (the design font).
struct SavedFontCase {
    const char* family;
    int size;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SavedFontCase; without it a failing case would be printed as raw bytes.
void PrintTo(const SavedFontCase& c, std::ostream* os)
{
    *os << (c.size ? c.family : "design font") << ' ' << c.size;
}

// The program started in a working folder with a small index, with the default font or a saved one.
class OnScreen : public ::testing::TestWithParam<SavedFontCase> {
protected:
    // The working folder, the settings path and the font file have to be in place before
    // createApplicationWindows(), because that is when the program starts with them.
    void SetUp() override
    {
        // Skipping here leaves out the test body, but GoogleTest still calls TearDown(), which
        // therefore also runs when no window was created.
        if (!screenUnderTest().isValid())
            GTEST_SKIP() << "runs only on a screen given by ScreenSizes";
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
        if (GetParam().size > 0)
            writeBytes(db.dir() + QStringLiteral("/VeK_Indexes.ini"),
                       "[Settings]\nFont=" + QByteArray(GetParam().family) +
                           "\nFontSize=" + QByteArray::number(GetParam().size) + "\n");
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
        // Makes sure the child really got the screen it was started for; on another size the
        // checks that follow would say nothing about this one.
        ASSERT_EQ(VeK_menu->screen()->size(), screenUnderTest());
    }
    void TearDown() override
    {
        // The windows go first, while the settings path still points into the test's folder, so
        // that nothing they may save at closing lands elsewhere.
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }

    static QMdiArea* area() { return VeK_menu->mdiArea(); }
    static void trigger(const char* name)
    {
        // The name must be that of an action below the menu window: the result of findChild() is
        // used without a test for null.
        VeK_menu->findChild<QAction*>(QLatin1String(name))->trigger();
        QCoreApplication::processEvents();
    }
    // Scrolls the client area until the control lies wholly inside it; false when it cannot.
    static bool reachable(QWidget* control)
    {
        QWidget* viewport = area()->viewport();
        // The first pass measures and scrolls, the second measures again and should find the
        // control in view. Example: in a room 600 high (bottom 599) a control 30 high at top 700
        // has its bottom at 729, so the bar moves by 130; on the second pass the control spans 570
        // to 599 and the room contains it.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QRect r(control->mapTo(viewport, QPoint(0, 0)), control->size());
            const QRect room = viewport->rect();
            if (room.contains(r))
                return true;
            QScrollBar* v = area()->verticalScrollBar();
            QScrollBar* h = area()->horizontalScrollBar();
            // A control below the room adds a positive amount, one above it a negative amount, and
            // one in view adds 0. setValue() keeps within the bar's range, so a control beyond
            // that range stays out of view and the result is false.
            v->setValue(v->value() + std::max(r.bottom() - room.bottom(), 0) + std::min(r.top(), 0));
            h->setValue(h->value() + std::max(r.right() - room.right(), 0) + std::min(r.left(), 0));
        }
        return false;
    }
    // Every control the user works with in the window, shown now.
    static void expectEveryControlReachable(VekForm* form, const char* what)
    {
        // Counted so that a search that finds next to nothing fails at the end and does not pass
        // for lack of checks.
        int checked = 0;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                                 qobject_cast<QTableView*>(w);
            // isVisibleTo() asks whether the control would show if the form did, so the controls
            // that the present layout hides are passed over, as are popups that are windows of
            // their own.
            if (!control || w->isWindow() || !w->isVisibleTo(form) || !w->parentWidget()->isVisibleTo(form))
                continue;
            ++checked;
            EXPECT_TRUE(reachable(w)) << what << ": " << w->objectName().toStdString() << " at "
                                      << w->mapTo(form, QPoint(0, 0)).y();
        }
        EXPECT_GE(checked, 2) << what;
        // The next window is measured from an unscrolled client area.
        area()->verticalScrollBar()->setValue(0);
        area()->horizontalScrollBar()->setValue(0);
    }

    ScriptedDialogs dialogs;
    TestDb db{sampleRows()};
};

TEST_P(OnScreen, TheMainWindowFillsTheScreen)
{
    EXPECT_TRUE(VeK_menu->isFullScreen());
    EXPECT_EQ(VeK_menu->frameGeometry(), VeK_menu->screen()->geometry());
}

TEST_P(OnScreen, EveryControlOfEveryWorkWindowCanBeReached)
{
    // Built inside the test, after SetUp() has created the windows, because the table copies the
    // values the form pointers have at this moment.
    const struct {
        const char* command;
        VekForm* form;
    } windows[] = {
        {"query_VeK_Index", v_vek_idx_query_g},
        {"maintain_VeK_idx", vek_idx},
        {"maintain_Authors", authors},
        {"maintain_subjects", subjects},
        {"maintain_cross_issue_date", cross_issue_date},
        {"find_articles", quick_find},
        {"Import", vek_import_xls},
    };
    for (const auto& w : windows) {
        trigger(w.command);
        ASSERT_TRUE(w.form->isFormVisible()) << w.command;
        expectEveryControlReachable(w.form, w.command);
        w.form->hideForm();
    }
    // The grid layout of the query window is the largest window of all.
    trigger("query_VeK_Index");
    // The click changes the layout, so the controls are checked a second time, now in the grid.
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
    expectEveryControlReachable(v_vek_idx_query_g, "query grid");
    EXPECT_GE(v_vek_idx_query_g->formWidth(), 1200) << "the window keeps its size, or grows to its controls";
    // On the 1366x768 screen a height of 760 leaves only 8 pixels of the screen, so there the
    // controls must be reached by scrolling; shrinking the window would fail here.
    EXPECT_GE(v_vek_idx_query_g->formHeight(), 760) << "the window keeps its size, or grows to its controls";
    EXPECT_GE(v_vek_idx_query_g->formTop(), 0);
}

TEST_P(OnScreen, AboutLiesWhollyOnTheScreenAtItsSize)
{
    trigger("about");
    ASSERT_TRUE(zel_about->isVisible());
    EXPECT_TRUE(zel_about->screen()->availableGeometry().contains(zel_about->frameGeometry()))
        << zel_about->frameGeometry().bottom();
    // The same size is expected with each font of the suite.
    EXPECT_EQ(zel_about->size(), QSize(560, 575));
    // The first showing places the window from its design height, 583.
    const int top = VeK_menu->formHeight() / 2 - 583 / 2 + 250;
    // QRect::bottom() is y + height - 1, hence the + 1. With a formHeight() of 1080, top is 540 -
    // 291 + 250 = 499, and a frame 575 high ends at 1074 and fits. With 768, top is 343 and the
    // frame would end at 918, so its place is not compared and only the test for lying on the
    // screen counts.
    if (top + zel_about->frameGeometry().height() <= zel_about->screen()->availableGeometry().bottom() + 1) {
        EXPECT_EQ(zel_about->y(), top) << "a window that fits keeps its place";
    }
}

// Every text of a shown control fits its control, and no label lies over another control.
void expectTextsFit(VekForm* form, const std::string& what)
{
    int checked = 0;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(form) || !w->parentWidget()->isVisibleTo(form))
            continue;
        const std::string name = what + ": " + w->objectName().toStdString();
        // Taken from the control's own font, which may differ from the font of the form.
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            ++checked;
            // The & marks the shortcut letter and is not drawn, so it does not count for the
            // width. text() returns a copy, so remove() leaves the label unchanged.
            EXPECT_LE(fm.horizontalAdvance(label->text().remove(u'&')), label->contentsRect().width())
                << name;
            EXPECT_LE(fm.height(), label->contentsRect().height()) << name;
            // Only direct children of the same parent are compared, since geometry() is given in
            // the parent's coordinates.
            for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != label && !other->isWindow() && other->isVisibleTo(form)) {
                    EXPECT_FALSE(other->geometry().intersects(label->geometry()))
                        << name << " over " << other->objectName().toStdString();
                }
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
            ++checked;
            QStyleOptionButton opt;
            // The style works out the contents from the option, so the option needs the button's
            // rectangle and state first.
            opt.initFrom(button);
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
            EXPECT_LE(fm.horizontalAdvance(button->text().remove(u'&')), contents.width()) << name;
            EXPECT_LE(fm.height(), contents.height()) << name;
        } else if (auto* box = qobject_cast<QLineEdit*>(w); box && !qobject_cast<MessageLine*>(box)) {
            // A MessageLine does not come this far, so the width of its text is not checked.
            ++checked;
            QStyleOptionFrame opt;
            opt.initFrom(box);
            // initFrom() does not set the frame's line width, and without it the style would count
            // the frame as room for text. The text margins are then taken off as well.
            opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
            // The text is drawn 2 pixels in from the contents' sides.
            const QRect contents =
                box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box) - box->textMargins();
            EXPECT_LE(fm.horizontalAdvance(box->text()), contents.width() - 4)
                << name << " \"" << box->text().toStdString() << '"';
            EXPECT_LE(fm.height(), contents.height()) << name;
        }
    }
    // Guards against a form in which no text was found to measure.
    EXPECT_GE(checked, 1) << what;
}

TEST_P(OnScreen, EveryTextFitsItsControlAndNoLabelLiesOverAnother)
{
    const struct {
        const char* command;
        VekForm* form;
    } windows[] = {
        {"query_VeK_Index", v_vek_idx_query_g},
        {"maintain_VeK_idx", vek_idx},
        {"maintain_Authors", authors},
        {"maintain_subjects", subjects},
        {"maintain_cross_issue_date", cross_issue_date},
        {"find_articles", quick_find},
        {"Import", vek_import_xls},
    };
    for (const auto& w : windows) {
        trigger(w.command);
        ASSERT_TRUE(w.form->isFormVisible()) << w.command;
        expectTextsFit(w.form, w.command);
        // The criteria boxes lie where the controls are.
        if (auto* enter = w.form->findChild<QAbstractButton*>(QStringLiteral("Btn_EntQry"))) {
            // A form without this button is measured in one state only.
            enter->click();
            QCoreApplication::processEvents();
            expectTextsFit(w.form, std::string(w.command) + " (criteria)");
        }
        w.form->hideForm();
    }
    trigger("query_VeK_Index");
    v_vek_idx_query_g->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
    QCoreApplication::processEvents();
    expectTextsFit(v_vek_idx_query_g, "query grid");
}

// The design font, and fonts from 8 to 20 points in the two families Debian draws most.
INSTANTIATE_TEST_SUITE_P(Fonts, OnScreen,
                         ::testing::Values(SavedFontCase{"", 0}, SavedFontCase{"DejaVu Sans", 8},
                                           SavedFontCase{"DejaVu Sans", 14}, SavedFontCase{"DejaVu Sans", 20},
                                           SavedFontCase{"Liberation Sans", 8},
                                           SavedFontCase{"Liberation Sans", 14},
                                           SavedFontCase{"Liberation Sans", 20}));

} // namespace

TEST(ScreenSizes, EveryWindowFitsOrScrollsAt1366x768And1920x1080)
{
    // The filter given below already keeps this test out of the child; the skip covers any other
    // run that has the variable set, which would otherwise start processes of its own.
    if (screenUnderTest().isValid())
        GTEST_SKIP() << "already on a given screen";
    for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        // Declared before the process, so the folder with the configuration is removed only after
        // the process object is gone.
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        // With a device pixel ratio of 1, Qt's logical size equals the size written here, which
        // SetUp() compares.
        writeBytes(config,
                   QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, "
                                  "\"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                       .arg(size.width())
                       .arg(size.height())
                       .toUtf8());
        QProcess run;
        // Starts from a copy of this process's environment, so the child keeps every other setting
        // it may need to run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QLatin1String(screenVariable),
                   QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=Fonts/OnScreen.*")});
        // Allows five minutes (300000 ms); false also when the program could not be started.
        ASSERT_TRUE(run.waitForFinished(300000));
        const QString output = QString::fromLocal8Bit(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // The exit code is 0 as well when all tests were skipped, so the count is checked too: 4
        // tests with 7 fonts each make 28. It must be changed along with the number of OnScreen
        // tests or fonts.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 28 tests"))) << output.toStdString();
    }
}
