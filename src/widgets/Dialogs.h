#pragma once
#include <QFont>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

// The one seam to the platform's modal dialogs and services. The application uses the Qt implementation;
// tests install a scripted one, so that no test waits on a modal box.
class Dialogs {
public:
    enum class Answer { Ok, Cancel };
    virtual ~Dialogs() = default;

    // A message box with an OK button only.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // A message box with an error icon and an OK button only; without its own implementation, an
    // information box.
    virtual void error(QWidget* parent, const QString& title, const QString& text)
    {
        information(parent, title, text);
    }
    // A plain warning with an OK button only, for input the user can correct; without its own
    // implementation, an information box.
    virtual void warning(QWidget* parent, const QString& title, const QString& text)
    {
        information(parent, title, text);
    }
    // Which answer of an OK / Cancel box does harm the user cannot undo.
    enum class Harm { None, Ok, Cancel };
    // A message box with OK and Cancel. A box whose Cancel does harm (the standard error box, whose Cancel
    // ends the program) shows a warning icon and takes Escape and its close button as OK; any other box
    // takes them as Cancel. OK is the default button, unless OK does harm (it drops the user's work):
    // then Cancel is, so that Enter keeps the work too.
    virtual Answer confirm(QWidget* parent, const QString& title, const QString& text, Harm harm) = 0;
    // The font dialog; nullopt when cancelled.
    virtual std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) = 0;
    // The file-open dialog; an empty text when cancelled.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter) = 0;
    // The file-save dialog, which asks before an existing file is replaced; an empty text when cancelled.
    // Dialogs that never ask a user cancel it.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    // Hands an address to the system's default handler, not waiting for it; false when no handler
    // could be started. When the handler started but then fails (it ends with an exit code other than 0),
    // failed is called later with that code.
    virtual bool openUrl(const QUrl& url, std::function<void(int exitCode)> failed) = 0;
    // Ends the program at once (the Cancel of the standard error box).
    virtual void terminate() = 0;
};

// The OK / Cancel box of confirm(), built but not shown.
std::unique_ptr<QMessageBox> makeConfirmBox(QWidget* parent, const QString& title, const QString& text,
                                            Dialogs::Harm harm);

// The dialogs in force; the Qt ones unless a test installed others.
Dialogs& dialogs();
// Installs d (not owned) or, with nullptr, the Qt dialogs again.
void setDialogs(Dialogs* d);
