#include "app/frm_vek_menu.h"

#include "app/Artwork.h"
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "common/Helpers.h"
#include "db/RecordSet.h"
#include "forms/FontSettings.h"
#include "forms/Naming.h"
#include "forms/VekForm.h"
#include "forms/WindowPlaces.h"
#include "import/frm_vek_import_xls.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_change_history.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"
#include "maintenance/frm_vek_idx.h"
#include "query/frm_quick_find.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"
#include "widgets/FontFit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolTip>
#include <QUrl>
#include <QtMath>

#include <algorithm>

#include <initializer_list>

TVeK_menu* VeK_menu = nullptr;

namespace {

using Handler = void (TVeK_menu::*)();

struct MenuItem {
    const char* name;
    const char* caption;
    Handler handler;
};

const MenuItem fileItems[] = {
    {"file_exit", "E&xit", &TVeK_menu::file_exitClick},
    {"Import", "&Import from an Excel file", &TVeK_menu::ImportClick},
    {"chosefont", "&Chose a font for the application", &TVeK_menu::chosefontClick},
    {"undo_last_change", "&Undo the last change", &TVeK_menu::undo_last_changeClick},
    {"change_history", "Change &history...", &TVeK_menu::change_historyClick},
};

const MenuItem topItems[] = {
    {"query_VeK_Index", "&2.Query the VeK index", &TVeK_menu::query_VeK_IndexClick},
    {"maintain_VeK_idx", "&3.Maintain VeK index", &TVeK_menu::maintain_VeK_idxClick},
    {"maintain_Authors", "&4.Maintain Authors", &TVeK_menu::maintain_AuthorsClick},
    {"maintain_subjects", "&5.Maintain Subjects", &TVeK_menu::maintain_subjectsClick},
    {"maintain_cross_issue_date", "&6.Maintain cross issue/date", &TVeK_menu::maintain_cross_issue_dateClick},
    {"help", "&7.Help", &TVeK_menu::CallBrowserClick},
    {"about", "&8.About", &TVeK_menu::aboutClick},
    {"find_articles", "&9.Find articles", &TVeK_menu::find_articlesClick},
};

const char* const patientLines[] = {
    "The VeK index has more than 15000 articles. It will take around 3 seconds (depending on the ",
    "machine capabilities) until You have all those articles to query.",
    "Please be patient...",
    "The data in the VeK_index is very rich.",
    "Many thanks to the compiler of the published index, who keeps the article data file up to date",
    "with great care, and who kindly gave permission to use it in this application.",
};

const QString helpFileName = QStringLiteral("VeK_Indexes_help.htm");

} // namespace

TVeK_menu::TVeK_menu(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("VeK_menu"));
    setWindowTitle(QStringLiteral("VeK index menu"));
    // The window shows the application's icon, which start-up draws.
    resize(1047, 359);

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("ClientArea"));
    m_mdiArea->setBackground(palette().brush(QPalette::Window));
    // A child window larger than the client area can be scrolled into view, control by control.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->viewport()->installEventFilter(this);
    setCentralWidget(m_mdiArea);

    createMenu();
    createClientControls();
    // Cancel in the standard error box ends the program the way Exit does.
    setExitCare([this] {
        if (!mayExit())
            return false;
        rememberPlaces();
        return true;
    });
}

TVeK_menu::~TVeK_menu()
{
    setExitCare({});
}

void TVeK_menu::createMenu()
{
    menuBar()->setObjectName(QStringLiteral("MainMenu"));
    auto add = [this](auto* owner, const MenuItem& item) {
        QAction* action = owner->addAction(QString::fromLatin1(item.caption));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, guard([this, h = item.handler] {
                    // A command given while start-up still creates the windows finds them all.
                    createRemainingWindows();
                    (this->*h)();
                }));
    };
    QMenu* fileBase = menuBar()->addMenu(QStringLiteral("&1.File"));
    fileBase->setObjectName(QStringLiteral("file_base"));
    fileBase->menuAction()->setObjectName(QStringLiteral("file_base"));
    for (const MenuItem& item : fileItems)
        add(fileBase, item);
    // Actions without a menu trigger directly from the menu bar, by mouse and by their access key.
    for (const MenuItem& item : topItems)
        add(menuBar(), item);
    // The Find window answers Ctrl+F from every window of the program, the About window included.
    auto* find = menuBar()->findChild<QAction*>(QStringLiteral("find_articles"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::ApplicationShortcut);
}

