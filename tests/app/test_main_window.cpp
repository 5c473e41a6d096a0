/*
 * Runs the whole program, from start-up to exit, in a temporary working folder with a test
 * database, and checks the main window, its menu, its commands and the font settings. SetUp only
 * prepares the folder and the settings path; a test writes its settings file first, if it needs
 * one, and then calls start(), which creates the windows. Dialogs, message boxes and opened
 * addresses go to ScriptedDialogs, which gives the answers set beforehand and records what was
 * shown. The last tests do without the windows: they check the real opener of the help file and
 * how the settings path is derived.
 */
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "common/Helpers.h"
#include "common/IniFile.h"
#include "forms/FontSettings.h"
#include "forms/VekForm.h"
#include "maintenance/frm_authors.h"
#include "query/frm_quick_find.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>

#include "support/Files.h"

namespace {

// The result is null when no child of that name has the type W, so a caller that is not sure of
// the control must check it.
template <typename W> W* control(const char* name)
{
    return VeK_menu->findChild<W*>(QString::fromLatin1(name));
}
QAction* action(const char* name)
{
    return control<QAction>(name);
}
QPushButton* exitButton()
{
    return control<QPushButton>("Btn_Exit");
}

// The program's start-up in a working folder holding a database; the settings file is the one in that
// folder, as when the program is started from its own directory.
class AppTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    TestDb db;

    // No window is created here: start-up reads the settings file, so a test must be able to write
    // it before it calls start().
    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(workingSettings());
    }
    // This also runs after tests that destroyed the windows themselves, so
    // destroyApplicationWindows must bear being called twice. The empty path ends the override of
    // the settings file for the tests that follow.
    void TearDown() override
    {
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
    QString workingSettings() const { return db.dir() + QStringLiteral("/VeK_Indexes.ini"); }
    void start()
    {
        // A wrong title is set first, so that the right one can only come from start-up. An ASSERT
        // that fails in this helper leaves the helper only; the test goes on.
        setApplicationTitle(QStringLiteral("not yet set"));
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
    }
    void resizeMainWindow(int width, int height)
    {
        VeK_menu->resize(width, height);
        QCoreApplication::processEvents();
        // If a minimum size or the window manager changed the size asked for, the places reckoned
        // from it would mean nothing, so this is checked first.
        ASSERT_EQ(VeK_menu->size(), QSize(width, height));
    }
    // W and H are those of the client area below the menu bar, where the button lies.
    static void expectExitButtonAt(int offset, const char* what)
    {
        // With a client area 900 wide and a button 104 wide the button belongs at 450 - 52 = 398.
        // The offset is counted from the bottom of the client area to the top of the button, so at
        // offset 50 a button 33 high ends 17 pixels above that edge.
        const QSize client = VeK_menu->mdiArea()->viewport()->size();
        ASSERT_LT(client.height(), VeK_menu->height());
        EXPECT_EQ(exitButton()->pos(),
                  QPoint(half(client.width()) - half(exitButton()->width()), client.height() - offset))
            << what;
        EXPECT_LE(exitButton()->geometry().bottom(), client.height()) << what << ": the button is cut off";
    }
};

TEST_F(AppTest, StartUpShowsTheMainWindowFullScreenUnderTheApplicationTitle)
{
    start();
    EXPECT_EQ(applicationTitle(), QStringLiteral("Velkaro index"));
    EXPECT_EQ(VeK_menu->objectName(), QStringLiteral("VeK_menu"));
    EXPECT_EQ(VeK_menu->windowTitle(), QStringLiteral("VeK index menu"));
    EXPECT_TRUE(VeK_menu->isFullScreen());
    EXPECT_FALSE(VeK_menu->windowIcon().isNull());
    ASSERT_NE(zel_about, nullptr);
    EXPECT_FALSE(zel_about->isFormVisible());
    EXPECT_TRUE(dialogs.shown.empty());
    // Destroying the windows sets the globals to null, which a second start and the TearDown rely
    // on; nothing may use the old windows after this.
    destroyApplicationWindows();
    EXPECT_EQ(VeK_menu, nullptr);
    EXPECT_EQ(zel_about, nullptr);
}

TEST_F(AppTest, CreateHandlerSizesTheWindowFromTheScreenWidth)
{
    // Shown in the normal state, the window has the size its create handler gave it: the client area
    // below the menu bar is a quarter of the screen width high.
    TVeK_menu window;
    // The create handler is called by hand on a window of the test's own, since start-up would
    // show it full screen and hide the size the handler gave. On a screen 1920 wide the client
    // area becomes 1820 wide and 480 high.
    window.FormCreate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int screenWidth = window.screen()->geometry().width();
    EXPECT_EQ(window.pos(), QPoint(50, 50));
    EXPECT_EQ(window.formWidth(), screenWidth - 100);
    EXPECT_EQ(window.formHeight(), screenWidth / 4);
    EXPECT_EQ(window.width(), screenWidth - 100);
}

