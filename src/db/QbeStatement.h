#pragma once
#include "db/WherePiece.h"

#include <QString>
#include <QVariantList>

#include <vector>

// The fixed parts of the statement of a query-by-example window: the head, the start of the WHERE text and
// the tail. The pieces in between come from the window's criteria fields.
struct QbeQuery {
    QString head;       // "Select * from authors "
    QString whereStart; // " where 1 = 1"
    QString tail;       // " order by pk_authors", or empty for the database's natural order
};

// A statement text and the values bound to its "?" marks, in order.
struct QbeStatement {
    QString sql;
    QVariantList params;
};

// Builds the statement from the criteria in the order of their pieces: every non-empty text appends its
// piece with the connective " and " (WherePiece.h) and binds its value.
QbeStatement buildQbeStatement(const QbeQuery& query, const std::vector<Criterion>& criteria);

// The statements of the authors, subjects and cross issue/date windows.
const QbeQuery& authorsQuery();
const QbeQuery& subjectsQuery();
const QbeQuery& crossIssueDateQuery();
// The entries and the count of the index entry window, which share their pieces.
const QbeQuery& vekIdxQuery();
const QbeQuery& vekIdxCountQuery();
