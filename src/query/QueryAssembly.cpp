#include "query/QueryAssembly.h"

#include "query/NumCondition.h"
#include "query/NumField.h"

namespace {

bool isWholeNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The WHERE clause in both forms and its parameters, built piece by piece.
struct Clause {
    QString sql, forLog;
    QVariantList params;

    void add(const QString& sqlText, const QString& logText)
    {
        sql += sqlText;
        forLog += logText;
    }
};

const QString conditionExamples = QStringLiteral("try 5, > 3, between 3 and 5, 3 or 4, not null.");

// The box text as quoted in a message: a long text is cut, so that the message fits the message line.
QString quoted(const QString& text)
{
    constexpr qsizetype shown = 10;
    return u'"' + (text.size() > shown ? text.left(shown) + QStringLiteral("...") : text) + u'"';
}

} // namespace

QString sqlLiteral(const QString& text)
{
    QString doubled = text;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

AssembledQuery assembleQuery(const QStringList& boxTexts, const QString& qryOperator, bool orInForce)
{
    AssembledQuery out;
    out.boxTexts = boxTexts;
    out.boxTexts.resize(kCriteriaCount);
    Clause where;
    const QString start = orInForce ? QStringLiteral(" where 1 <> 1 ") : QStringLiteral(" where 1 = 1 ");
    where.add(start, start);

    for (int i = 0; i < kCriteriaCount; ++i) {
        const CriteriaPair& pair = kCriteriaPairs[size_t(i)];
        const QString column = QLatin1String(pair.column);
        QString& text = out.boxTexts[i];
        if (pair.kind == PieceKind::Contains) {
            if (text.isEmpty())
                continue;
            const QString fixed = qryOperator + u' ' + column + QStringLiteral(" like ");
            where.add(fixed + u'?', fixed + sqlLiteral(u'%' + text + u'%'));
            where.params.append(u'%' + text + u'%');
            continue;
        }
        const NumFieldResult checked = parseNumField(text);
        text = checked.boxText;
        if (text.isEmpty())
            continue;
        if (isWholeNumber(text)) {
            const QString fixed = qryOperator + u' ' + column + QStringLiteral(" = ");
            where.add(fixed + u'?', fixed + sqlLiteral(text));
            where.params.append(text);
            continue;
        }
        const std::optional<NumCondition> cond =
            checked.passes ? parseNumCondition(text, column) : std::nullopt;
        if (!cond) {
            if (out.failedBox < 0) {
                out.failedBox = i;
                out.error = QLatin1String(pair.label) + u' ' + quoted(text) +
                            QStringLiteral(" is not a condition; ") + conditionExamples;
            }
            continue;
        }
        where.add(qryOperator + u'(' + cond->sql + u')', qryOperator + u'(' + cond->sqlForLog + u')');
        for (const qint64 n : cond->numbers)
            where.params.append(n);
    }

    if (out.failedBox >= 0)
        return out;
    const QString count = QStringLiteral("Select count(*) as linhas from v_vek_idx ");
    const QString result = QStringLiteral("Select * from v_vek_idx ");
    out.countSql = count + where.sql;
    out.resultSql = result + where.sql;
    out.countSqlForLog = count + where.forLog;
    out.resultSqlForLog = result + where.forLog;
    out.params = where.params;
    return out;
}
