#include "widgets/ErrorBox.h"

#include "common/AppError.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDir>

namespace {
QString title = QStringLiteral("Velkaro index");
}

QString applicationTitle()
{
    return title;
}

void setApplicationTitle(const QString& t)
{
    title = t;
}

void showStandardError(const QString& text)
{
    const QString full =
        text + QStringLiteral("\n\nPress OK to ignore the error and go on, at the risk of corrupting "
                              "data; press Cancel to end the program.");
    if (dialogs().confirm(QApplication::activeWindow(), title, full, Dialogs::Harm::Cancel) == Dialogs::Answer::Cancel)
        dialogs().terminate();
}

void showCurrentException()
{
    try {
        throw;
    } catch (const AppError& e) {
        if (e.where().isEmpty())
            showStandardError(e.text());
        else
            showStandardError(e.text() + QStringLiteral("\nFile: ") + QDir::toNativeSeparators(e.where()));
    } catch (const std::exception& e) {
        showStandardError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showStandardError(QStringLiteral("An unknown error occurred."));
    }
}