TEST_F(AppTest, MenuHasEveryItemWithItsCaptionInOrder)
{
    start();
    EXPECT_EQ(VeK_menu->menuBar()->objectName(), QStringLiteral("MainMenu"));
    struct Item {
        const char *name, *caption;
    };
    // The character after "&" is the access key, so "&2.Query" answers to Alt+2; a changed caption
    // can therefore break the keys tested further below.
    const Item top[] = {
        {"file_base", "&1.File"},
        {"query_VeK_Index", "&2.Query the VeK index"},
        {"maintain_VeK_idx", "&3.Maintain VeK index"},
        {"maintain_Authors", "&4.Maintain Authors"},
        {"maintain_subjects", "&5.Maintain Subjects"},
        {"maintain_cross_issue_date", "&6.Maintain cross issue/date"},
        {"help", "&7.Help"},
        {"about", "&8.About"},
        {"find_articles", "&9.Find articles"},
    };
    const Item file[] = {
        {"file_exit", "E&xit"},
        {"Import", "&Import from an Excel file"},
        {"chosefont", "&Chose a font for the application"},
        {"undo_last_change", "&Undo the last change"},
        {"change_history", "Change &history..."},
    };
    // The table is taken as auto& so that it stays an array: passed by value it would become a
    // pointer, and std::size would not compile. A wrong count ends the check before an index can
    // run past the table.
    auto check = [](const QList<QAction*>& actions, auto& expected) {
        ASSERT_EQ(actions.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(expected[i].name));
            EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        }
    };
    check(VeK_menu->menuBar()->actions(), top);
    // The action on the menu bar and the menu it opens have the same object name; the type asked
    // for tells findChild which of the two to return.
    const auto* fileBase = control<QMenu>("file_base");
    ASSERT_NE(fileBase, nullptr);
    check(fileBase->actions(), file);
}

TEST_F(AppTest, ControlsHaveTheirDesignPlacesTextsAndStates)
{
    start();
    const struct {
        const char* name;
        QRect geometry; // an empty place: only the size is fixed, the show handler moves the control
        const char* text;
        bool enabled;
    } controls[] = {
        {"Btn_Exit", QRect(0, 0, 104, 33), "E&xit", true},
        {"E_font_app", QRect(0, 0, 140, 28), "E_font_app", false},
        {"E_font_size", QRect(0, 0, 32, 28), "E_font_size", false},
        {"L_font", QRect(0, 0, 38, 21), "Font:", false},
        {"Image1", QRect(85, 71, 236, 129), "", true},
        {"M_Patient", QRect(331, 64, 680, 136), nullptr, true},
    };
    for (const auto& c : controls) {
        const QWidget* w = control<QWidget>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->parentWidget(), VeK_menu->mdiArea()->viewport()) << c.name;
        // A top left of (0, 0) stands for "not fixed", because QPoint::isNull is true for just
        // that point. A control designed to lie at (0, 0) could not be checked for its place by
        // this table.
        if (c.geometry.topLeft().isNull())
            EXPECT_EQ(w->size(), c.geometry.size()) << c.name;
        else
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
        // A null text skips the comparison, as for the memo, whose lines are checked separately;
        // an empty text is compared, as for Image1.
        if (!c.text)
            continue;
        QString text;
        if (const auto* b = qobject_cast<const QPushButton*>(w))
            text = b->text();
        else if (const auto* e = qobject_cast<const QLineEdit*>(w))
            text = e->text();
        else if (const auto* l = qobject_cast<const QLabel*>(w))
            text = l->text();
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.name;
    }
    EXPECT_EQ(control<QLabel>("Image1")->pixmap().size(), QSize(235, 130));
    // All six lines are counted, but only the first four are compared with fixed words.
    const QStringList patient = control<QPlainTextEdit>("M_Patient")->toPlainText().split(u'\n');
    ASSERT_EQ(patient.size(), 6);
    const QStringList fixedLines = {
        QStringLiteral("The VeK index has more than 15000 articles. It will take around 3 seconds (depending "
                       "on the "),
        QStringLiteral("machine capabilities) until You have all those articles to query."),
        QStringLiteral("Please be patient..."),
        QStringLiteral("The data in the VeK_index is very rich."),
    };
    EXPECT_EQ(patient.mid(0, 4), fixedLines);
}

TEST_F(AppTest, AccessKeysOpenTheFileMenuAndRunTheCommands)
{
    // In the full-screen window as started, whether or not every item fits on the menu bar.
    start();
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    QTest::keyClick(VeK_menu, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), control<QMenu>("file_base")) << "Alt+1";
    // The open menu would take the next keys for itself, so it is closed before the other access
    // keys are tried.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();

    const struct {
        Qt::Key key;
        int exitOffset; // where the command puts the exit button
    } commands[] = {
        {Qt::Key_2, 100}, {Qt::Key_3, 100}, {Qt::Key_4, 100}, {Qt::Key_5, 100},
        {Qt::Key_6, 100}, {Qt::Key_8, 140}, {Qt::Key_9, 100},
    };
    for (const auto& c : commands) {
        // The button is moved away first, so that its place afterwards can only come from the
        // command and not from the one before.
        exitButton()->move(0, 0);
        QTest::keyClick(VeK_menu, c.key, Qt::AltModifier);
        expectExitButtonAt(c.exitOffset, QKeySequence(c.key).toString().toLatin1().constData());
    }
    EXPECT_TRUE(v_vek_idx_query_g->isFormVisible()) << "Alt+2";
    EXPECT_TRUE(zel_about->isFormVisible()) << "Alt+8";
    EXPECT_TRUE(quick_find->isFormVisible()) << "Alt+9";
    // The windows opened by the loop may have taken the activation, and without it the main window
    // would not get Alt+7.
    VeK_menu->activateWindow();
    QTest::keyClick(VeK_menu, Qt::Key_7, Qt::AltModifier);
    // The working folder holds no help file, so each run of the help command shows one message:
    // one after the key, two after the click below.
    EXPECT_EQ(dialogs.shown.size(), 1u) << "Alt+7";

    resizeMainWindow(1600, 500); // wide enough for every item to show on the menu bar
    QMenuBar* bar = VeK_menu->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action("help")).center());
    EXPECT_EQ(dialogs.shown.size(), 2u) << "help by mouse";
}

