#pragma once
#include <QString>

#include <exception>
#include <functional>
#include <utility>

class QWidget;

// The application title, the caption of the standard error box.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// What the program's Exit does before the program ends: every window writes the edits in progress, and a
// refusal asks the user. Returns true when the program may end. Without one, the program ends at once.
void setExitCare(std::function<bool()> care);

// The standard error box, for faults of the database: the error text, the line on OK and Cancel, the
// buttons OK and Cancel. OK returns and the program goes on; Cancel goes the way of Exit: the exit's care
// runs, and the program ends when it agrees (otherwise it goes on). Escape and the box's close button mean
// OK, so that only a deliberate Cancel ends the program.
void showStandardError(const QString& text);
// A plain warning with one OK, for input the user can correct.
void showWarning(const QString& text);
// The box for the exception in flight (call from a catch block): a plain warning for input the user can
// correct (InputError), an error box with one OK for a file or another fault that endangers no data, and the
// standard error box for a fault of the database or of the program itself.
void showCurrentException();

// Runs f, showing any exception it raises in its box. Returns false when f raised.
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
