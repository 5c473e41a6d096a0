#include "widgets/Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

#include <cstdlib>

namespace {

class QtDialogs final : public Dialogs {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    }
    Answer confirm(QWidget* parent, const QString& title, const QString& text, bool warning) override
    {
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, title, text,
                        QMessageBox::Ok | QMessageBox::Cancel, parent);
        return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    }
    std::optional<QFont> chooseFont(QWidget* parent, const QFont& initial) override
    {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, parent);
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
    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
    void terminate() override { std::exit(EXIT_FAILURE); }
};

QtDialogs qtDialogs;
Dialogs* current = &qtDialogs;

} // namespace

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
    current = d ? d : &qtDialogs;
}
