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

// SQLite refuses a LIKE pattern longer than this many bytes.
constexpr qsizetype kMaxLikePatternBytes = 50000;

// The box text as quoted in a message: a long text is cut, so that the message fits the message line.
QString quoted(const QString& text)
{
    constexpr qsizetype shown = 10;
    return u'"' + (text.size() > shown ? text.left(shown) + QStringLiteral("...") : text) + u'"';
}

// What the message line says about a box whose text cannot be run.
QString faultText(ConditionFault fault)
{
    switch (fault) {
    case ConditionFault::TooDeep:
        return QStringLiteral(" has more than %1 \"not\"s in a row; leave out pairs of them.")
            .arg(kMaxConditionDepth);
    case ConditionFault::TooManyTerms:
        return QStringLiteral(" has more than %1 terms; search in several queries.").arg(kMaxConditionTerms);
    default:
        return QStringLiteral(" is not a condition; ") + conditionExamples;
    }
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
    // The first box that cannot be run names itself in the message.
    auto fail = [&out](int box, const QString& why) {
        if (out.failedBox >= 0)
            return;
        out.failedBox = box;
        out.error = QLatin1String(kCriteriaPairs[size_t(box)].label) + u' ' + quoted(out.boxTexts[box]) + why;
    };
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
            const qsizetype patternBytes = text.toUtf8().size() + 2;
            if (patternBytes > kMaxLikePatternBytes) {
                fail(i, QStringLiteral(" is too long: at most %1 bytes can be searched for.")
                            .arg(kMaxLikePatternBytes - 2));
                continue;
            }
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
        ConditionFault fault = ConditionFault::Grammar;
        const std::optional<NumCondition> cond =
            checked.passes ? parseNumCondition(text, column, &fault) : std::nullopt;
        if (!cond) {
            fail(i, faultText(fault));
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
