/*
 * Drives the about window through the running program and checks its fixed text, its place, and
 * how it is opened, closed and given a font. SetUp creates the program's windows over a test
 * database, and the tests then reach them through the globals VeK_menu and zel_about. The window
 * is opened by triggering the menu's action and left by a click in its memo, so both ways pass
 * through the program's own handlers. TearDown destroys the windows and takes the settings path
 * back, so that the next test starts afresh.
 */
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "common/Helpers.h"
#include "forms/FontSettings.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

class AboutTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    TestDb db;

    // The folder and the settings path must be set before the windows are created, because
    // start-up reads the saved font from there, and another font could change the sizes checked
    // below.
    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(db.dir() + QStringLiteral("/VeK_Indexes.ini"));
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
    static QPlainTextEdit* memo() { return zel_about->findChild<QPlainTextEdit*>(QStringLiteral("M_other")); }
    static void chooseAbout() { VeK_menu->findChild<QAction*>(QStringLiteral("about"))->trigger(); }
};

TEST_F(AboutTest, IsATopLevelWindowWithTheFixedText)
{
    EXPECT_EQ(zel_about->windowTitle(), QStringLiteral("About VeK index"));
    EXPECT_TRUE(zel_about->isWindow());
    EXPECT_EQ(zel_about->frame(), zel_about);
    // This is the size before the first showing; once shown, the window measures 560 by 575, as
    // the placement test checks.
    EXPECT_EQ(zel_about->size(), QSize(558, 583));
    const Qt::WindowFlags flags = zel_about->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);

    ASSERT_NE(memo(), nullptr);
    // The split keeps empty parts, so the 31 lines include the blank ones, and a line break at the
    // very end would count as one more.
    const QStringList lines = memo()->toPlainText().split(u'\n');
    ASSERT_EQ(lines.size(), 31);
    const struct {
        int line;
        const char* text;
    } fixed[] = {
        {7, ""},
        {13, " "},
        {20, ""},
        {23, " "},
        {24, "  Version:   0.9.05"},
        {25, "  Date: 2012.04.09    12:00"},
        {28, ""},
    };
    // The table counts lines from 1 and the list from 0, hence the - 1.
    for (const auto& f : fixed)
        EXPECT_EQ(lines[f.line - 1], QString::fromLatin1(f.text)) << "line " << f.line;
    for (int web : {10, 12, 16, 17, 18, 19})
        EXPECT_TRUE(lines[web - 1].startsWith(QStringLiteral("        https://"))) << "line " << web;
    // Every other line of text is a heading or statement (two blanks) or a continuation (three).
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty() || line.contains(QStringLiteral("https://")))
            continue;
        // The place of the first character that is no blank equals the number of leading blanks: "
        // Version:" gives 2.
        const qsizetype indent = line.indexOf(QRegularExpression(QStringLiteral("[^ ]")));
        EXPECT_TRUE(indent == 2 || indent == 3) << "line " << i + 1;
    }
}

TEST_F(AboutTest, IsPlacedFromItsDesignSizeFirstAndFromItsOwnSizeLater)
{
    // The main window's client area, below its menu bar.
    const int mw = VeK_menu->mdiArea()->viewport()->width();
    const int mh = VeK_menu->mdiArea()->viewport()->height();
    ASSERT_LT(mh, VeK_menu->height());
    // The first showing is centred with the design width, half of which is 279, the later ones
    // with 560, half of which is 280; so the window first lies one pixel further right.
    const struct {
        int width, height; // the size the placement starts from
    } showings[] = {{558, 583}, {560, 575}, {560, 575}};
    const QRect screen = zel_about->screen()->availableGeometry();
    for (const auto& s : showings) {
        chooseAbout();
        ASSERT_TRUE(zel_about->isVisible());
        // A place below the bottom of the screen is moved up until the window fits.
        const int top = half(mh) - half(s.height) + 250;
        // QRect::bottom() is one less than top plus height, so + 1 gives the true edge: on a
        // screen from 0 to 1080 it is 1079 + 1. The frame's height counts the title bar, and it is
        // read after the window was shown because the frame is not known earlier.
        const int fittingTop = screen.bottom() + 1 - zel_about->frameGeometry().height();
        EXPECT_EQ(zel_about->pos(), QPoint(half(mw) - half(s.width) + 50, std::min(top, fittingTop)))
            << s.width;
        EXPECT_EQ(zel_about->size(), QSize(560, 575));
        zel_about->close();
        EXPECT_FALSE(zel_about->isVisible());
    }
}

TEST_F(AboutTest, AboutWhileOpenOnlyBringsItToTheFront)
{
    chooseAbout();
    zel_about->move(10, 20);
    // The moved place and the typed text are marks: they would be lost if the second choice placed
    // or filled the window anew.
    memo()->setPlainText(QStringLiteral("typed"));
    chooseAbout();
    EXPECT_EQ(zel_about->pos(), QPoint(10, 20));
    EXPECT_EQ(memo()->toPlainText(), QStringLiteral("typed"));

    // Minimised, it is restored in its place.
    zel_about->showMinimized();
    chooseAbout();
    EXPECT_FALSE(zel_about->isMinimized());
    EXPECT_EQ(zel_about->pos(), QPoint(10, 20));
}

TEST_F(AboutTest, ClickInTheTextRestoresAMinimisedMainWindow)
{
    chooseAbout();
    QWidget* fontLabel = VeK_menu->findChild<QWidget*>(QStringLiteral("L_font"));
    fontLabel->move(1, 2); // the main window's show handler would move it
    VeK_menu->showMinimized();
    // A text edit gets its mouse events through its viewport, so the click is sent there and not
    // to the memo itself.
    QTest::mouseClick(memo()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(VeK_menu->isMinimized());
    // The label still lies where the test put it, which shows that the main window came back
    // without its show handler.
    EXPECT_EQ(fontLabel->pos(), QPoint(1, 2));
    EXPECT_TRUE(VeK_menu->isFullScreen());
    EXPECT_FALSE(zel_about->isVisible());
}

TEST_F(AboutTest, ClickInTheTextHidesItAndBringsTheMainWindowBack)
{
    chooseAbout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zel_about));
    QTest::mouseClick(memo()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(zel_about->isVisible());
    EXPECT_TRUE(VeK_menu->isVisible());
    // The window system activates a window some time after it was asked to, so the test waits
    // instead of looking once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
}

TEST_F(AboutTest, AChosenFontIsAppliedAtOnceWhileTheWindowIsOpen)
{
    chooseAbout();
    // The scripted font dialog hands out this font when the command asks for one, so it must be
    // set before the trigger.
    dialogs.fonts = {QFont(QStringLiteral("DejaVu Serif"), 13)};
    VeK_menu->findChild<QAction*>(QStringLiteral("chosefont"))->trigger();
    EXPECT_TRUE(zel_about->isVisible());
    EXPECT_EQ(memo()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(memo()->font().pointSize(), 13);
    EXPECT_TRUE(dialogs.shown.empty());
}

} // namespace
