#pragma once
#include <QString>
#include <QVariantList>

// How a filled criteria box is compared with its column.
enum class PieceKind {
    // <connective><column> " = ?" with the box text bound as text: the column's integer affinity compares it
    // as a number.
    Number,
    // <connective><column> " like ?" with '%' + the box text + '%' bound: a fragment anywhere, ASCII letter
    // case ignored, the wildcards % and _ of the text kept.
    Contains,
};

// One criteria box as the statement builders see it: the column its piece compares, the kind of piece and
// the text typed.
struct Criterion {
    QString column;
    PieceKind kind;
    QString text;
};

// A WHERE clause as it is built: the text given to SQLite, with a "?" for every value; the same text with
// each value written as an SQL literal, for the logs; and the values, in order.
struct WhereClause {
    QString sql, forLog;
    QVariantList params;

    // Appends text to both forms: sqlText to the one given to SQLite, logText to the one logged.
    void add(const QString& sqlText, const QString& logText);
};

// The pieces of a filled box, one builder per kind. The connective is written in front of the column as
// given (" and ", or the query window's connective followed by a blank); the text is used as typed: not
// trimmed, quotes, percent signs, underscores and line breaks kept.
void appendNumberPiece(WhereClause& where, const QString& connective, const QString& column,
                       const QString& text);
void appendContainsPiece(WhereClause& where, const QString& connective, const QString& column,
                         const QString& text);
// The piece of the criterion's kind; an empty text adds nothing.
void appendPiece(WhereClause& where, const QString& connective, const Criterion& criterion);

// The text as one SQL string literal: between single quotes, single quotes inside doubled.
QString sqlLiteral(const QString& text);
