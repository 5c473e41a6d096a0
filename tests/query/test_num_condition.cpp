/*
 * Holds parseNumCondition() to its grammar from three sides: the text of what it returns, the rows
 * its SQL picks in SQLite, and the limits it enforces. A parsed condition has placeholders in sql,
 * the same condition with its numbers written out in sqlForLog, and the values in numbers. The
 * tests that run the SQL copy numbers into a parameter list and bind it before stepping, so the
 * values must stand in the order of the placeholders. A refused text gives an empty optional and,
 * where a pointer is passed, a ConditionFault that says why.
 */
#include "query/NumCondition.h"

#include "db/Sqlite.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// One text and the three forms expected from it. The numbers are listed in placeholder order: "
// between  1  and  3  and  not  2" has three question marks and gives 1, 3, 2.
struct Case {
    const char* text;
    const char* sql;
    const char* log;
    QList<qint64> numbers;
};

class NumConditionCases : public ::testing::TestWithParam<Case> {};

TEST_P(NumConditionCases, WritesSqlLogAndNumbers)
{
    const Case& c = GetParam();
    const std::optional<NumCondition> cond =
        parseNumCondition(QString::fromLatin1(c.text), QStringLiteral("issue"));
    // Has to be an ASSERT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(cond) << c.text;
    EXPECT_EQ(cond->sql, QString::fromLatin1(c.sql));
    EXPECT_EQ(cond->sqlForLog, QString::fromLatin1(c.log));
    EXPECT_EQ(cond->numbers, c.numbers);
}

// The texts are as parseNumField() leaves them in the box.
INSTANTIATE_TEST_SUITE_P(
    Grammar, NumConditionCases,
    ::testing::Values(Case{"5", "issue = ?", "issue = 5", {5}}, Case{"007", "issue = ?", "issue = 7", {7}},
                      Case{"> 3", "issue > ?", "issue > 3", {3}}, Case{"<3", "issue < ?", "issue < 3", {3}},
                      Case{"<>4", "issue <> ?", "issue <> 4", {4}},
                      Case{" between  3  and  5", "issue between ? and ?", "issue between 3 and 5", {3, 5}},
                      Case{" in 3 4 5", "issue in (?, ?, ?)", "issue in (3, 4, 5)", {3, 4, 5}},
                      Case{" null ", "issue is null", "issue is null", {}},
                      Case{" not   null ", "not (issue is null)", "not (issue is null)", {}},
                      Case{" not  5", "not (issue = ?)", "not (issue = 5)", {5}},
                      Case{" not   not  5", "not not (issue = ?)", "not not (issue = 5)", {5}},
                      Case{"3 or 4", "issue = ? or issue = ?", "issue = 3 or issue = 4", {3, 4}},
                      Case{"> 3  and  < 10", "issue > ? and issue < ?", "issue > 3 and issue < 10", {3, 10}},
                      Case{" between  1  and  3  and  not  2",
                           "issue between ? and ? and not (issue = ?)",
                           "issue between 1 and 3 and not (issue = 2)",
                           {1, 3, 2}},
                      Case{" in 1 2  or  null ",
                           "issue in (?, ?) or issue is null",
                           "issue in (1, 2) or issue is null",
                           {1, 2}},
                      Case{"9223372036854775807",
                           "issue = ?",
                           "issue = 9223372036854775807",
                           {Q_INT64_C(9223372036854775807)}}));

TEST(NumCondition, RefusesTextsOutsideTheGrammar)
{
    // Near misses, each breaking one rule: "3 4" has no connective, " between  3  or  5" needs an
    // and, "3  and " lacks its right side. 9223372036854775808 is one more than a qint64 holds,
    // while the largest value itself is accepted above.
    const char* const texts[] = {"",
                                 " ",
                                 " and ",
                                 "3 4",
                                 "> ",
                                 "< > 3",
                                 ">< 3",
                                 "<< 3",
                                 " between  3",
                                 " between  3  or  5",
                                 " in ",
                                 " not ",
                                 "3  and ",
                                 " or  3",
                                 "> null ",
                                 " in  null ",
                                 "3 <",
                                 "9223372036854775808",
                                 "in (3,4)",
                                 "abc",
                                 "3 x"};
    for (const char* t : texts)
        EXPECT_FALSE(parseNumCondition(QString::fromLatin1(t), QStringLiteral("issue"))) << '"' << t << '"';
}

