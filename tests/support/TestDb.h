#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder holding "VeK_idx.db" built from the project's schema, plus the given statements.
// While it lives, it can also be made the current working directory (chdir()).
class TestDb {
public:
    explicit TestDb(const QStringList& statements = {}, bool withSchema = true);
    ~TestDb();

    QString dir() const { return m_dir.path(); }
    QString path() const { return m_dir.path() + QStringLiteral("/VeK_idx.db"); }
    // Runs statements on the file through its own connection; fails the test on error.
    void exec(const QString& sql) const;
    // The first column of the first row of a query, as text ("" for NULL).
    QString scalar(const QString& sql) const;
    // Every row of a query, its columns joined by "|", NULL as "".
    QStringList rows(const QString& sql) const;
    // Makes this folder the current working directory until destruction.
    void chdir();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

// A few rows that most tests can share: two authors, two subjects, three issues, four articles.
QStringList sampleRows();
