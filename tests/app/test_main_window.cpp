#include "app/FontSettings.h"
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/VekForm.h"
#include "app/frm_vek_menu.h"
#include "common/Helpers.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
#include <gtest/gtest.h>

#include "support/Files.h"

namespace {

template <typename W> W* control(const char* name)
{
    return VeK_menu->findChild<W*>(QString::fromLatin1(name));
}
QAction* action(const char* name) { return control<QAction>(name); }
QPushButton* exitButton() { return control<QPushButton>("Btn_Exit"); }

// The program's start-up in a working folder holding a database; the settings file is the one in that
// folder, as when the program is started from its own directory.
class AppTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    TestDb db;

    void SetUp() override
    {
        db.chdir();
        setSettingsFilePathForTesting(workingSettings());
    }
    void TearDown() override
    {
        destroyApplicationWindows();
        setSettingsFilePathForTesting({});
    }
    QString workingSettings() const { return db.dir() + QStringLiteral("/VeK_Indexes.ini"); }
    void start()
    {
        setApplicationTitle(QStringLiteral("not yet set"));
        createApplicationWindows();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(VeK_menu));
        QCoreApplication::processEvents();
    }
    void resizeMainWindow(int width, int height)
    {
        VeK_menu->resize(width, height);
        QCoreApplication::processEvents();
        ASSERT_EQ(VeK_menu->size(), QSize(width, height));
    }
    static void expectExitButtonAt(int offset, const char* what)
    {
        EXPECT_EQ(exitButton()->pos(),
                  QPoint(half(VeK_menu->width()) - half(exitButton()->width()), VeK_menu->height() - offset))
            << what;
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
    destroyApplicationWindows();
    EXPECT_EQ(VeK_menu, nullptr);
    EXPECT_EQ(zel_about, nullptr);
}

TEST_F(AppTest, CreateHandlerSizesTheWindowFromTheScreenWidth)
{
    TVeK_menu window;
    window.FormCreate();
    const int screenWidth = window.screen()->geometry().width();
    EXPECT_EQ(window.geometry(), QRect(50, 50, screenWidth - 100, screenWidth / 4));
}

TEST_F(AppTest, MenuHasEveryItemWithItsCaptionInOrder)
{
    start();
    EXPECT_EQ(VeK_menu->menuBar()->objectName(), QStringLiteral("MainMenu"));
    struct Item {
        const char *name, *caption;
    };
    const Item top[] = {
        {"file_base", "&1.File"},
        {"query_VeK_Index", "&2.Query the VeK index"},
        {"maintain_VeK_idx", "&3.Maintain VeK index"},
        {"maintain_Authors", "&4.Maintain Authors"},
        {"maintain_subjects", "&5.Maintain Subjects"},
        {"maintain_cross_issue_date", "&6.Maintain cross issue/date"},
        {"help", "&7.Help"},
        {"about", "&8.About"},
    };
    const Item file[] = {
        {"file_exit", "E&xit"},
        {"Import", "&Import from an Excel file"},
        {"chosefont", "&Chose a font for the application"},
    };
    auto check = [](const QList<QAction*>& actions, auto& expected) {
        ASSERT_EQ(actions.size(), qsizetype(std::size(expected)));
        for (qsizetype i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(actions[i]->objectName(), QString::fromLatin1(expected[i].name));
            EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].caption));
        }
    };
    check(VeK_menu->menuBar()->actions(), top);
    const auto* fileBase = control<QMenu>("file_base");
    ASSERT_NE(fileBase, nullptr);
    check(fileBase->actions(), file);
}

