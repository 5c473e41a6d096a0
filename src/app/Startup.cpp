#include "app/Startup.h"

#include "app/Artwork.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "common/AppError.h"
#include "db/ChangeJournal.h"
#include "db/SqliteLockScope.h"
#include "forms/FontSettings.h"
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
#include "widgets/WaitCursor.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QSet>
#include <QTimer>
#include <QToolTip>

#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

enum class Role { MainFrame, ChildWindow, TopLevelWindow };

// A database file that another program holds, or that cannot be read, is reported by the first window that
// cannot read it; the others fail the same way, and saying so again would only repeat the box.
bool lockReported = false;
QSet<QString> databaseErrorsShown;

// What helps at start-up when another program holds the file.
const QString lockAdvice = QStringLiteral("Close that program and start this one again.");

// The application's font before any saved font was applied, given back when the windows go.
std::optional<QFont> designFont;

// Creates one window into its variable and runs its create handler. Child windows go into the main frame;
// top-level windows belong to the main window, so that they stay in front of it.
template <typename Form> void createForm(Form*& variable, Role role)
{
    variable = new Form(role == Role::TopLevelWindow ? static_cast<QWidget*>(VeK_menu) : nullptr);
    if constexpr (std::is_base_of_v<VekForm, Form>) {
        if (role == Role::ChildWindow)
            VeK_menu->addChildForm(variable);
    }
    guarded([variable] {
        const WaitCursor busy; // a file that another program holds is waited for
        try {
            variable->FormCreate();
        } catch (const DbLockedError& e) {
            if (!std::exchange(lockReported, true))
                throw e.withAdvice(lockAdvice);
        } catch (const DbError& e) {
            if (!databaseErrorsShown.contains(e.text())) {
                databaseErrorsShown.insert(e.text());
                throw;
            }
        }
    });
}

template <typename Form> void destroyForm(Form*& variable)
{
    delete variable;
    variable = nullptr;
}

// What start-up does once the main window is painted, one step in each turn of the event loop: the
// application's icon, then the windows after the main one in the program's fixed order. A step that needs
// two windows comes with the later one.
using Step = void (*)();
const Step windowSteps[] = {
    // The application's icon, drawn once the main window is on the screen; its title bar shows it a
    // moment later.
    [] { QApplication::setWindowIcon(vekIcon()); },
    [] { createForm(authors, Role::ChildWindow); },
    [] { createForm(subjects, Role::ChildWindow); },
    [] { createForm(cross_issue_date, Role::ChildWindow); },
    [] { createForm(vek_idx, Role::ChildWindow); },
    [] { createForm(zel_about, Role::TopLevelWindow); },
    [] { createForm(vek_import_xls, Role::ChildWindow); },
    [] { createForm(v_vek_idx_query_g, Role::ChildWindow); },
    [] {
        createForm(quick_find, Role::ChildWindow);
        // The article chosen in the Find window is edited in the index entry window.
        QObject::connect(quick_find, &Tquick_find::editArticle, vek_idx,
                         [](qint64 key) { guarded([key] { vek_idx->showEntry(key); }); });
    },
    [] {
        createForm(change_history, Role::ChildWindow);
        // An undo shows in every window at once.
        QObject::connect(change_history, &Tchange_history::indexChanged, VeK_menu,
                         [](const QString& path) { guarded([&path] { VeK_menu->showIndexChanges(path); }); });
    },
};
constexpr size_t windowStepCount = std::size(windowSteps);

// The next step to run; windowStepCount once every window exists.
size_t nextStep = windowStepCount;
bool inStep = false;
// Every window reads the same file: a lock held by another program is waited for once, for all of them.
std::optional<SqliteLockScope> lockScope;

void runNextStep()
{
    if (inStep || nextStep >= windowStepCount)
        return;
    inStep = true;
    const size_t step = nextStep++;
    windowSteps[step]();
    inStep = false;
    if (nextStep >= windowStepCount)
        lockScope.reset();
}

// One window in each turn of the event loop, so that the main window answers the user in between.
void scheduleNextStep()
{
    QTimer::singleShot(0, VeK_menu, [] {
        // A program closed meanwhile creates nothing more.
        if (!VeK_menu->isVisible())
            return;
        runNextStep();
        if (nextStep < windowStepCount)
            scheduleNextStep();
    });
}

// Starts creating the other windows once the main window has been painted for the first time, so that the
// user sees it whole before anything else is done; a main window that is not painted soon (one that the
// window manager keeps hidden) waits no longer than a moment for it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : QObject(window)
    {
        window->installEventFilter(this);
        QTimer::singleShot(firstPaintWaitMs, this, [this] { startSteps(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            startSteps();
        return false;
    }

private:
    static constexpr int firstPaintWaitMs = 250;
    void startSteps()
    {
        if (std::exchange(m_started, true))
            return;
        scheduleNextStep();
        deleteLater();
    }
    bool m_started = false;
};

} // namespace

void startApplication()
{
    setApplicationTitle(QStringLiteral("Velkaro index"));
    lockScope.emplace();
    lockReported = false;
    databaseErrorsShown.clear();
    if (!designFont)
        designFont = QApplication::font();
    forgetSavedFont(); // a new start reads the settings file once
    WindowPlaces::forget();
    createForm(VeK_menu, Role::MainFrame);
    // A change history that cannot be used is told once, after the write that found it so.
    QObject::connect(
        &JournalNotices::instance(), &JournalNotices::unavailable, VeK_menu,
        [](const QString& path, const QString& reason) {
            dialogs().information(VeK_menu, applicationTitle(), JournalNotices::messageFor(path, reason));
        },
        Qt::QueuedConnection);
    nextStep = 0;
    VeK_menu->showFullScreen();
    new FirstPaint(VeK_menu);
}

void createRemainingWindows()
{
    while (!inStep && nextStep < windowStepCount)
        runNextStep();
}

void createApplicationWindows()
{
    startApplication();
    createRemainingWindows();
}

void destroyApplicationWindows()
{
    nextStep = windowStepCount;
    lockScope.reset();
    // In the reverse order of creation.
    destroyForm(change_history);
    destroyForm(quick_find);
    destroyForm(v_vek_idx_query_g);
    destroyForm(vek_import_xls);
    destroyForm(zel_about);
    destroyForm(vek_idx);
    destroyForm(cross_issue_date);
    destroyForm(subjects);
    destroyForm(authors);
    destroyForm(VeK_menu);
    if (designFont) {
        QApplication::setFont(*designFont);
        QToolTip::setFont(*designFont);
    }
}
