#pragma once
#include <QObject>
#include <QString>

// Announces which table of one database file the program has just written, so that every list, look-up and
// picker that shows that table reads it again. There is one notifier per file, found by the file's path;
// the record sets announce their own writes after each commit.
class TableNotifier : public QObject {
    Q_OBJECT
public:
    // The notifier of the file at path (paths that name the same file share one).
    static TableNotifier& of(const QString& path);

    // The table was written by writer (a record set, or any other object that wrote it).
    void announce(const QString& table, const QObject* writer);

signals:
    void tableChanged(const QString& table, const QObject* writer);

private:
    TableNotifier() = default;
};
