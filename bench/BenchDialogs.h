#pragma once
#include "widgets/Dialogs.h"

#include <QFont>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <optional>

// Dialogs for a benchmark run, in which no box may wait for a user: every message is printed on the error
// stream and counted, every question is answered OK, the file dialogs answer with workbook and saveFile. With
// exitOnMessage, a message ends the run, since a run that showed one measured something else.
class BenchDialogs final : public Dialogs {
public:
    void information(QWidget*, const QString& title, const QString& text) override { report(title, text); }
    Answer confirm(QWidget*, const QString& title, const QString& text, Harm) override
    {
        report(title, text);
        return Answer::Ok;
    }
    std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return std::nullopt; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return workbook;
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        return saveFile;
    }
    bool openUrl(const QUrl&, std::function<void(int)>) override { return true; }
    void terminate() override { std::exit(EXIT_FAILURE); }

    QString workbook;
    QString saveFile; // the answer of the file-save dialog
    bool exitOnMessage = false;
    // The number of messages shown.
    int reported = 0;

private:
    void report(const QString& title, const QString& text)
    {
        ++reported;
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        if (exitOnMessage)
            std::exit(EXIT_FAILURE);
    }
};