void TVeK_menu::createClientControls()
{
    // The controls lie on the client area itself, behind every child window.
    QWidget* area = m_mdiArea->viewport();

    Btn_Exit = place(new QPushButton(QStringLiteral("E&xit"), area), QStringLiteral("Btn_Exit"),
                     {355, 242, 104, 33});
    connect(Btn_Exit, &QPushButton::clicked, this, guard([this] { Btn_ExitClick(); }));

    E_font_app = place(new QLineEdit(QStringLiteral("E_font_app"), area), QStringLiteral("E_font_app"),
                       {664, 274, 140, 28});
    E_font_size = place(new QLineEdit(QStringLiteral("E_font_size"), area), QStringLiteral("E_font_size"),
                        {809, 274, 32, 28});
    L_font = place(new QLabel(QStringLiteral("Font:"), area), QStringLiteral("L_font"), {616, 278, 38, 21});
    for (QWidget* w : std::initializer_list<QWidget*>{E_font_app, E_font_size, L_font})
        w->setEnabled(false);
    E_font_app->setCursorPosition(0);
    E_font_size->setCursorPosition(0);

    Image1 = place(new QLabel(area), QStringLiteral("Image1"), {85, 71, 236, 129});
    Image1->setPixmap(vekPicture());

    M_Patient = place(new QPlainTextEdit(area), QStringLiteral("M_Patient"), {331, 64, 680, 136});
    QStringList lines;
    for (const char* line : patientLines)
        lines << QString::fromLatin1(line);
    M_Patient->setPlainText(lines.join(u'\n'));
    QPalette memoColours = M_Patient->palette();
    memoColours.setColor(QPalette::Base, memoColours.color(QPalette::Window));
    M_Patient->setPalette(memoColours);

    for (QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->lower();
    setTabOrder(Btn_Exit, M_Patient);
    Btn_Exit->setFocus();
}

QMdiSubWindow* TVeK_menu::addChildForm(VekForm* form)
{
    // The frame holds the client area at the size the window was built with, until the window sets one.
    const QSize built = form->size();
    QMdiSubWindow* frame = m_mdiArea->addSubWindow(form);
    form->attachFrame(frame);
    form->setHost(this);
    form->setFormWidth(built.width());
    form->setFormHeight(built.height());
    // The client area fits its scroll bars to what lies on it (the exit button, the font display) as its
    // child windows move or change size; one added to the area already shown has not done either yet, as
    // it would have when the area was shown with it.
    if (m_mdiArea->isVisible()) {
        QResizeEvent resize(frame->size(), frame->size());
        QCoreApplication::sendEvent(frame, &resize);
    }
    return frame;
}

int TVeK_menu::formWidth() const
{
    return m_mdiArea->viewport()->width();
}

int TVeK_menu::formHeight() const
{
    return m_mdiArea->viewport()->height();
}

void TVeK_menu::FormCreate()
{
    const int screenWidth = screen()->geometry().width();
    move(50, 50);
    // The height is that of the client area; the menu bar comes on top of it.
    resize(screenWidth - 100, screenWidth / 4 + menuBar()->sizeHint().height());
    LoadDefaultValues();
}

void TVeK_menu::centreExitButton(int offset)
{
    m_exitOffset = offset;
    Btn_Exit->move(half(formWidth()) - half(Btn_Exit->width()), formHeight() - offset);
}

bool TVeK_menu::eventFilter(QObject* watched, QEvent* event)
{
    // Scroll bars coming and going change the client area without a resize of the window: the exit
    // button stays centred, at the offset it was last given.
    if (watched == m_mdiArea->viewport() && event->type() == QEvent::Resize && m_exitOffset)
        centreExitButton(*m_exitOffset);
    return QMainWindow::eventFilter(watched, event);
}

void TVeK_menu::FormShow()
{
    centreExitButton(100);
    const int bottom = Btn_Exit->y() + Btn_Exit->height();
    const int right = Btn_Exit->x() + Btn_Exit->width();
    L_font->move(right + 280, bottom + 18);
    E_font_app->move(L_font->x() + L_font->width() + 10, bottom + 15);
    E_font_size->move(E_font_app->x() + E_font_app->width() + 20, bottom + 15);
    fitClientControls();
}

void TVeK_menu::fitClientControls()
{
    // The font display shows the name and size whole (its design texts keep the design sizes), and the
    // memo its whole text without a scroll bar.
    if (E_font_app->text() != QLatin1String("E_font_app")) {
        E_font_app->resize(std::max(140, textNeed(*E_font_app).width()),
                           std::max(28, textNeed(*E_font_app).height()));
        E_font_size->setGeometry(E_font_app->x() + E_font_app->width() + 20, E_font_app->y(),
                                 std::max(32, textNeed(*E_font_size).width()), E_font_app->height());
    }
    const QFontMetrics metrics(M_Patient->font());
    const int margin = qCeil(M_Patient->document()->documentMargin());
    const int width = M_Patient->width() - 2 * M_Patient->frameWidth() - 2 * margin - 2 -
                      M_Patient->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, M_Patient);
    int text = 2 * M_Patient->frameWidth() + 2 * margin;
    for (const QString& line : M_Patient->toPlainText().split(u'\n'))
        text += metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, line).height();
    M_Patient->resize(M_Patient->width(), std::max(136, text));
    // The font display never lies under the memo.
    const int below = M_Patient->y() + M_Patient->height() + 10;
    const QRect display = QRect(L_font->pos(), L_font->size()) | E_font_size->geometry();
    if (display.intersects(M_Patient->geometry())) {
        const int dy = below - display.top();
        for (QWidget* w : std::initializer_list<QWidget*>{L_font, E_font_app, E_font_size})
            w->move(w->x(), w->y() + dy);
    }
}

