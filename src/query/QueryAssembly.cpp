#include "query/QueryAssembly.h"

#include "common/WholeNumber.h"
#include "query/NumCondition.h"
#include "query/NumField.h"

namespace {

const QString conditionExamples = QStringLiteral("try 5, > 3, between 3 and 5, 3 or 4, not null.");

// SQLite refuses a LIKE pattern longer than this many bytes.
constexpr qsizetype kMaxLikePatternBytes = 50000;

// The box text as quoted in a message: a long text is cut, so that the message fits the message line.
QString quoted(const QString& text)
{
    constexpr qsizetype shown = 10;
    return u'"' + (text.size() > shown ? text.left(shown) + QStringLiteral("...") : text) + u'"';
}

// A field as named in messages.
QString fieldName(const QueryCriterion& field)
{
    return QLatin1String(field.title);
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

// Whether the table vek_idx holds the view's column under the same name and with the same values.
bool isTableColumn(const char* column)
{
    for (const char* viewOnly : {"year", "date", "author_name", "subject"})
        if (qstrcmp(column, viewOnly) == 0)
            return false;
    return true;
}

} // namespace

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
        out.error = fieldName(kCriteriaColumns[size_t(box)]) + u' ' + quoted(out.boxTexts[box]) + why;
    };
    bool viewOnly = false; // a filled box names a column that only the view has
    WhereClause where;
    const QString start = orInForce ? QStringLiteral(" where 1 <> 1 ") : QStringLiteral(" where 1 = 1 ");
    where.add(start, start);
    // The connective stands apart from the column by one blank.
    const QString connective = qryOperator + u' ';

    for (int i = 0; i < kCriteriaCount; ++i) {
        const QueryCriterion& field = kCriteriaColumns[size_t(i)];
        const QString column = QLatin1String(field.column);
        QString& text = out.boxTexts[i];
        const auto noteColumn = [&] { viewOnly = viewOnly || !isTableColumn(field.column); };
        if (field.kind == PieceKind::Contains) {
            if (!text.isEmpty())
                noteColumn();
            if (text.toUtf8().size() + 2 > kMaxLikePatternBytes) {
                fail(i, QStringLiteral(" is too long: at most %1 bytes can be searched for.")
                            .arg(kMaxLikePatternBytes - 2));
                continue;
            }
            appendPiece(where, connective, {column, field.kind, text});
            continue;
        }
        const NumFieldResult checked = parseNumField(text);
        text = checked.boxText;
        if (text.isEmpty())
            continue;
        noteColumn();
        if (isDigitsOnly(text)) {
            appendNumberPiece(where, connective, column, text);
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
    if (!viewOnly)
        out.tableCountSql = QStringLiteral("Select count(*) as linhas from vek_idx ") + where.sql;
    return out;
}