TEST_F(AppTest, TopLevelCommandsRunByMouseAndByAccessKey)
{
    start();
    resizeMainWindow(1600, 500); // wide enough for every item to show on the menu bar
    VeK_menu->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(VeK_menu));
    QMenuBar* bar = VeK_menu->menuBar();

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action("help")).center());
    ASSERT_EQ(dialogs.shown.size(), 1u);

    QTest::keyClick(VeK_menu, Qt::Key_7, Qt::AltModifier);
    EXPECT_EQ(dialogs.shown.size(), 2u);

    QTest::keyClick(VeK_menu, Qt::Key_8, Qt::AltModifier);
    EXPECT_TRUE(zel_about->isFormVisible());
}

TEST_F(AppTest, ShowHandlerPlacesTheExitButtonAndTheFontDisplay)
{
    start();
    resizeMainWindow(1000, 500);
    VeK_menu->FormShow();
    const QPushButton* button = exitButton();
    expectExitButtonAt(100, "FormShow");
    const int bottom = button->y() + button->height();
    const int right = button->x() + button->width();
    const auto* label = control<QLabel>("L_font");
    const auto* name = control<QLineEdit>("E_font_app");
    const auto* size = control<QLineEdit>("E_font_size");
    EXPECT_EQ(label->pos(), QPoint(right + 280, bottom + 18));
    EXPECT_EQ(name->pos(), QPoint(label->x() + label->width() + 10, bottom + 15));
    EXPECT_EQ(size->pos(), QPoint(name->x() + name->width() + 20, bottom + 15));
}

TEST_F(AppTest, ResizeMovesOnlyTheExitButtonAndEveryCommandMovesItBack)
{
    start();
    const QStringList fontDisplay = {QStringLiteral("L_font"), QStringLiteral("E_font_app"),
                                     QStringLiteral("E_font_size")};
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
        {"Import", 100},           {"query_VeK_Index", 100},  {"maintain_VeK_idx", 100},
        {"maintain_Authors", 100}, {"maintain_subjects", 100}, {"maintain_cross_issue_date", 100},
        {"about", 140},
    };
    int width = 900;
    for (const auto& c : commands) {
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
    const QRect button = exitButton()->geometry();
    form->setFormLeft(button.left() - 20);
    form->setFormTop(button.top() - 20);
    form->setFormWidth(button.width() + 40);
    form->setFormHeight(button.height() + 40);
    form->showForm();
    QWidget* atButton = VeK_menu->mdiArea()->viewport()->childAt(button.center());
    EXPECT_TRUE(atButton == frame || frame->isAncestorOf(atButton));
    frame->close();
    EXPECT_FALSE(form->isFormVisible());
    EXPECT_EQ(VeK_menu->mdiArea()->viewport()->childAt(button.center()), exitButton());
}

TEST_F(AppTest, ExitButtonAndExitCommandCloseTheMainWindow)
{
    for (const bool byButton : {true, false}) {
        start();
        if (byButton)
            QTest::mouseClick(exitButton(), Qt::LeftButton);
        else
            action("file_exit")->trigger();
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
    QApplication::exec();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(timedOut);
}

TEST_F(AppTest, WithoutSettingsTheFontDisplayKeepsItsDesignTexts)
{
    // The program's own settings file exists, but the working folder has no "VeK_Indexes.ini".
    QTemporaryDir elsewhere;
    const QString programSettings = elsewhere.filePath(QStringLiteral("VeK_Indexes.ini"));
    writeBytes(programSettings, "[Settings]\nFont=DejaVu Serif\nFontSize=30\n");
    setSettingsFilePathForTesting(programSettings);
    start();
    EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), QStringLiteral("E_font_app"));
    EXPECT_EQ(control<QLineEdit>("E_font_size")->text(), QStringLiteral("E_font_size"));
    EXPECT_EQ(VeK_menu->font(), QApplication::font(VeK_menu));
}

