/*
 * Stands in for message boxes, font and file choosers and the opening of addresses. The
 * constructor hands the object to setDialogs and the destructor hands over null, so lifetimes must
 * not overlap. The message boxes all pass through show, while confirm and the choosers take their
 * answers from the front of queues that a test fills beforehand.
 */
#include "support/ScriptedDialogs.h"

#include <QTimer>

ScriptedDialogs::ScriptedDialogs()
{
    setDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    setDialogs(nullptr);
}

void ScriptedDialogs::show(const QString& title, const QString& text, Kind kind, Harm harm)
{
    // Recorded before the callback, so whileShown already finds this box at the back of shown.
    shown.push_back({title, text, kind == Kind::Confirm, kind, harm});
    if (whileShown)
        whileShown();
}

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text)
{
    show(title, text, Kind::Information);
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text)
{
    show(title, text, Kind::Error);
}

void ScriptedDialogs::warning(QWidget*, const QString& title, const QString& text)
{
    show(title, text, Kind::Warning);
}

Dialogs::Answer ScriptedDialogs::confirm(QWidget*, const QString& title, const QString& text, Harm harm)
{
    // Comes before the look at answers, so whileShown can still push the answer to this very box.
    show(title, text, Kind::Confirm, harm);
    if (answers.empty())
        return Answer::Ok;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<QFont> ScriptedDialogs::chooseFont(QWidget*, const QFont& initial)
{
    fontAsked.push_back(initial);
    if (fonts.empty())
        return std::nullopt;
    auto f = fonts.front();
    fonts.pop_front();
    return f;
}

namespace {

// The next scripted file name, or the empty text of a cancelled dialog.
QString nextFile(std::deque<QString>& script)
{
    if (script.empty())
        return {};
    QString f = script.front();
    script.pop_front();
    return f;
}

} // namespace

QString ScriptedDialogs::openFileName(QWidget*, const QString& caption, const QString&, const QString& filter)
{
    fileAsked.emplace_back(caption, filter);
    return nextFile(files);
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return nextFile(saveFiles);
}

// failed is called only from a later pass of the event loop, when the caller already has the
// return value.
bool ScriptedDialogs::openUrl(const QUrl& url, std::function<void(int exitCode)> failed)
{
    urls.push_back(url);
    // A handler that fails ends before the next event is handled.
    if (urlsOpen && urlExitCode != 0)
        QTimer::singleShot(0, [failed = std::move(failed), code = urlExitCode] { failed(code); });
    return urlsOpen;
}

void ScriptedDialogs::terminate()
{
    ++terminated;
}
