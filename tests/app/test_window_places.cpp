#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "forms/FontSettings.h"
#include "forms/WindowPlaces.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_subjects.h"
#include "support/Files.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

// Windows open where the user left them, in this run and at the next start.

namespace {

class WindowPlacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(settings());
    }
    void TearDown() override
    {
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
    QString settings() const { return db.dir() + QStringLiteral("/VeK_Indexes.ini"); }
    void start()
    {
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
    }
    static void show(const char* command)
    {
        VeK_menu->findChild<QAction*>(QLatin1String(command))->trigger();
        QCoreApplication::processEvents();
    }
    // Drags the window by its title bar, as the user does.
    static void drag(VekForm* form, QPoint by)
    {
        QWidget* frame = form->frame();
        // Through the main window's native window, as the system delivers a drag.
        QWindow* window = VeK_menu->windowHandle();
        const QPoint grip = frame->mapTo(VeK_menu, QPoint(frame->width() / 3, 8));
        QTest::mousePress(window, Qt::LeftButton, {}, grip);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window, grip + by * step / 4);
        QTest::mouseRelease(window, Qt::LeftButton, {}, grip + by);
    }

    ScriptedDialogs dialogs;
    TestDb db{sampleRows()};
};

TEST_F(WindowPlacesTest, AWindowTheUserMovedOpensThereAgainAndAtTheNextStart)
{
    writeBytes(settings(), "[Settings]\nFont=DejaVu Sans\nFontSize=10\n");
    start();
    show("maintain_Authors");
    const QPoint first = authors->frame()->pos();
    drag(authors, {60, 40});
    ASSERT_NE(authors->frame()->pos(), first);
    // The place the user chose, as the client area holds it (this screen is narrower than the window).
    const QPoint moved = placeOnto(QRect(authors->frame()->pos(), authors->frame()->size()),
                                   VeK_menu->mdiArea()->viewport()->rect());
    // Shown again in this run: where the user left it, not where its show handler puts it.
    authors->hideForm();
    show("maintain_Authors");
    EXPECT_EQ(authors->frame()->pos(), moved);
    // A window the user did not move keeps the place its show handler gives.
    show("maintain_subjects");
    const QPoint subjectsPlace = subjects->frame()->pos();

    EXPECT_TRUE(VeK_menu->close());
    const QByteArray written = readBytes(settings());
    EXPECT_TRUE(written.startsWith("[Settings]\nFont=DejaVu Sans\nFontSize=10\n[Windows]\nauthors="))
        << written.toStdString();
    EXPECT_FALSE(written.contains("subjects=")) << written.toStdString();
    destroyApplicationWindows();

    start();
    show("maintain_Authors");
    EXPECT_EQ(authors->frame()->pos(), moved);
    EXPECT_EQ(VeK_menu->font().pointSize(), 10) << "the font is read as before";
    show("maintain_subjects");
    EXPECT_EQ(subjects->frame()->pos(), subjectsPlace);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(WindowPlacesTest, APlaceBeyondASmallerScreenIsMovedOntoIt)
{
    writeBytes(settings(), "[Windows]\nauthors=5000,4000,815,275\nsubjects=-300,-200,400,300\n");
    start();
    EXPECT_TRUE(dialogs.shown.empty()) << "a file of places alone holds no font";
    for (VekForm* form : {static_cast<VekForm*>(authors), static_cast<VekForm*>(subjects)}) {
        show(form == authors ? "maintain_Authors" : "maintain_subjects");
        // Its top left on the client area; wholly on it unless it is larger.
        const QRect room = VeK_menu->mdiArea()->viewport()->rect();
        const QRect g = form->frame()->geometry();
        EXPECT_TRUE(g.x() >= 0 && g.y() >= 0 && (g.right() <= room.right() || g.x() == 0) &&
                    (g.bottom() <= room.bottom() || g.y() == 0))
            << form->objectName().toStdString() << ": " << form->frame()->x() << "," << form->frame()->y()
            << " " << form->frame()->width() << "x" << form->frame()->height() << " in " << room.width()
            << "x" << room.height();
    }
    EXPECT_EQ(subjects->formWidth(), 400) << "a window the user can size keeps the size the user gave";
    EXPECT_EQ(authors->formWidth(), 815);
}

TEST(WindowPlace, TextsThatAreNoPlaceAreIgnored)
{
    EXPECT_EQ(placeFromText(QStringLiteral("10, 20,300,200")), QRect(10, 20, 300, 200));
    for (const char* bad : {"", "1,2,3", "a,b,c,d", "1,2,0,5", "1,2,3,-4", "1,2,3,4,5", "999999,0,10,10"})
        EXPECT_FALSE(placeFromText(QLatin1String(bad)).isValid()) << bad;
    EXPECT_EQ(placeOnto({900, 700, 300, 200}, {0, 0, 1000, 800}), QPoint(700, 600));
    EXPECT_EQ(placeOnto({-50, -20, 300, 200}, {0, 0, 1000, 800}), QPoint(0, 0));
    EXPECT_EQ(placeOnto({500, 500, 1300, 200}, {0, 0, 1000, 800}), QPoint(0, 500));
}

} // namespace

// The manual shows a picture of every window, the one the picture script drew from the program.
TEST(ManualPictures, EveryWindowIsShownWithThePictureOfTheProgram)
{
    QFile manual(QStringLiteral(VEK_HELP_FILE));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manual.readAll());
    const QRegularExpression img(
        QStringLiteral(R"re(<img data-picture="([a-z_]+)" src="data:image/png;base64,([^"]*)")re"));
    QStringList shown;
    for (auto it = img.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        shown << m.captured(1);
        const QByteArray picture = readBytes(QStringLiteral(VEK_SOURCE_DIR "/data/pictures/") +
                                             m.captured(1) + QStringLiteral(".png"));
        EXPECT_FALSE(picture.isEmpty()) << m.captured(1).toStdString();
        EXPECT_EQ(QByteArray::fromBase64(m.captured(2).toLatin1()), picture) << m.captured(1).toStdString();
    }
    for (const char* window :
         {"main_window", "query_window", "query_grid", "index_entries", "authors", "subjects",
          "issue_calendar", "find_window", "import_window", "change_history", "about"})
        EXPECT_TRUE(shown.contains(QLatin1String(window))) << window;
}