TEST_F(AppTest, ShowHandlerPlacesTheExitButtonAndTheFontDisplay)
{
    start();
    resizeMainWindow(1000, 500);
    // The handler ran once at start-up for the full-screen size; it is called again because a
    // resize alone moves only the button.
    VeK_menu->FormShow();
    const QPushButton* button = exitButton();
    expectExitButtonAt(100, "FormShow");
    // Place plus height is used instead of QRect::bottom(), which is one pixel less and would put
    // each sum below off by one.
    const int bottom = button->y() + button->height();
    const int right = button->x() + button->width();
    const auto* label = control<QLabel>("L_font");
    const auto* name = control<QLineEdit>("E_font_app");
    const auto* size = control<QLineEdit>("E_font_size");
    // The three controls form a chain, each placed from the right edge of the one before. With a
    // client area 1000 wide and the design widths, the button runs from 448 to 552, the label
    // starts at 552 + 280 = 832, the name at 832 + 38 + 10 = 880 and the size at 880 + 140 + 20 =
    // 1040.
    EXPECT_EQ(label->pos(), QPoint(right + 280, bottom + 18));
    EXPECT_EQ(name->pos(), QPoint(label->x() + label->width() + 10, bottom + 15));
    EXPECT_EQ(size->pos(), QPoint(name->x() + name->width() + 20, bottom + 15));
}

TEST_F(AppTest, ResizeMovesOnlyTheExitButtonAndEveryCommandMovesItBack)
{
    start();
    const QStringList fontDisplay = {QStringLiteral("L_font"), QStringLiteral("E_font_app"),
                                     QStringLiteral("E_font_size")};
    // The places are taken as a list, so that one comparison shows whether any of the three
    // controls moved.
    auto fontPlaces = [&] {
        QList<QPoint> places;
        for (const QString& name : fontDisplay)
            places << VeK_menu->findChild<QWidget*>(name)->pos();
        return places;
    };
    const QList<QPoint> before = fontPlaces();
    resizeMainWindow(900, 420);
    expectExitButtonAt(50, "after resize");
    EXPECT_EQ(fontPlaces(), before);

    const struct {
        const char* command;
        int offset;
    } commands[] = {
        {"Import", 100},
        {"query_VeK_Index", 100},
        {"maintain_VeK_idx", 100},
        {"maintain_Authors", 100},
        {"maintain_subjects", 100},
        {"maintain_cross_issue_date", 100},
        {"about", 140},
    };
    int width = 900;
    for (const auto& c : commands) {
        // Each round makes the window 10 pixels narrower, from 890 down to 830. A resize to the
        // same size would send no event, and the button would stay where the last command put it
        // instead of going back to offset 50.
        resizeMainWindow(width -= 10, 420);
        expectExitButtonAt(50, c.command);
        action(c.command)->trigger();
        expectExitButtonAt(c.offset, c.command);
    }
}

TEST_F(AppTest, ChildWindowsLieInFrontOfTheClientAreaControls)
{
    start();
    auto* form = new VekForm;
    QMdiSubWindow* frame = VeK_menu->addChildForm(form);
    EXPECT_EQ(frame->mdiArea(), VeK_menu->mdiArea());
    EXPECT_FALSE(form->isFormVisible());
    // The window is laid 20 pixels beyond the button on every side, hence 40 more in width and
    // height, so the middle of the button is surely covered.
    const QRect button = exitButton()->geometry();
    form->setFormLeft(button.left() - 20);
    form->setFormTop(button.top() - 20);
    form->setFormWidth(button.width() + 40);
    form->setFormHeight(button.height() + 40);
    form->showForm();
    QWidget* atButton = VeK_menu->mdiArea()->viewport()->childAt(button.center());
    // childAt returns the innermost widget at the point, which may be the frame or something
    // inside it, so both are accepted.
    EXPECT_TRUE(atButton == frame || frame->isAncestorOf(atButton));
    frame->close();
    EXPECT_FALSE(form->isFormVisible());
    // childAt passes over hidden widgets, so the button is found again only if the frame is really
    // gone from that point.
    EXPECT_EQ(VeK_menu->mdiArea()->viewport()->childAt(button.center()), exitButton());
}

// A work window that counts its show handler.
class CountingForm : public VekForm {
public:
    // A count, not a flag, since the tests must tell one run of the handler from two.
    int shows = 0;
    void FormShow() override { ++shows; }
};

