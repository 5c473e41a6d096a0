#pragma once
#include "widgets/Dialogs.h"

#include <QFont>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

// Dialogs that answer from a script and record what they were asked. Installed for the lifetime of the
// object.
class ScriptedDialogs : public Dialogs {
public:
    // The kind of box: a plain message, an error or a warning with OK only, or a box with OK and Cancel.
    enum class Kind { Information, Error, Warning, Confirm };
    struct Shown {
        QString title, text;
        bool withCancel = false;
        Kind kind = Kind::Information;
        Harm harm = Harm::None; // of a box with OK and Cancel
        // The standard error box: OK and Cancel, Cancel ends the program.
        bool isStandardError() const { return kind == Kind::Confirm && harm == Harm::Cancel; }
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    Answer confirm(QWidget* parent, const QString& title, const QString& text, Harm harm) override;
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    bool openUrl(const QUrl& url, std::function<void(int exitCode)> failed) override;
    void terminate() override;

    // Answers of the next confirm() calls; Ok when the script is empty.
    std::deque<Answer> answers;
    // Answers of the next chooseFont() calls; cancelled when empty.
    std::deque<std::optional<QFont>> fonts;
    // Answers of the next openFileName() calls; cancelled when empty.
    std::deque<QString> files;
    // Answers of the next saveFileName() calls; cancelled when empty.
    std::deque<QString> saveFiles;

    std::vector<Shown> shown;                           // every message box, in order
    std::vector<QFont> fontAsked;                       // the initial font of every font dialog
    std::vector<QUrl> urls;                             // every address handed to the system
    std::vector<std::pair<QString, QString>> fileAsked; // the caption and filter of every file dialog
    bool urlsOpen = true;                               // whether the system's handler starts
    int urlExitCode = 0;                                // the exit code of a handler that started
    // Runs while each message box "is shown", as the event loop of a real modal box would run.
    std::function<void()> whileShown;
    int terminated = 0;

    // The text of the last message box, or empty.
    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

private:
    void show(const QString& title, const QString& text, Kind kind, Harm harm = Harm::None);
};