TEST_F(AppTest, SavedFontIsAppliedToTheMainWindowAndShown)
{
    writeBytes(workingSettings(), "[Settings]\nFont=DejaVu Serif\nFontSize=14\n");
    start();
    EXPECT_EQ(VeK_menu->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(VeK_menu->font().pointSize(), 14);
    EXPECT_EQ(exitButton()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(control<QLineEdit>("E_font_size")->text(), QStringLiteral("14"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AppTest, BadFontSizeShowsTheStandardErrorBoxAndStartUpGoesOn)
{
    const struct {
        const char* name;
        QByteArray settings; // null: only the marker file in the working folder, no settings file
        const char* message;
    } cases[] = {
        {"not a number", "[Settings]\r\nFont=DejaVu Serif\r\nFontSize=abc\r\n",
         "\"abc\" is an invalid integer"},
        {"empty", "[Settings]\nFont=DejaVu Serif\nFontSize=\n", "\"\" is an invalid integer"},
        {"too large", "[Settings]\nFont=DejaVu Serif\nFontSize=99999999999\n",
         "\"99999999999\" is an invalid integer"},
        {"own settings file missing", {}, "\"\" is an invalid integer"},
    };
    const int designSize = QApplication::font(VeK_menu).pointSize();
    QTemporaryDir elsewhere;
    for (const auto& c : cases) {
        dialogs.shown.clear();
        QFile::remove(workingSettings());
        // Without a settings file of its own, the working folder still holds a "VeK_Indexes.ini".
        writeBytes(workingSettings(), c.settings.isNull() ? QByteArrayLiteral("[Settings]\nFontSize=12\n")
                                                          : c.settings);
        setSettingsFilePathForTesting(c.settings.isNull() ? elsewhere.filePath(QStringLiteral("none.ini"))
                                                          : workingSettings());
        start();
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        const ScriptedDialogs::Shown& box = dialogs.shown.front();
        EXPECT_EQ(box.title, QStringLiteral("Velkaro index")) << c.name;
        EXPECT_TRUE(box.text.startsWith(QString::fromLatin1(c.message) + QStringLiteral("\n\n"))) << c.name;
        EXPECT_TRUE(box.text.contains(QStringLiteral("OK")) && box.text.contains(QStringLiteral("Cancel")));
        EXPECT_TRUE(box.withCancel);
        EXPECT_EQ(VeK_menu->font().family(), c.settings.isNull() ? QString() : QStringLiteral("DejaVu Serif"))
            << c.name;
        EXPECT_EQ(VeK_menu->font().pointSize(), designSize) << c.name;
        EXPECT_EQ(control<QLineEdit>("E_font_app")->text(), QStringLiteral("E_font_app")) << c.name;
        EXPECT_NE(zel_about, nullptr) << c.name;
        EXPECT_TRUE(VeK_menu->isVisible()) << c.name;
        EXPECT_EQ(dialogs.terminated, 0);
        destroyApplicationWindows();
    }
}

TEST_F(AppTest, CancelInTheErrorBoxEndsTheProgram)
{
    writeBytes(workingSettings(), "[Settings]\nFont=Arial\nFontSize=abc\n");
    dialogs.answers = {Dialogs::Answer::Cancel};
    start();
    EXPECT_EQ(dialogs.terminated, 1);
}

TEST_F(AppTest, FontCommandWritesTheSettingsFileBesideTheProgram)
{
    // The program's settings file is elsewhere than the working folder and holds more than the font.
    QTemporaryDir programDir;
    const QString programSettings = programDir.filePath(QStringLiteral("VeK_Indexes.ini"));
    writeBytes(programSettings, "; my notes\r\n[Settings]\r\nFont=Old\r\nWindow=max\r\nFontSize=8\r\n"
                                "\r\n[Other]\r\nFont=Keep\r\n");
    setSettingsFilePathForTesting(programSettings);
    start();
    const QFont startFont = VeK_menu->font();
    const auto* name = control<QLineEdit>("E_font_app");
    const auto* size = control<QLineEdit>("E_font_size");

    dialogs.fonts = {QFont(QStringLiteral("DejaVu Serif"), 14)};
    action("chosefont")->trigger();
    ASSERT_EQ(dialogs.fontAsked.size(), 1u);
    EXPECT_EQ(dialogs.fontAsked[0].family(), QStringLiteral("Arial"));
    EXPECT_EQ(dialogs.fontAsked[0].pointSize(), 11);
    EXPECT_FALSE(dialogs.fontAsked[0].fixedPitch());
    EXPECT_EQ(readBytes(programSettings), "; my notes\r\n[Settings]\r\nFont=DejaVu Serif\r\nWindow=max\r\n"
                                          "FontSize=14\r\n\r\n[Other]\r\nFont=Keep\r\n");
    EXPECT_EQ(name->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(name->font().pointSize(), 14);
    EXPECT_EQ(size->font().pointSize(), 14);
    EXPECT_EQ(name->text(), QStringLiteral("E_font_app"));
    EXPECT_EQ(size->text(), QStringLiteral("E_font_size"));
    EXPECT_EQ(VeK_menu->font(), startFont);

    // Cancelling keeps the last confirmed choice and still writes it.
    writeBytes(programSettings, "[Settings]\nFont=Other\n");
    action("chosefont")->trigger();
    ASSERT_EQ(dialogs.fontAsked.size(), 2u);
    EXPECT_EQ(dialogs.fontAsked[1].family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(dialogs.fontAsked[1].pointSize(), 14);
    EXPECT_EQ(readBytes(programSettings), "[Settings]\nFont=DejaVu Serif\nFontSize=14\n");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AppTest, CancelledFirstFontCommandWritesTheStartUpFontAndSize11)
{
    start();
    const QString startFamily = VeK_menu->font().family();
    action("chosefont")->trigger();
    EXPECT_EQ(readBytes(workingSettings()), "[Settings]\nFont=" + startFamily.toUtf8() + "\nFontSize=11\n");
}

TEST_F(AppTest, SettingsFileThatCannotBeWrittenIsReported)
{
    writeBytes(db.dir() + QStringLiteral("/plain"), "a file, not a folder");
    const QString target = QDir::toNativeSeparators(db.dir() + QStringLiteral("/plain/VeK_Indexes.ini"));
    setSettingsFilePathForTesting(target);
    start();
    action("chosefont")->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const QString start = QStringLiteral("The settings file \"%1\" cannot be written: ").arg(target);
    EXPECT_TRUE(dialogs.lastText().startsWith(start)) << dialogs.lastText().toStdString();
    EXPECT_TRUE(dialogs.shown[0].withCancel);
}

TEST_F(AppTest, HelpOpensTheFileOfTheWorkingFolderOrSaysItIsMissing)
{
    start();
    const QString helpPath = db.dir() + QStringLiteral("/VeK_Indexes_help.htm");
    writeBytes(helpPath, "<html></html>");
    action("help")->trigger();
    ASSERT_EQ(dialogs.urls.size(), 1u);
    EXPECT_EQ(dialogs.urls[0], QUrl::fromLocalFile(QFileInfo(helpPath).absoluteFilePath()));
    EXPECT_TRUE(dialogs.shown.empty());

    // The help file beside the program does not count: only the working folder is searched.
    QTemporaryDir other;
    ASSERT_TRUE(QDir::setCurrent(other.path()));
    action("help")->trigger();
    EXPECT_EQ(dialogs.urls.size(), 1u);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Velkaro index"));
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("The Help file doesn't exist in the ") +
                                         QDir::toNativeSeparators(QDir::currentPath()) +
                                         QStringLiteral(" directory."));
    EXPECT_FALSE(dialogs.shown[0].withCancel);
    db.chdir();
}

TEST(SettingsFile, IsTheProgramPathWithTheExtensionIni)
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    EXPECT_EQ(settingsFilePath(),
              program.absolutePath() + u'/' + program.completeBaseName() + QStringLiteral(".ini"));
}

} // namespace
