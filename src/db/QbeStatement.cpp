/*
 * Assembles the SQL of the query-by-example windows from fixed texts and the user's criteria. Each
 * query function hands out one shared constant; buildQbeStatement() sets the criteria's pieces
 * between its WHERE start and its tail and keeps their values apart as parameters.
 */
#include "db/QbeStatement.h"

QbeStatement buildQbeStatement(const QbeQuery& query, const std::vector<Criterion>& criteria)
{
    WhereClause where;
    const QString connective = QStringLiteral(" and ");
    // The WHERE start already holds the condition 1 = 1, so a piece can begin with the connective,
    // and a query without criteria is still a valid statement.
    for (const Criterion& c : criteria)
        appendPiece(where, connective, c);
    return {query.head + query.whereStart + where.sql + query.tail, where.params};
}

const QbeQuery& authorsQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from authors "), QStringLiteral(" where 1 = 1"),
                            QStringLiteral(" order by pk_authors")};
    return q;
}

const QbeQuery& subjectsQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from subjects "), QStringLiteral(" where 1 = 1"),
                            QString()};
    return q;
}

const QbeQuery& crossIssueDateQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from cross_issue_date "),
                            QStringLiteral(" where 1 = 1 "), QStringLiteral(" order by volume, issue ")};
    return q;
}

const QbeQuery& vekIdxQuery()
{
    static const QbeQuery q{QStringLiteral("Select * from vek_idx "), QStringLiteral(" where 1 = 1"),
                            QString()};
    return q;
}

const QbeQuery& vekIdxCountQuery()
{
    static const QbeQuery q{QStringLiteral("Select count(*) as linhas from vek_idx "),
                            QStringLiteral(" where 1 = 1"), QString()};
    return q;
}
