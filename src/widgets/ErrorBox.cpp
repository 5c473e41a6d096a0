/*
 * Turns errors into message boxes: the type of the exception picks the box, and a Cancel in the
 * standard one can end the program once the exit care agrees. The title, the care and its re-entry
 * flag are plain shared variables without a lock, so all of this belongs on the GUI thread.
 */
#include "widgets/ErrorBox.h"

#include "common/AppError.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>

namespace {
QString title = QStringLiteral("Velkaro index");
std::function<bool()> exitCare;
// A Cancel while the exit's care runs (an error in writing an edit) ends the program: the user asked twice.
bool inExitCare = false;

QString withPlace(const AppError& e)
{
    if (e.where().isEmpty())
        return e.text();
    return e.text() + QStringLiteral("\nFile: ") + QDir::toNativeSeparators(e.where());
}

} // namespace

QString applicationTitle()
{
    return title;
}

void setApplicationTitle(const QString& t)
{
    title = t;
}

void setExitCare(std::function<bool()> care)
{
    exitCare = std::move(care);
}

void showStandardError(const QString& text)
{
    const QString full =
        text + QStringLiteral("\n\nPress OK to ignore the error and go on, at the risk of corrupting "
                              "data; press Cancel to end the program.");
    if (dialogs().confirm(QApplication::activeWindow(), title, full, Dialogs::Harm::Cancel) !=
        Dialogs::Answer::Cancel)
        return;
    if (exitCare && !inExitCare) {
        inExitCare = true;
        bool mayEnd = false;
        try {
            mayEnd = exitCare();
        } catch (...) {
            // A care that throws counts as a refusal: the program goes on, and the flag below is
            // still reset.
            mayEnd = false;
        }
        inExitCare = false;
        if (!mayEnd)
            return; // the user chose to stay, with the edit that could not be written
    }
    dialogs().terminate();
}

void showWarning(const QString& text)
{
    dialogs().warning(QApplication::activeWindow(), title, text);
}

void showCurrentException()
{
    // Rethrows the exception being handled to sort it by type; with none in flight, the bare throw
    // would end the program. InputError and DbError must stand before AppError, their base, which
    // would otherwise catch them first.
    try {
        throw;
    } catch (const InputError& e) {
        showWarning(withPlace(e));
    } catch (const DbError& e) {
        showStandardError(withPlace(e));
    } catch (const AppError& e) {
        dialogs().error(QApplication::activeWindow(), title, withPlace(e));
    } catch (const std::exception& e) {
        showStandardError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showStandardError(QStringLiteral("An unknown error occurred."));
    }
}