TEST_F(AppTest, ShowingAVisibleWorkWindowOnlyBringsItToTheFront)
{
    start();
    // The second window is shown last and is therefore the active one, so the later change to the
    // first can only come from showing it again.
    CountingForm* forms[] = {new CountingForm, new CountingForm};
    QMdiSubWindow* frames[] = {VeK_menu->addChildForm(forms[0]), VeK_menu->addChildForm(forms[1])};
    forms[0]->showForm();
    forms[1]->showForm();
    ASSERT_EQ(VeK_menu->mdiArea()->activeSubWindow(), frames[1]);
    // The place serves as a mark: it must still be 33 after the second showForm, which may raise
    // the window but not place it anew.
    forms[0]->setFormLeft(33);
    forms[0]->showForm();
    EXPECT_EQ(VeK_menu->mdiArea()->activeSubWindow(), frames[0]);
    EXPECT_EQ(forms[0]->shows, 1);
    EXPECT_EQ(forms[0]->formLeft(), 33);

    // A minimised window comes back as well, without its show handler.
    frames[0]->showMinimized();
    forms[0]->showForm();
    EXPECT_FALSE(frames[0]->isMinimized());
    EXPECT_EQ(forms[0]->shows, 1);

    // Hidden and shown again, the show handler runs again.
    forms[0]->hideForm();
    forms[0]->showForm();
    EXPECT_EQ(forms[0]->shows, 2);
}

TEST_F(AppTest, ExitButtonAndExitCommandCloseTheMainWindow)
{
    // Each way out needs a program of its own, so every round starts the windows and destroys them
    // again.
    for (const bool byButton : {true, false}) {
        start();
        if (byButton)
            QTest::mouseClick(exitButton(), Qt::LeftButton);
        else
            action("file_exit")->trigger();
        // A closed main window is only hidden and exists until destroyApplicationWindows, so it
        // can still be asked here.
        EXPECT_FALSE(VeK_menu->isVisible()) << byButton;
        destroyApplicationWindows();
    }
}

TEST_F(AppTest, ClosingTheMainWindowEndsTheEventLoopWhileAboutIsOpen)
{
    start();
    action("about")->trigger();
    ASSERT_TRUE(zel_about->isVisible());
    bool closed = false;
    // The timer fires only once exec() below runs, so the window is closed from inside the event
    // loop, as a user would do it. The variables caught by reference live until the test ends,
    // longer than the loop.
    QTimer::singleShot(0, VeK_menu, [&] { closed = VeK_menu->close(); });
    // A watchdog, so that a fault shows as a failure instead of a hang.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    watchdog.start(10000);
    // This returns when closing the main window ends the loop although the about window is still
    // open; otherwise the watchdog ends it after 10 seconds and timedOut tells why.
    QApplication::exec();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(timedOut);
}

TEST_F(AppTest, WithoutSettingsTheFontDisplayKeepsItsDesignTexts)
{
    // The program's own settings file exists, but the working folder has no "VeK_Indexes.ini".
    QTemporaryDir elsewhere;
    const QString programSettings = elsewhere.filePath(QStringLiteral("VeK_Indexes.ini"));
    // This file holds a good font, so a size of 30 would show at once if it were used. The file in
    // the working folder decides whether a saved font counts at all, while its values come from
    // the program's own settings file; in most other tests both are the same file.
    writeBytes(programSettings, "[Settings]\nFont=DejaVu Serif\nFontSize=30\n");
    setSettingsFilePathForTesting(programSettings);
    start();
    EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), QStringLiteral("E_font_app"));
    EXPECT_EQ(control<QLineEdit>("E_font_size")->text(), QStringLiteral("E_font_size"));
    EXPECT_EQ(VeK_menu->font(), QApplication::font(VeK_menu));
}

TEST_F(AppTest, SavedFontIsAppliedToTheMainWindowAndShown)
{
    // The sizes 6 and 72 are the ends of the range allowed; their neighbours 5 and 73 are in the
    // test of bad sizes.
    const struct {
        QByteArray settings;
        const char* family;
        int size;
    } cases[] = {
        {"[Settings]\nFont=DejaVu Serif\nFontSize=14\n", "DejaVu Serif", 14},
        {"[Settings]\r\nFont=\r\nFontSize=12\r\n", "", 12},                   // an empty name is set as it is
        {"[Settings]\nFont=DejaVu Serif\nFontSize=6\n", "DejaVu Serif", 6},   // the smallest readable size
        {"[Settings]\nFont=DejaVu Serif\nFontSize=72\n", "DejaVu Serif", 72}, // and the largest
    };
    for (const auto& c : cases) {
        writeBytes(workingSettings(), c.settings);
        start();
        const QString family = QString::fromLatin1(c.family);
        EXPECT_EQ(VeK_menu->font().family(), family);
        EXPECT_EQ(VeK_menu->font().pointSize(), c.size);
        // The button was given no font by the test, so this shows that the font of the window
        // reaches its controls.
        EXPECT_EQ(exitButton()->font().family(), family);
        EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), family);
        EXPECT_EQ(control<QLineEdit>("E_font_size")->text(), QString::number(c.size));
        EXPECT_TRUE(dialogs.shown.empty());
        // The settings are read at start-up, so the next case needs windows created anew.
        destroyApplicationWindows();
    }
}

TEST_F(AppTest, ASettingsFileThatCannotBeReadIsReportedByName)
{
    // The working folder's marker is there, but the program's settings file is a folder.
    writeBytes(workingSettings(), "[Settings]\nFont=DejaVu Serif\nFontSize=14\n");
    QTemporaryDir elsewhere;
    const QString unreadable = elsewhere.filePath(QStringLiteral("VeK_Indexes.ini"));
    // A folder under the name of the file exists but cannot be read as one, which works without
    // changing any access rights.
    ASSERT_TRUE(QDir().mkdir(unreadable));
    setSettingsFilePathForTesting(unreadable);
    start();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString expected =
        QStringLiteral("The settings file \"%1\" cannot be read: ").arg(QDir::toNativeSeparators(unreadable));
    // Only the start of the message is compared here, since the reason follows it; the reasons
    // have a test of their own further below.
    EXPECT_TRUE(dialogs.lastText().startsWith(expected)) << dialogs.lastText().toStdString();
    EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), QStringLiteral("E_font_app"));
    EXPECT_EQ(VeK_menu->font(), QApplication::font(VeK_menu));
}

