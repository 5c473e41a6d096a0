#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

// How a filled criteria box of a query-by-example window is compared with its column.
enum class QbePieceKind {
    // "column = ?" with the box text bound as text: the column's integer affinity compares it as a number.
    Number,
    // "column like ?" with '%' + the box text + '%' bound: a fragment anywhere, ASCII letter case ignored.
    Contains,
};

// One piece of the WHERE text: the fixed text in front of the value (" and pk_authors = ") and its kind.
struct QbePiece {
    QString text;
    QbePieceKind kind;
};

// The statement of a query-by-example window: a fixed head, the start of the WHERE text, one piece per
// criteria box in the boxes' order, and a fixed tail.
struct QbeQuery {
    QString head;       // "Select * from authors "
    QString whereStart; // " where 1 = 1"
    std::vector<QbePiece> pieces;
    QString tail; // " order by pk_authors", or empty for the database's natural order
};

// A statement text and the values bound to its "?" marks, in order.
struct QbeStatement {
    QString sql;
    QVariantList params;
};

// Builds the statement from the criteria texts, one per piece in order (a missing text counts as empty).
// Every non-empty text appends its piece followed by "?" and binds its value: the text itself for a number
// piece, the text between two percent signs for a contains piece. Texts are used exactly as typed: not
// trimmed, quotes, percent signs, underscores and line breaks kept.
QbeStatement buildQbeStatement(const QbeQuery& query, const QStringList& criteria);

// The queries of the authors, subjects and cross issue/date windows, their pieces in the order of the
// windows' criteria boxes.
const QbeQuery& authorsQuery();
const QbeQuery& subjectsQuery();
const QbeQuery& crossIssueDateQuery();
// The entries and the count of the index entry window, with the same pieces in this order: line, volume,
// issue, page, author key, subject key (numbers), user notes, article title, notes (contains).
const QbeQuery& vekIdxQuery();
const QbeQuery& vekIdxCountQuery();
