#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>

// How a filled criteria box becomes a piece of the WHERE clause.
enum class PieceKind {
    // A whole number compares the column with the box text as one string literal, which SQLite turns into a
    // number through the column's integer affinity: <connective> " " <column> " = " '<text>', e.g. " AND line
    // = '12'".
    // Any other text that is a condition (NumCondition.h) becomes <connective> "(" <condition> ")",
    // e.g. " AND (issue > ? and issue < ?)".
    Number,
    // <connective> " " <column> " like " '%<text>%'; the box text keeps the wildcards % and _.
    Contains,
};

struct CriteriaPair {
    const char* column; // column of the view v_vek_idx
    PieceKind kind;
    const char* label; // the box's name in messages
};

constexpr int kCriteriaCount = 11;

// The criteria pairs in the order in which their pieces are assembled.
constexpr std::array<CriteriaPair, kCriteriaCount> kCriteriaPairs = {{
    {"line", PieceKind::Number, "Line"},
    {"issue", PieceKind::Number, "Issue"},
    {"volume", PieceKind::Number, "Volume"},
    {"year", PieceKind::Number, "Year"},
    {"date", PieceKind::Contains, "Date"},
    {"page", PieceKind::Number, "Page"},
    {"author_name", PieceKind::Contains, "Author(s)"},
    {"subject", PieceKind::Contains, "Subject"},
    {"user_notes", PieceKind::Contains, "User notes"},
    {"article_title", PieceKind::Contains, "Article title"},
    {"notes", PieceKind::Contains, "Notes"},
}};

// The two statements of one run of the query.
struct AssembledQuery {
    // What the criteria boxes hold afterwards: the number boxes as parseNumField() leaves them.
    QStringList boxTexts;
    // Not empty when a box cannot be run: a number box that holds no whole number and no condition, or a
    // condition past the limits of NumCondition.h, or a contains box whose pattern would be longer than
    // SQLite's LIKE accepts (50,000 bytes). Then nothing is to be run, and the text says which box holds
    // what and what to do. It names the first such box, in kCriteriaPairs order, whose index is failedBox
    // (else -1); it is short enough for the message line.
    QString error;
    int failedBox = -1;
    // The statements given to SQLite, with a '?' for every value taken from a box, and their parameters
    // (the same for both statements): a number box's text as text, '%' + text + '%' for a contains box,
    // the numbers of a condition as integers.
    QString countSql, resultSql;
    QVariantList params;
    // The same statements with the values written as SQL literals, for the query log.
    QString countSqlForLog, resultSqlForLog;
};

// Builds the count and the result statement from the texts of the criteria boxes (in kCriteriaPairs
// order; missing texts count as empty), the connective written in front of every piece (" AND ", " and " or "
// or ") and whether OR is in force. The WHERE clause starts with " where 1 = 1 " (AND) or " where 1 <> 1 "
// (OR); an empty box adds no piece. The count statement is "Select count(*) as linhas from v_vek_idx " +
// clause, the result statement "Select * from v_vek_idx " + clause.
AssembledQuery assembleQuery(const QStringList& boxTexts, const QString& qryOperator, bool orInForce);

// The text as one SQL string literal: between single quotes, single quotes inside doubled.
QString sqlLiteral(const QString& text);
