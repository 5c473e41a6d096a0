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

const QString conditionExamples = QStringLiteral(
    " Write e.g. 5, > 3, <> 4, between 3 and 5, in 3 4 5, null, not null, 3 or 4, > 3 and < 10.");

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
    QStringList failures;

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
            failures << QStringLiteral("%1 holds \"%2\"").arg(QLatin1String(pair.label), text);
            continue;
        }
        where.add(qryOperator + u'(' + cond->sql + u')', qryOperator + u'(' + cond->sqlForLog + u')');
        for (const qint64 n : cond->numbers)
            where.params.append(n);
    }

    if (!failures.isEmpty()) {
        out.error = failures.join(QStringLiteral(", ")) +
                    (failures.size() == 1 ? QStringLiteral(": not a number condition.")
                                          : QStringLiteral(": not number conditions.")) +
                    conditionExamples;
        return out;
    }
    const QString count = QStringLiteral("Select count(*) as linhas from v_vek_idx ");
    const QString result = QStringLiteral("Select * from v_vek_idx ");
    out.countSql = count + where.sql;
    out.resultSql = result + where.sql;
    out.countSqlForLog = count + where.forLog;
    out.resultSqlForLog = result + where.forLog;
    out.params = where.params;
    return out;
}