TEST_F(AppTest, BadFontSizeIsOneWarningAtStartUpAndNeitherSizeNorFamilyIsUsed)
{
    // The values reach the check in different ways: "abc" and the empty text are no numbers,
    // 99999999999 does not fit a 32-bit integer, 2147483647 just fits and is only too large, and 5
    // and 73 lie one step outside the range.
    const struct {
        const char* name;
        QByteArray settings;
        const char* value;
    } cases[] = {
        {"not a number", "[Settings]\r\nFont=DejaVu Serif\r\nFontSize=abc\r\n", "abc"},
        {"empty", "[Settings]\nFont=DejaVu Serif\nFontSize=\n", ""},
        {"too large", "[Settings]\nFont=DejaVu Serif\nFontSize=99999999999\n", "99999999999"},
        {"largest integer", "[Settings]\nFont=DejaVu Serif\nFontSize=2147483647\n", "2147483647"},
        {"above 72", "[Settings]\nFont=DejaVu Serif\nFontSize=73\n", "73"},
        {"100", "[Settings]\nFont=DejaVu Serif\nFontSize=100\n", "100"},
        {"below 6", "[Settings]\nFont=DejaVu Serif\nFontSize=5\n", "5"},
        {"zero", "[Settings]\nFont=DejaVu Serif\nFontSize=0\n", "0"},
        {"negative", "[Settings]\nFont=DejaVu Serif\nFontSize=-5\n", "-5"},
    };
    // The font is taken before the first start of this test, so that none of the cases can have
    // changed what the windows are compared with.
    const QFont design = QApplication::font(VeK_menu);
    for (const auto& c : cases) {
        dialogs.shown.clear();
        writeBytes(workingSettings(), c.settings);
        start();
        // Every window shown afterwards keeps the design font without a second message.
        for (const char* command : {"query_VeK_Index", "maintain_Authors", "about"})
            action(command)->trigger();
        // Start-up and three commands have each shown a window by now; if each of them read the
        // bad size again, there would be more than one box.
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        const ScriptedDialogs::Shown& box = dialogs.shown.front();
        EXPECT_EQ(box.kind, ScriptedDialogs::Kind::Warning) << c.name << ": a plain warning with one OK";
        EXPECT_EQ(box.title, QStringLiteral("Velkaro index")) << c.name;
        const QString file = QDir::toNativeSeparators(settingsFilePath());
        EXPECT_EQ(box.text,
                  QStringLiteral("The settings file \"%1\" holds FontSize=%2: the font size must be a "
                                 "whole number from 6 to 72. The windows keep their design font.")
                      .arg(file, QLatin1String(c.value)))
            << c.name;
        // The family in the file is a good one, yet it must not be used either: a bad size drops
        // the whole saved font.
        for (QWidget* w : {static_cast<QWidget*>(VeK_menu), static_cast<QWidget*>(v_vek_idx_query_g),
                           static_cast<QWidget*>(zel_about)}) {
            EXPECT_EQ(w->font().family(), design.family()) << c.name;
            EXPECT_EQ(w->font().pointSize(), design.pointSize()) << c.name;
        }
        EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), QStringLiteral("E_font_app")) << c.name;
        EXPECT_TRUE(VeK_menu->isVisible()) << c.name;
        EXPECT_EQ(dialogs.terminated, 0);
        destroyApplicationWindows();
    }
}

// Only a regular file of at most 1 MiB is read; anything else is named, and the design font stays.
TEST_F(AppTest, ASettingsFileThatIsNoSmallRegularFileIsNamedAndNotRead)
{
    QTemporaryDir elsewhere;
    const QString program = elsewhere.filePath(QStringLiteral("VeK_Indexes.ini"));
    const struct {
        const char* name;
        // Puts the object to be tested at the settings path. An ASSERT that fails in here leaves
        // only this function, and the checks after start() then show the fault.
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(program).constData(), 0600), 0); },
         "it is not a regular file"},
        {"a link to an endless device",
         [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), program)); }, "it is not a regular file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(program)); }, "it is not a regular file"},
        {"larger than 1 MiB",
         [&] {
             // The file begins with a good font and is filled up with kMaxBytes semicolons, so it
             // exceeds the limit by the length of its first lines. If only its beginning were
             // read, the font of 14 points would be applied and the test would fail.
             writeBytes(program,
                        "[Settings]\nFont=DejaVu Serif\nFontSize=14\n" + QByteArray(IniFile::kMaxBytes, ';'));
         },
         "it is larger than 1 MiB"},
    };
    writeBytes(workingSettings(), "[Settings]\nFont=DejaVu Serif\nFontSize=14\n");
    setSettingsFilePathForTesting(program);
    const QFont design = QApplication::font(VeK_menu);
    for (const auto& c : cases) {
        dialogs.shown.clear();
        // The object of the case before must go first. One call takes files, pipes and links,
        // without touching what a link points to, the other takes an empty folder; the one that
        // does not fit simply fails, so its result is not looked at.
        QFile::remove(program);
        QDir().rmdir(program);
        c.make();
        start();
        // A second window is opened to show that the file is not tried again: the message must
        // still be the only one.
        action("maintain_Authors")->trigger();
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Warning) << c.name;
        EXPECT_EQ(
            dialogs.lastText(),
            QStringLiteral("The settings file \"%1\" cannot be read: %2. The windows keep their design font.")
                .arg(QDir::toNativeSeparators(program), QLatin1String(c.reason)))
            << c.name;
        EXPECT_EQ(VeK_menu->font(), design) << c.name;
        EXPECT_EQ(authors->font().pointSize(), design.pointSize()) << c.name;
        destroyApplicationWindows();
    }
    QFile::remove(program);
}