// The SQL means what the grammar says: run on the numbers 1 to 6 and NULL.
TEST(NumCondition, SelectsTheRowsTheConditionDescribes)
{
    TestDb db({QStringLiteral("create table t (issue integer)"),
               QStringLiteral("insert into t values (1), (2), (3), (4), (5), (6), (NULL)")},
              false);
    SqliteDb conn;
    conn.open(db.path());
    // The rows tell apart different groupings. In "1 or 2  and  3" the and binds first and can't
    // hold for one number, so row 1 is left; grouping from the left would give no row. In " not  2
    // and  < 4" the not covers the 2 alone, giving 1 and 3; covering the whole and, it would also
    // let 4, 5 and 6 through.
    const struct {
        const char* text;
        const char* rows;
    } cases[] = {
        {"> 3  and  < 6", "4 5"},
        {"1 or 2  and  3", "1"},
        {" not  2  and  < 4", "1 3"},
        {" not  null ", "1 2 3 4 5 6"},
        {" null  or  6", "- 6"},
        {" in 2 4 6", "2 4 6"},
        {" not   in 2 4 6", "1 3 5"},
        {" between  2  and  4", "2 3 4"},
        {"<>3  and  < 5", "1 2 4"},
        {" not   not  2", "2"},
        {" not   not   not  2  or  6", "1 3 4 5 6"},
    };
    for (const auto& c : cases) {
        const std::optional<NumCondition> cond =
            parseNumCondition(QString::fromLatin1(c.text), QStringLiteral("issue"));
        ASSERT_TRUE(cond) << c.text;
        // NULL is shown as '-' so that its row is visible in the joined text, and SQLite sorts it
        // first, hence "- 6". A comparison with NULL is not true even under not, so " not  2  and
        // < 4" doesn't return that row.
        SqliteStmt st(conn, QStringLiteral("select ifnull(issue, '-') from t where ") + cond->sql +
                                QStringLiteral(" order by issue"));
        QVariantList params;
        for (const qint64 n : cond->numbers)
            params.append(n);
        st.bind(params);
        QStringList got;
        while (st.step())
            got << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 0)));
        EXPECT_EQ(got.join(u' '), QString::fromLatin1(c.rows)) << c.text;
    }
}

// The name goes into failure messages in place of the text, which reaches 500001 characters in the
// longest case. A fault of None also means that a condition must be returned.
struct LimitCase {
    const char* name;
    QString text;
    ConditionFault fault;
};

QString repeated(const char* piece, int n)
{
    return QString::fromLatin1(piece).repeated(n);
}

// A condition within the limits is one SQLite accepts; one beyond them is refused before any SQL is
// made, without recursing once per "not".
TEST(NumCondition, LimitsOfNestingAndTermsAreKeptAndSqliteAcceptsThem)
{
    // The closing 3 is a term of its own, so kMaxConditionTerms - 1 repeats reach the limit
    // exactly and one more repeat passes it. The numbers of an in list count towards the same
    // limit, with no closing term to add. Nots are counted for each term afresh: 499 terms with 50
    // nots each are still within the depth.
    const LimitCase cases[] = {
        {"50 nots", repeated(" not ", kMaxConditionDepth) + u'3', ConditionFault::None},
        {"51 nots", repeated(" not ", kMaxConditionDepth + 1) + u'3', ConditionFault::TooDeep},
        {"100000 nots", repeated(" not ", 100000) + u'3', ConditionFault::TooDeep},
        {"500 terms", repeated("3  or  ", kMaxConditionTerms - 1) + u'3', ConditionFault::None},
        {"501 terms", repeated("3  or  ", kMaxConditionTerms) + u'3', ConditionFault::TooManyTerms},
        {"500 terms of 50 nots",
         repeated(qPrintable(repeated(" not ", kMaxConditionDepth) + QStringLiteral("> 3  and ")),
                  kMaxConditionTerms - 1) +
             u'3',
         ConditionFault::None},
        {"an in list of 500", QStringLiteral(" in ") + repeated("7 ", kMaxConditionTerms),
         ConditionFault::None},
        {"an in list of 501", QStringLiteral(" in ") + repeated("7 ", kMaxConditionTerms + 1),
         ConditionFault::TooManyTerms},
        {"outside the grammar", QStringLiteral("3 x"), ConditionFault::Grammar},
    };
    TestDb db({QStringLiteral("create table t (issue integer)"), QStringLiteral("insert into t values (3)")},
              false);
    SqliteDb conn;
    conn.open(db.path());
    for (const LimitCase& c : cases) {
        // Starts as a fault so that a successful parse has to set None itself; a value left
        // untouched would fail the comparison.
        ConditionFault fault = ConditionFault::Grammar;
        const std::optional<NumCondition> cond = parseNumCondition(c.text, QStringLiteral("issue"), &fault);
        EXPECT_EQ(fault, c.fault) << c.name;
        EXPECT_EQ(cond.has_value(), c.fault == ConditionFault::None) << c.name;
        if (!cond)
            continue;
        // As the query assembles it: in brackets, after another piece.
        SqliteStmt st(conn, QStringLiteral("select count(*) from t where 1 <> 1 or (") + cond->sql + u')');
        QVariantList params;
        for (const qint64 n : cond->numbers)
            params.append(n);
        st.bind(params);
        // A count(*) without grouping gives one row whatever the condition selects, so a true
        // step() shows that SQLite ran the statement, not that the 3 in the table matched.
        EXPECT_TRUE(st.step()) << c.name;
    }
}

} // namespace
