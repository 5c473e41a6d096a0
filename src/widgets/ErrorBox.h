#pragma once
#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The application title, the caption of the standard error box.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// The standard error box: the error text, the line on OK and Cancel, the buttons OK and Cancel.
// OK returns and the program goes on; Cancel ends the program at once. Escape and the box's close button
// mean OK, so that only a deliberate Cancel ends the program.
void showStandardError(const QString& text);
// The standard error box for the exception in flight (call from a catch block).
void showCurrentException();

// Runs f, showing any exception it raises in the standard error box. Returns false when f raised.
template <typename F> bool guarded(F&& f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        showCurrentException();
        return false;
    }
}

// Wraps a handler for a Qt connection: exceptions never cross the event loop.
template <typename F> auto guard(F f)
{
    return [f = std::move(f)](auto&&...) { guarded(f); };
}
