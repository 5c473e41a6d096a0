/*
 * Builds a WHERE clause in two parallel forms, one with placeholders and one readable in a log.
 * appendPiece chooses a builder by kind, and both builders end in appendValue, which adds
 * placeholder, literal and parameter together so that they stay in step.
 */
#include "db/WherePiece.h"

namespace {

void appendValue(WhereClause& where, const QString& lead, const QString& value)
{
    where.add(lead + u'?', lead + sqlLiteral(value));
    where.params.append(value);
}

} // namespace

void WhereClause::add(const QString& sqlText, const QString& logText)
{
    sql += sqlText;
    forLog += logText;
}

void appendNumberPiece(WhereClause& where, const QString& connective, const QString& column,
                       const QString& text)
{
    appendValue(where, connective + column + QStringLiteral(" = "), text);
}

void appendContainsPiece(WhereClause& where, const QString& connective, const QString& column,
                         const QString& text)
{
    // With " and ", name and o'b, sql gains " and name like ?", params %o'b% and the log '%o''b%'.
    appendValue(where, connective + column + QStringLiteral(" like "), u'%' + text + u'%');
}

void appendPiece(WhereClause& where, const QString& connective, const Criterion& criterion)
{
    // An empty text would become '%%', which still shuts out rows whose column is NULL.
    if (criterion.text.isEmpty())
        return;
    if (criterion.kind == PieceKind::Number)
        appendNumberPiece(where, connective, criterion.column, criterion.text);
    else
        appendContainsPiece(where, connective, criterion.column, criterion.text);
}

QString sqlLiteral(const QString& text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}
