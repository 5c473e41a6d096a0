/*
 * Shows a fixed text in a memo that fills the window, and returns to the main window on a mouse
 * press in it. The constructor builds the content, FormCreate() then settles the window's buttons,
 * and FormShow() places the window by the main window's size. A press travels from the memo's
 * viewport through eventFilter() to M_otherClick(). VeK_menu must therefore exist whenever this
 * window is shown or clicked.
 */
#include "app/frm_vek_about.h"

#include "app/Artwork.h"
#include "app/frm_vek_menu.h"
#include "common/Helpers.h"
#include "widgets/ErrorBox.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Set by createForm() during start-up and null again after destroyForm().
Tzel_about* zel_about = nullptr;

namespace {

// Headings and statements are indented by two blanks, continuation lines by three, web addresses by eight.
const char* const aboutLines[] = {
    "  VeK index is a free utility to manage and query the article indexes",
    "   of the model-engineering magazine. It is an alternative to reading",
    "   the published index file with a spreadsheet or a comma-separated-file",
    "   reader, and it adds power and refinement in forming the conditions",
    "   of the queries.",
    "  It is meant for personal and non-profit use.",
    "",
    "  It was made with free and open software:",
    "  the Qt development environment with the GNU C++ compiler",
    "        https://www.qt.io",
    "  and the SQLite relational database system",
    "        https://www.sqlite.org",
    " ",
    "  The author was inspired by the information found on a number",
    "   of web sites, among them:",
    "        https://www.example.org/model-engineering",
    "        https://www.example.com/workshop-notes",
    "        https://www.example.net/locomotive-index",
    "        https://index.example.org/articles",
    "",
    "  This application uses information provided by A. N. Compiler,",
    "   structured as a relational database managed by SQLite.",
    " ",
    "  Version:   0.9.05",
    "  Date: 2012.04.09    12:00",
    "  Author: E. X. Ample",
    "  e-mail: author@example.com",
    "",
    "  Ideas, suggestions and testing were contributed by:",
    "   T. Ester",
    "   R. E. Viewer",
};

} // namespace

Tzel_about::Tzel_about(QWidget* parent) : VekForm(parent)
{
    setObjectName(QStringLiteral("zel_about"));
    // A widget with a parent would otherwise be drawn inside it; this flag makes it a window of
    // its own that stays in front of the parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("About VeK index"));
    setWindowIcon(vekIcon());
    resize(558, 583);

    M_other = new QPlainTextEdit(this);
    M_other->setObjectName(QStringLiteral("M_other"));
    QStringList lines;
    for (const char* line : aboutLines)
        lines << QString::fromLatin1(line);
    M_other->setPlainText(lines.join(u'\n'));
    // Mouse presses in a scrolling text widget arrive at its viewport, so the filter is set there
    // and not on the memo.
    M_other->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(M_other);
}

// setWindowFlags() replaces the whole set, which is why Qt::Window is given again. It also hides a
// visible window, so it belongs here, before the first show.
void Tzel_about::FormCreate()
{
    // System menu and minimise only; the close button belongs to the system menu.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

// Puts the window 50 right of and 250 below the centred position: a main window 1920 wide and a
// form 560 wide give 960 - 280 + 50 = 730. The main window's own position is not part of the sum,
// and the form's size is the one it has on entry, as the fixed size is set afterwards.
void Tzel_about::FormShow()
{
    setFormLeft(half(VeK_menu->formWidth()) - half(formWidth()) + 50);
    setFormTop(half(VeK_menu->formHeight()) - half(formHeight()) + 250);
    setFormHeight(575);
    setFormWidth(560);
    LoadDefaultValues();
}

void Tzel_about::M_otherClick()
{
    // Clears only the minimised bit, so a full-screen main window comes back full-screen.
    VeK_menu->setWindowState(VeK_menu->windowState() & ~Qt::WindowMinimized);
    VeK_menu->show();
    VeK_menu->raise();
    VeK_menu->activateWindow();
    hideForm();
}

bool Tzel_about::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the press of any mouse button, without waiting for the release.
    if (watched == M_other->viewport() && event->type() == QEvent::MouseButtonPress)
        guarded([this] { M_otherClick(); });
    // The press is not swallowed here: the base class decides whether the memo gets it too.
    return VekForm::eventFilter(watched, event);
}
