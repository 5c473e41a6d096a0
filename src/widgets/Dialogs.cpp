/*
 * Shows modal dialogs and opens addresses through Qt, behind an interface that can be swapped at
 * run time. Callers reach it through dialogs(), which returns the built-in object until
 * setDialogs() installs another. Confirm boxes are built apart from being run, so their buttons
 * and defaults can be examined without a modal loop. An address goes to a child process on Unix
 * desktops, and to Qt's own call elsewhere or when that process cannot be started.
 */
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <cstdlib>

namespace {

class QtDialogs final : public Dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    }
    void error(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    }
    Answer confirm(QWidget* parent, const QString& title, const QString& text, Harm harm) override
    {
        const std::unique_ptr<QMessageBox> box = makeConfirmBox(parent, title, text, harm);
        return box->exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    }
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override
    {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, parent);
        // A cancelled getFont() still returns a font, the initial one, so only ok tells a cancel
        // from a choice.
        if (!ok)
            return std::nullopt;
        return font;
    }
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override
    {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    bool openUrl(const QUrl& url, std::function<void(int exitCode)> failed) override
    {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // The desktop's opener is run by us, so that a browser that does not start (an opener that ends
        // with an error) can be reported: the toolkit's own call only says whether the opener started.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty()) {
            // Owned by the application because the opener outlives this call; the finished handler
            // deletes it earlier.
            auto* process = new QProcess(qApp);
            process->setProgram(opener);
            process->setArguments({url.toString()});
            process->setStandardOutputFile(QProcess::nullDevice());
            // Connected before start(), so that an opener that ends quickly is not missed.
            QObject::connect(process, &QProcess::finished, process,
                             [process, failed = std::move(failed)](int code, QProcess::ExitStatus status) {
                                 // Deferred, because this handler runs inside a signal of the very
                                 // object to be deleted.
                                 process->deleteLater();
                                 // A crash has no usable exit code and is reported as -1: a normal
                                 // end with 3 calls failed(3), a crash failed(-1), a normal end
                                 // with 0 nothing.
                                 if (status != QProcess::NormalExit || code != 0)
                                     failed(status == QProcess::NormalExit ? code : -1);
                             });
            process->start();
            if (process->waitForStarted())
                return true;
            // A process that failed to start never emits finished, so the handler above would not
            // delete it.
            delete process;
        }
#endif
        return QDesktopServices::openUrl(url);
    }
    void terminate() override
    {
        // Runs the destructors of static objects but does not unwind the stack: locals of the
        // callers are not destroyed.
        std::exit(EXIT_FAILURE);
    }
};

QtDialogs qtDialogs;
Dialogs* current = &qtDialogs;

} // namespace

// With Harm::None, Escape gives Cancel and Enter OK; with Harm::Ok both give Cancel; with
// Harm::Cancel both give OK. The box also has parent as its Qt parent, so the returned pointer
// must be let go before the parent is destroyed.
std::unique_ptr<QMessageBox> makeConfirmBox(QWidget* parent, const QString& title, const QString& text,
                                            Dialogs::Harm harm)
{
    const bool harmfulCancel = harm == Dialogs::Harm::Cancel;
    auto box = std::make_unique<QMessageBox>(harm == Dialogs::Harm::None ? QMessageBox::Question
                                                                         : QMessageBox::Warning,
                                             title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Escape and the close button press the escape button; Enter presses the default button.
    box->setEscapeButton(harmfulCancel ? QMessageBox::Ok : QMessageBox::Cancel);
    box->setDefaultButton(harm == Dialogs::Harm::Ok ? QMessageBox::Cancel : QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("&OK"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("&Cancel"));
    return box;
}

QString Dialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}

Dialogs& dialogs()
{
    return *current;
}

void setDialogs(Dialogs* d)
{
    // Keeps current from ever being null, which dialogs() relies on. An installed object must be
    // replaced here before it is destroyed.
    current = d ? d : &qtDialogs;
}