TEST_F(AppTest, TheSettingsFileIsReadOncePerStart)
{
    writeBytes(workingSettings(), "[Settings]\nFont=DejaVu Serif\nFontSize=13\n");
    start();
    // A change of the file while the program runs is not read: the font of the start stays.
    writeBytes(workingSettings(), "[Settings]\nFont=DejaVu Sans\nFontSize=20\n");
    // This window is shown for the first time after the file was changed, so it would have 20
    // points if showing a window read the file.
    action("maintain_Authors")->trigger();
    EXPECT_EQ(authors->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(authors->font().pointSize(), 13);
    destroyApplicationWindows();
    // The next start reads it.
    start();
    // The new size shows that what was read is kept for one run of the windows and not for the
    // whole process.
    EXPECT_EQ(VeK_menu->font().pointSize(), 20);
    EXPECT_TRUE(dialogs.shown.empty());
}

// A fault of the database shows the standard error box; its Cancel ends the program the way Exit does: an
// edit in progress is written first.
TEST_F(AppTest, CancelInTheErrorBoxWritesTheEditsInProgressAndEndsTheProgram)
{
    // The record is put in before start-up, so that the authors window has a row to edit when it
    // opens.
    db.exec(QStringLiteral("insert into authors (pk_authors, author_name) values (1, 'Walker, K.')"));
    start();
    action("maintain_Authors")->trigger();
    type(child<QPlainTextEdit>(authors, QStringLiteral("DBM_notes")), QStringLiteral("typed, not posted"));
    // Without this view the query fails in the database, which brings up the standard error box;
    // the authors table is left whole, so the pending edit can still be written.
    db.exec(QStringLiteral("drop view v_vek_idx"));
    action("query_VeK_Index")->trigger();
    // The answer must be set before the clicks, because the box is answered while the second click
    // is still being handled.
    dialogs.answers = {Dialogs::Answer::Cancel};
    click(v_vek_idx_query_g, QStringLiteral("Btn_EntQry"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_ExecQry"));
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.shown.back().isStandardError()) << dialogs.lastText().toStdString();
    // The scripted dialogs count the end of the program instead of ending it, so the test can go
    // on and look at the database.
    EXPECT_EQ(dialogs.terminated, 1);
    // The note was typed and never posted by the test, so it can only have reached the table
    // through the way out of the program.
    EXPECT_EQ(db.scalar(QStringLiteral("select notes from authors where pk_authors = 1")),
              QStringLiteral("typed, not posted"));
}

TEST_F(AppTest, CancelInTheErrorBoxAsksWhenAnEditCannotBeWrittenAndTheUserMayStay)
{
    db.exec(QStringLiteral("insert into authors (pk_authors, author_name) values (1, 'Walker, K.'), "
                           "(2, 'Brown, A.')"));
    start();
    action("maintain_Authors")->trigger();
    // The first author is given the key of the second, so the table refuses the edit, and the
    // program cannot end without losing it.
    type(child<QLineEdit>(authors, QStringLiteral("DBE_pk_authors")), QStringLiteral("2")); // a key taken
    db.exec(QStringLiteral("drop view v_vek_idx"));
    action("query_VeK_Index")->trigger();
    // Cancel in the error box; the edit is refused ("Error"); Cancel in the exit question: the user stays.
    dialogs.answers = {Dialogs::Answer::Cancel, Dialogs::Answer::Cancel};
    click(v_vek_idx_query_g, QStringLiteral("Btn_EntQry"));
    click(v_vek_idx_query_g, QStringLiteral("Btn_ExecQry"));
    EXPECT_EQ(dialogs.terminated, 0);
    EXPECT_TRUE(VeK_menu->isVisible());
    // At least three boxes are expected: the error of the query, the refusal of the edit and the
    // question whether to leave.
    ASSERT_GE(dialogs.shown.size(), 3u);
    EXPECT_TRUE(dialogs.shown.front().isStandardError());
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("Leave the program")))
        << dialogs.lastText().toStdString();
    // The refused key must still stand in its field, so that the user who stays can correct it.
    EXPECT_EQ(textOf(child<QLineEdit>(authors, QStringLiteral("DBE_pk_authors"))), QStringLiteral("2"));
}

