#pragma once
#include "query/QueryCriteria.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// The two statements of one run of the query.
struct AssembledQuery {
    // What the criteria boxes hold afterwards: the number boxes as parseNumField() leaves them.
    QStringList boxTexts;
    // Not empty when a box cannot be run: a number box that holds no whole number and no condition, or a
    // condition past the limits of NumCondition.h, or a contains box whose pattern would be longer than
    // SQLite's LIKE accepts (50,000 bytes). Then nothing is to be run, and the text says which box holds
    // what and what to do. It names the first such box, in kCriteriaColumns order, whose index is failedBox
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
    // The same count over the table vek_idx, when every filled box names a column that the table holds under
    // the same name (line, issue, volume, page and the three texts); empty otherwise. The view has one row
    // for every row of the table (its joins are on unique keys), so both count the same, but the view's
    // count runs its joins: at a million articles about 150 times the table's.
    QString tableCountSql;
};

// Builds the count and the result statement from the texts of the criteria boxes (in kCriteriaColumns
// order; missing texts count as empty), the connective written in front of every piece (" AND ", " and " or "
// or ") and whether OR is in force. The WHERE clause starts with " where 1 = 1 " (AND) or " where 1 <> 1 "
// (OR); an empty box adds no piece. The count statement is "Select count(*) as linhas from v_vek_idx " +
// clause, the result statement "Select * from v_vek_idx " + clause.
AssembledQuery assembleQuery(const QStringList& boxTexts, const QString& qryOperator, bool orInForce);