void TVeK_menu::FormResize()
{
    centreExitButton(50);
}

void TVeK_menu::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Restoring from the minimised state is spontaneous; only the change from hidden to visible counts.
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TVeK_menu::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    guarded([this] { FormResize(); });
}

bool TVeK_menu::mayExit()
{
    bool mayClose = true;
    for (VekForm* form : findChildren<VekForm*>()) {
        if (!guarded([&] { mayClose = form->mayClose(); }) || !mayClose)
            return false;
    }
    return true;
}

void TVeK_menu::closeEvent(QCloseEvent* event)
{
    if (!mayExit()) {
        event->ignore();
        return;
    }
    rememberPlaces();
    QMainWindow::closeEvent(event);
}

void TVeK_menu::rememberPlaces()
{
    for (VekForm* form : findChildren<VekForm*>())
        form->notePlace();
    // A place that cannot be kept is reported, and the program ends all the same.
    guarded([] { WindowPlaces::current().save(); });
}

void TVeK_menu::Btn_ExitClick()
{
    VeK_menu->close();
}

void TVeK_menu::file_exitClick()
{
    close();
}

void TVeK_menu::showWorkWindow(VekForm* form)
{
    centreExitButton(100);
    if (form)
        form->showForm();
}

void TVeK_menu::ImportClick()
{
    showWorkWindow(vek_import_xls);
}

void TVeK_menu::query_VeK_IndexClick()
{
    showWorkWindow(v_vek_idx_query_g);
}

void TVeK_menu::maintain_VeK_idxClick()
{
    showWorkWindow(vek_idx);
}

void TVeK_menu::maintain_AuthorsClick()
{
    showWorkWindow(authors);
}

void TVeK_menu::maintain_subjectsClick()
{
    showWorkWindow(subjects);
}

void TVeK_menu::maintain_cross_issue_dateClick()
{
    showWorkWindow(cross_issue_date);
}

