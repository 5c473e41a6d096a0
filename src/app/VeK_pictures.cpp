// Draws every window of the program as the user first sees it, each into a PNG file, for the manual:
// vek_window_pictures FOLDER, run in a working folder that holds an index (on the offscreen platform, or on
// any screen).
#include "app/Artwork.h"
#include "app/Startup.h"
#include "app/frm_vek_about.h"
#include "app/frm_vek_menu.h"
#include "forms/VekForm.h"
#include "import/frm_vek_import_xls.h"
#include "maintenance/frm_authors.h"
#include "maintenance/frm_change_history.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"
#include "maintenance/frm_vek_idx.h"
#include "query/frm_quick_find.h"
#include "query/frm_v_vek_idx_query_g.h"
#include "widgets/Dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

// Dialogs that nobody answers: the import window's file dialog is cancelled, and messages are printed.
class Unattended final : public Dialogs {
public:
    void information(QWidget*, const QString&, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    // Agrees at once to whatever is asked and leaves only the printed text as a trace, so a
    // question cannot stop the run.
    Answer confirm(QWidget*, const QString&, const QString& text, Harm) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return Answer::Ok;
    }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    // Reports success without opening anything, and the callback is not called.
    bool openUrl(const QUrl&, std::function<void(int)>) override { return true; }
    void terminate() override { std::exit(EXIT_FAILURE); }
};

// Handling one event can post others, such as a layout or a repaint after a show, so the queue is
// worked through three times.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Writes one widget to NAME.png in the folder, after settle() has let pending changes reach it.
// The folder must exist already, because QImage::save() does not create it; a failed write is
// printed and returned as false.
bool save(QWidget* w, const QDir& dir, const QString& name)
{
    settle();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    // The few colours of a window fit a palette, which keeps the file small.
    const QImage picture =
        w->grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    // PNG loses nothing, so the low quality value 9 only asks Qt for stronger compression.
    if (picture.save(path, "PNG", 9))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Built before the arguments are counted, because Qt takes its own options out of argc: with
    // "-platform offscreen FOLDER" argc falls from 4 to 2, the program's name and the folder.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek_window_pictures FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    Unattended unattended;
    // Must come before the windows are created, since start-up can already raise messages.
    setDialogs(&unattended);
    // Start-up sets this icon only after it has shown the main window; here it is in place before
    // any window exists.
    QApplication::setWindowIcon(vekIcon());
    createApplicationWindows();
    settle();
    bool ok = save(VeK_menu, out, QStringLiteral("main_window"));
    // The table copies the window pointers, so it has to be built after
    // createApplicationWindows(); zel_about, for one, is null until then. Each command is the
    // object name of an action below the main window and must match it exactly.
    const struct {
        const char* command;
        VekForm* form;
        const char* file;
    } windows[] = {
        {"query_VeK_Index", v_vek_idx_query_g, "query_window"},
        {"maintain_VeK_idx", vek_idx, "index_entries"},
        {"maintain_Authors", authors, "authors"},
        {"maintain_subjects", subjects, "subjects"},
        {"maintain_cross_issue_date", cross_issue_date, "issue_calendar"},
        {"find_articles", quick_find, "find_window"},
        {"Import", vek_import_xls, "import_window"},
        {"change_history", change_history, "change_history"},
        {"about", zel_about, "about"},
    };
    for (const auto& w : windows) {
        VeK_menu->findChild<QAction*>(QLatin1String(w.command))->trigger();
        // save() stands before "&& ok", so a failed picture does not keep the later ones from
        // being drawn; it only turns the exit code into 1.
        ok = save(w.form->frame(), out, QLatin1String(w.file)) && ok;
        if (w.form == v_vek_idx_query_g) {
            // The query window gives two pictures: query_window.png before this click and
            // query_grid.png after it. The button is clicked again before the window is hidden.
            w.form->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
            ok = save(w.form->frame(), out, QStringLiteral("query_grid")) && ok;
            w.form->findChild<QAbstractButton*>(QStringLiteral("Btn_Browse"))->click();
        }
        w.form->hideForm();
    }
    // The windows go while both the QApplication and the unattended dialogs still exist; only then
    // are the dialogs, a local object of main(), taken out of use.
    destroyApplicationWindows();
    setDialogs(nullptr);
    return ok ? 0 : 1;
}