TEST_F(AppTest, FontCommandWritesTheSettingsFileBesideTheProgramAndAppliesTheFontAtOnce)
{
    // The program's settings file is elsewhere than the working folder and holds more than the font.
    QTemporaryDir programDir;
    const QString programSettings = programDir.filePath(QStringLiteral("VeK_Indexes.ini"));
    // The file has a comment, another key between the two of the font, a second section that also
    // has a Font key, and CR LF line ends, so a save that touches more than its own two lines is
    // seen.
    writeBytes(programSettings, "; my notes\r\n[Settings]\r\nFont=Old\r\nWindow=max\r\nFontSize=8\r\n"
                                "\r\n[Other]\r\nFont=Keep\r\n");
    setSettingsFilePathForTesting(programSettings);
    start();
    action("maintain_Authors")->trigger(); // an open window
    const auto* name = control<QLineEdit>("E_font_app");
    const auto* size = control<QLineEdit>("E_font_size");

    dialogs.fonts = {QFont(QStringLiteral("DejaVu Serif"), 14)};
    action("chosefont")->trigger();
    // The scripted dialog records the font it was opened with; the font it returned is checked
    // through the file and the windows.
    ASSERT_EQ(dialogs.fontAsked.size(), 1u);
    // Without a saved font, the dialog opens on the design font in the family that draws it here.
    EXPECT_EQ(dialogs.fontAsked[0].family(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
    // This holds only on a computer without Arial, where another family draws it; with Arial
    // installed this check would fail.
    EXPECT_NE(dialogs.fontAsked[0].family(), QStringLiteral("Arial"));
    EXPECT_EQ(dialogs.fontAsked[0].pointSize(), 11);
    EXPECT_FALSE(dialogs.fontAsked[0].fixedPitch());
    // Only the values of Font and FontSize in the first section differ from the input above;
    // order, blank line and line ends are the same.
    EXPECT_EQ(readBytes(programSettings), "; my notes\r\n[Settings]\r\nFont=DejaVu Serif\r\nWindow=max\r\n"
                                          "FontSize=14\r\n\r\n[Other]\r\nFont=Keep\r\n");
    EXPECT_EQ(name->text(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(size->text(), QStringLiteral("14"));
    // Every window has the font at once, open or not, and so have the boxes and tool tips shown later.
    for (QWidget* w : {static_cast<QWidget*>(VeK_menu), static_cast<QWidget*>(authors),
                       static_cast<QWidget*>(v_vek_idx_query_g), static_cast<QWidget*>(zel_about)}) {
        EXPECT_EQ(w->font().family(), QStringLiteral("DejaVu Serif")) << w->objectName().toStdString();
        EXPECT_EQ(w->font().pointSize(), 14) << w->objectName().toStdString();
    }
    EXPECT_EQ(QApplication::font().pointSize(), 14);
    EXPECT_EQ(QToolTip::font().pointSize(), 14);

    // The next dialog opens on the font in force.
    action("chosefont")->trigger();
    // No font was left for this second dialog, so it counts as cancelled; it still records the
    // font it opened with and changes nothing.
    ASSERT_EQ(dialogs.fontAsked.size(), 2u);
    EXPECT_EQ(dialogs.fontAsked[1].family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(dialogs.fontAsked[1].pointSize(), 14);
    EXPECT_TRUE(dialogs.shown.empty());

    // A size the settings file could not hold is refused with a plain warning.
    dialogs.fonts = {QFont(QStringLiteral("DejaVu Serif"), 100)};
    // The size 100 lies above 72, so a file holding it would be refused at the next start; the
    // windows therefore keep their 14 points.
    action("chosefont")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Warning);
    EXPECT_TRUE(dialogs.lastText().contains(QStringLiteral("must be a whole number from 6 to 72")));
    EXPECT_EQ(VeK_menu->font().pointSize(), 14);
}

TEST_F(AppTest, CancelInTheFontDialogChangesNothing)
{
    QTemporaryDir programDir;
    const QString programSettings = programDir.filePath(QStringLiteral("VeK_Indexes.ini"));
    setSettingsFilePathForTesting(programSettings);
    start();
    const QFont before = VeK_menu->font();
    action("chosefont")->trigger();
    ASSERT_EQ(dialogs.fontAsked.size(), 1u);
    // Cancelling must not create the file either; the second half below checks that a file already
    // there stays the same to the byte.
    EXPECT_FALSE(QFileInfo::exists(programSettings)) << "nothing is written";
    EXPECT_EQ(VeK_menu->font(), before);

    writeBytes(programSettings, "[Settings]\nFont=DejaVu Serif\nFontSize=14\n");
    action("chosefont")->trigger();
    EXPECT_EQ(readBytes(programSettings), "[Settings]\nFont=DejaVu Serif\nFontSize=14\n");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AppTest, SettingsFileThatCannotBeWrittenIsReported)
{
    // The path leads through a plain file as if it were a folder, so it cannot be opened for
    // writing, whatever rights the user has.
    writeBytes(db.dir() + QStringLiteral("/plain"), "a file, not a folder");
    const QString target = QDir::toNativeSeparators(db.dir() + QStringLiteral("/plain/VeK_Indexes.ini"));
    setSettingsFilePathForTesting(target);
    start();
    dialogs.fonts = {QFont(QStringLiteral("DejaVu Serif"), 14)};
    action("chosefont")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString start = QStringLiteral("The settings file \"%1\" cannot be written: ").arg(target);
    EXPECT_TRUE(dialogs.lastText().startsWith(start)) << dialogs.lastText().toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, ScriptedDialogs::Kind::Error) << "not a fault of the database";
}

TEST_F(AppTest, HelpOpensTheFileOfTheWorkingFolderOrSaysItIsMissing)
{
    start();
    const QString helpPath = db.dir() + QStringLiteral("/VeK_Indexes_help.htm");
    writeBytes(helpPath, "<html></html>");
    action("help")->trigger();
    ASSERT_EQ(dialogs.urls.size(), 1u);
    // The address is made from the absolute path, since a browser started with another current
    // folder could not find a relative one.
    EXPECT_EQ(dialogs.urls[0], QUrl::fromLocalFile(QFileInfo(helpPath).absoluteFilePath()));
    EXPECT_TRUE(dialogs.shown.empty());

    // The help file beside the program does not count: only the working folder is searched.
    QTemporaryDir other;
    ASSERT_TRUE(QDir::setCurrent(other.path()));
    action("help")->trigger();
    // The count is still that of the first call, so nothing was opened from the old folder.
    EXPECT_EQ(dialogs.urls.size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Velkaro index"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The Help file doesn't exist in the ") +
                                         QDir::toNativeSeparators(QDir::currentPath()) +
                                         QStringLiteral(" directory."));
    EXPECT_FALSE(dialogs.shown[0].withCancel);
    // The process must leave the temporary folder before the end of this scope, where
    // QTemporaryDir removes it; later tests would otherwise run in a folder that no longer exists.
    db.chdir();
}

TEST_F(AppTest, HelpThatNoBrowserOpensNamesTheFileToOpenByHand)
{
    start();
    const QString helpPath = db.dir() + QStringLiteral("/VeK_Indexes_help.htm");
    writeBytes(helpPath, "<html></html>");
    // The opener refuses at once here, so the message is there when trigger() returns; in the next
    // test the error comes later.
    dialogs.urlsOpen = false;
    action("help")->trigger();
    ASSERT_EQ(dialogs.urls.size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Velkaro index"));
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("The manual could not be opened")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_TRUE(
        dialogs.shown[0].text.contains(QDir::toNativeSeparators(QFileInfo(helpPath).absoluteFilePath())))
        << dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(dialogs.shown[0].withCancel);
}

TEST_F(AppTest, HelpWhoseBrowserFailsNamesTheFile)
{
    start();
    const QString helpPath = db.dir() + QStringLiteral("/VeK_Indexes_help.htm");
    writeBytes(helpPath, "<html></html>");
    // The opener starts well and ends with this code, so the fault is known only after the command
    // has returned.
    dialogs.urlExitCode = 4;
    action("help")->trigger();
    // The message arrives through the event loop, so the test must wait for it and cannot look
    // right after the trigger.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.shown.empty(); }));
    EXPECT_EQ(
        dialogs.lastText(),
        QStringLiteral("The manual could not be opened: the web browser reported an error (exit code 4). "
                       "Please open the file %1 in a web browser yourself.")
            .arg(QDir::toNativeSeparators(QFileInfo(helpPath).absoluteFilePath())));
}

// The system's opener is run by the program itself, so that its exit code is known.
TEST(HelpOpener, AnOpenerThatEndsWithAnErrorIsReportedWithItsCode)
{
    QTemporaryDir bin;
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    // A small script plays the system's opener: it writes the address it was given to a file
    // beside itself and ends with code 4.
    writeBytes(opener, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/asked\"\nexit 4\n");
    QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder of the script is put in front of the search path, so that the script is found
    // before an opener installed on the system.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    setDialogs(nullptr); // the program's own dialogs
    // Empty means that nothing was reported yet, which a plain number could not tell from a code
    // of 0. The callback holds a reference to it, so the test waits for the report before the
    // variable goes out of scope.
    std::optional<int> failed;
    const QUrl url = QUrl::fromLocalFile(bin.filePath(QStringLiteral("VeK_Indexes_help.htm")));
    // True means only that the opener was started; its failure follows through the callback.
    EXPECT_TRUE(dialogs().openUrl(url, [&](int code) { failed = code; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }));
    EXPECT_EQ(failed.value_or(0), 4);
    // echo ends its output with a line break, which is trimmed before the comparison.
    EXPECT_EQ(readBytes(bin.filePath(QStringLiteral("asked"))).trimmed(), url.toString().toUtf8());
    // The environment belongs to the whole process, so the old search path is put back for the
    // tests that follow.
    qputenv("PATH", path);
}

TEST(SettingsFile, IsTheProgramPathWithTheExtensionIni)
{
    // Only the last extension is replaced, so "VeK.Indexes.bin" gives "VeK.Indexes.ini", and the
    // dot in the folder "vek.d" is not taken for the start of one.
    const struct {
        const char *program, *settings;
    } cases[] = {
        {"/opt/vek/VeK_Indexes", "/opt/vek/VeK_Indexes.ini"},
        {"C:/Apps/VeK_Indexes.exe", "C:/Apps/VeK_Indexes.ini"},
        {"/opt/vek.d/VeK_Indexes", "/opt/vek.d/VeK_Indexes.ini"},
        {"/opt/vek/VeK.Indexes.bin", "/opt/vek/VeK.Indexes.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(settingsFilePathFor(QString::fromLatin1(c.program)), QString::fromLatin1(c.settings))
            << c.program;

    const QFileInfo program(QCoreApplication::applicationFilePath());
    // This needs the override of the path to be empty, as each TearDown leaves it; with a path
    // still set for testing, the comparison would fail.
    EXPECT_EQ(settingsFilePath(),
              program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".ini"));
}

} // namespace