void TVeK_menu::aboutClick()
{
    centreExitButton(140);
    if (zel_about)
        zel_about->showForm();
}

void TVeK_menu::find_articlesClick()
{
    showWorkWindow(quick_find);
    // Ctrl+F in the Find window itself goes back to its line.
    if (quick_find)
        quick_find->focusFindLine();
}

void TVeK_menu::undo_last_changeClick()
{
    if (change_history)
        change_history->undoLastChange();
}

void TVeK_menu::change_historyClick()
{
    showWorkWindow(change_history);
}

void TVeK_menu::showIndexChanges(const QString& indexPath)
{
    const QString file = QFileInfo(indexPath).absoluteFilePath();
    for (VekForm* form : findChildren<VekForm*>()) {
        for (RecordSet* rs : form->findChildren<RecordSet*>()) {
            // A set being edited keeps the user's input; reread() leaves it alone.
            if (rs->isActive() && QFileInfo(rs->fileName()).absoluteFilePath() == file)
                rs->reread();
        }
    }
}

void TVeK_menu::CallBrowserClick()
{
    const QString dir = QDir::toNativeSeparators(QDir::currentPath());
    const QFileInfo help(QDir::current().filePath(helpFileName));
    if (help.isFile()) {
        const QString file = QDir::toNativeSeparators(help.absoluteFilePath());
        const QString byHand =
            QStringLiteral(" Please open the file ") + file + QStringLiteral(" in a web browser yourself.");
        // The browser's failure comes later, while the program goes on.
        QPointer<TVeK_menu> self(this);
        auto failed = [self, byHand](int exitCode) {
            if (self)
                dialogs().information(self, applicationTitle(),
                                      QStringLiteral("The manual could not be opened: the web browser "
                                                     "reported an error (exit code %1).")
                                              .arg(exitCode) +
                                          byHand);
        };
        if (!dialogs().openUrl(QUrl::fromLocalFile(help.absoluteFilePath()), failed))
            dialogs().information(this, applicationTitle(),
                                  QStringLiteral("The manual could not be opened: no web browser started.") +
                                      byHand);
    } else
        dialogs().information(this, applicationTitle(),
                              QStringLiteral("The Help file doesn't exist in the ") + dir +
                                  QStringLiteral(" directory."));
}

void TVeK_menu::LoadDefaultValues()
{
    const bool applied = applySavedFont(*this);
    growLabelsToText(*m_mdiArea->viewport());
    if (!applied)
        return;
    spreadFont(*this);
    // Message boxes, dialogs and tool tips are windows of their own, which take the application's font.
    QApplication::setFont(font());
    QToolTip::setFont(font());
    E_font_app->setText(font().family());
    E_font_app->setCursorPosition(0);
    E_font_size->setText(QString::number(font().pointSize()));
    E_font_size->setCursorPosition(0);
    fitClientControls();
}

void TVeK_menu::SaveDefaultValues()
{
    saveFontSettings(Font_App, Font_Size);
}

void TVeK_menu::chosefontClick()
{
    const std::optional<QFont> chosen = dialogs().chooseFont(this, fontDialogStart());
    if (!chosen)
        return; // Cancel changes nothing
    const int size = chosen->pointSize();
    if (size < kMinFontSize || size > kMaxFontSize) {
        showWarning(
            QStringLiteral("The font size %1 cannot be used: it must be a whole number from %2 to %3.")
                .arg(size)
                .arg(kMinFontSize)
                .arg(kMaxFontSize));
        return;
    }
    Font_App = chosen->family();
    Font_Size = QString::number(size);
    // The font is in force at once, in every window, even when the settings file cannot keep it.
    setSavedFont({Font_App, size});
    applyFontToEveryWindow();
    SaveDefaultValues();
}

void TVeK_menu::applyFontToEveryWindow()
{
    LoadDefaultValues();
    for (VekForm* form : findChildren<VekForm*>()) {
        guarded([form] { form->LoadDefaultValues(); });
        form->fitToFont();
    }
}
