#pragma once
#include <QString>
#include <stdexcept>

// The one exception type of the program: its text is exactly what the user is shown.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }
    // The file the error concerns, when its text does not name it already; shown beside the text.
    const QString& where() const noexcept { return m_where; }
    void setWhere(const QString& file) { m_where = file; }

private:
    QString m_text;
    QString m_where;
};

// An error reported by the database layer: "<result-code name> - <SQLite's message>".
class DbError : public AppError {
public:
    using AppError::AppError;
};

// A database file that another program keeps locked longer than the program waits for it. Its text is the
// fact followed by what helps; a place where something else helps (start-up) gives its own advice.
class DbLockedError : public DbError {
public:
    DbLockedError(const QString& fact, const QString& advice) : DbError(fact + u' ' + advice), m_fact(fact) {}
    // The text with another advice.
    DbLockedError withAdvice(const QString& advice) const { return DbLockedError(m_fact, advice); }

private:
    QString m_fact;
};

// Input the user can correct (a number that is none, a font size out of range, a criterion that cannot be
// read): shown in a plain warning box with one OK, never in the box that warns of corrupted data.
class InputError : public AppError {
public:
    using AppError::AppError;
};

// The conversion error of a text that should hold a whole number: "\"abc\" is an invalid integer".
class ConvertError : public InputError {
public:
    explicit ConvertError(const QString& value)
        : InputError(u'"' + value + QStringLiteral("\" is an invalid integer"))
    {
    }
};

// Reads a whole decimal number (optional sign, blanks around it allowed) or raises ConvertError.
qint64 toInteger(const QString& text);
