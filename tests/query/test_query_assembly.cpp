/*
 * Checks assembleQuery(), which turns the eleven box texts, a connective and the AND/OR flag into
 * a count and a result statement. Both come in a form with placeholders and a form for the log,
 * and share one parameter list whose order follows the boxes. Some tests compare the strings
 * exactly, blanks included; others bind the parameters and run the statements on a small database,
 * since a statement can read well and still select the wrong rows. A box that can't be used sets
 * error and failedBox and leaves the statements empty. The last test compares counts over the
 * table with counts over the view.
 */
#include "query/QueryAssembly.h"

#include "db/Sqlite.h"
#include "query/NumCondition.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Box texts in assembly order, from (column, text) pairs; the other boxes are empty.
QStringList boxes(std::initializer_list<std::pair<const char*, QString>> filled)
{
    // Makes kCriteriaCount empty strings, so a box not named in the pairs adds no criterion.
    QStringList texts(kCriteriaCount);
    for (const auto& [column, text] : filled) {
        int i = 0;
        // Finds the box number by comparing the column names as text. The search ends only on a
        // match, so a column passed in has to be one of kCriteriaColumns.
        while (QLatin1String(kCriteriaColumns[size_t(i)].column) != QLatin1String(column))
            ++i;
        // If a column is named twice, the later text replaces the earlier one.
        texts[i] = text;
    }
    return texts;
}

// A number box that holds no condition is named in the message by its caption, and its box is the one
// that failed; a contains box takes any text.
TEST(QueryAssembly, AFailingNumberBoxIsNamedByItsCaption)
{
    // "x" lies outside the number grammar but is an ordinary search text. The box numbers are
    // positions in assembly order, which is why page is 5: date, a contains box, takes position 4.
    // A failedBox of -1 means that no box failed.
    const struct {
        const char* column;
        const char* name; // nullptr: the text is taken
        int failedBox;
    } cases[] = {{"line", "Line", 0},    {"issue", "Issue", 1},       {"volume", "Volume", 2},
                 {"year", "Year", 3},    {"page", "Page", 5},         {"date", nullptr, -1},
                 {"notes", nullptr, -1}, {"author_name", nullptr, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const AssembledQuery q =
            assembleQuery(boxes({{c.column, QStringLiteral("x")}}), QStringLiteral(" AND "), false);
        EXPECT_EQ(q.failedBox, c.failedBox);
        // The null QString() matches an error that is empty, because Qt compares null and empty
        // strings as equal.
        EXPECT_EQ(q.error,
                  c.name
                      ? QLatin1String(c.name) +
                            QStringLiteral(
                                " \"x\" is not a condition; try 5, > 3, between 3 and 5, 3 or 4, not null.")
                      : QString());
    }
}

TEST(QueryAssembly, WorkedExampleAnd)
{
    // The leading 1 = 1 lets every criterion, the first included, be written with the connective
    // before it. Being true, it changes nothing in a chain of ANDs.
    const AssembledQuery q =
        assembleQuery(boxes({{"line", QStringLiteral("12")}, {"issue", QStringLiteral("3")}}),
                      QStringLiteral(" AND "), false);
    EXPECT_TRUE(q.error.isEmpty());
    EXPECT_EQ(q.countSql,
              QStringLiteral(
                  "Select count(*) as linhas from v_vek_idx  where 1 = 1  AND  line = ? AND  issue = ?"));
    EXPECT_EQ(q.resultSql,
              QStringLiteral("Select * from v_vek_idx  where 1 = 1  AND  line = ? AND  issue = ?"));
    EXPECT_EQ(
        q.countSqlForLog,
        QStringLiteral(
            "Select count(*) as linhas from v_vek_idx  where 1 = 1  AND  line = '12' AND  issue = '3'"));
    EXPECT_EQ(q.resultSqlForLog,
              QStringLiteral("Select * from v_vek_idx  where 1 = 1  AND  line = '12' AND  issue = '3'"));
    EXPECT_EQ(q.params, (QVariantList{QStringLiteral("12"), QStringLiteral("3")}));
    // A whole number stays text in the parameter list although the box was checked as a number;
    // the quotes in the log statement mirror this.
    EXPECT_EQ(q.params[0].typeId(), QMetaType::QString);
}

TEST(QueryAssembly, WorkedExampleOrAfterOneToggle)
{
    // The connective and the flag are separate arguments: the string is put before the piece as
    // given, while the flag picks the start of the where clause. Under OR that start has to be
    // false, as 1 = 1 would let every row through whatever the box says.
    const AssembledQuery q =
        assembleQuery(boxes({{"page", QStringLiteral("7")}}), QStringLiteral(" or "), true);
    EXPECT_EQ(q.countSql,
              QStringLiteral("Select count(*) as linhas from v_vek_idx  where 1 <> 1  or  page = ?"));
    EXPECT_EQ(q.resultSqlForLog, QStringLiteral("Select * from v_vek_idx  where 1 <> 1  or  page = '7'"));
    EXPECT_EQ(q.params, QVariantList{QStringLiteral("7")});
}

TEST(QueryAssembly, NoCriteria)
{
    // With all boxes empty the start of the where clause decides alone: 1 = 1 selects every row, 1
    // <> 1 none. The connective passed in doesn't matter here, since there is no piece to join.
    for (const bool orInForce : {false, true}) {
        const AssembledQuery q =
            assembleQuery(QStringList(kCriteriaCount), QStringLiteral(" and "), orInForce);
        const QString where = orInForce ? QStringLiteral(" where 1 <> 1 ") : QStringLiteral(" where 1 = 1 ");
        EXPECT_EQ(q.countSql, QStringLiteral("Select count(*) as linhas from v_vek_idx ") + where);
        EXPECT_EQ(q.resultSqlForLog, QStringLiteral("Select * from v_vek_idx ") + where);
        EXPECT_TRUE(q.params.isEmpty());
    }
}

TEST(QueryAssembly, EveryBoxInAssemblyOrder)
{
    // Each box holds its own position plus one, so the log statement shows which box every piece
    // was made from; a swapped pair of columns would show up as swapped numbers.
    QStringList texts;
    for (int i = 0; i < kCriteriaCount; ++i)
        texts << QString::number(i + 1);
    const AssembledQuery q = assembleQuery(texts, QStringLiteral(" AND "), false);
    EXPECT_EQ(q.resultSqlForLog,
              QStringLiteral(
                  "Select * from v_vek_idx  where 1 = 1  AND  line = '1' AND  issue = '2' AND  volume = '3'"
                  " AND  year = '4' AND  date like '%5%' AND  page = '6' AND  author_name like '%7%'"
                  " AND  subject like '%8%' AND  user_notes like '%9%' AND  article_title like '%10%'"
                  " AND  notes like '%11%'"));
    EXPECT_EQ(q.resultSql.count(u'?'), kCriteriaCount);
    // The wildcards around a contains text belong to the bound value and not to the SQL, which has
    // a bare placeholder after like.
    EXPECT_EQ(q.params[4], QStringLiteral("%5%"));
    EXPECT_EQ(q.boxTexts, texts);
}

// Every number box is checked and rewritten; a whole number keeps its number piece, other conditions
// become a bracketed condition with bound integers.
TEST(QueryAssembly, NumberConditions)
{
    // The four boxes cover a plain number, a comparison pair, a range and a condition without a
    // number. The last adds no parameter, so five values are expected: one text for line, then two
    // integers each for issue and year.
    const AssembledQuery q = assembleQuery(boxes({{"line", QStringLiteral(" 0012 ")},
                                                  {"issue", QStringLiteral("> 3 AND < 10")},
                                                  {"year", QStringLiteral("Between 1950 and 1951")},
                                                  {"page", QStringLiteral("NOT NULL")}}),
                                           QStringLiteral(" AND "), false);
    // Stops here on an error, because a failed query has no parameters and the indexing below
    // would run past the end of the list.
    ASSERT_TRUE(q.error.isEmpty()) << q.error.toStdString();
    EXPECT_EQ(
        q.resultSql,
        QStringLiteral("Select * from v_vek_idx  where 1 = 1  AND  line = ? AND (issue > ? and issue < ?)"
                       " AND (year between ? and ?) AND (not (page is null))"));
    EXPECT_EQ(
        q.countSqlForLog,
        QStringLiteral(
            "Select count(*) as linhas from v_vek_idx  where 1 = 1  AND  line = '0012'"
            " AND (issue > 3 and issue < 10) AND (year between 1950 and 1951) AND (not (page is null))"));
    // The blanks around 0012 are gone but its zeros stay, since a whole number is bound as the
    // text in the box and not as a parsed value.
    EXPECT_EQ(q.params,
              (QVariantList{QStringLiteral("0012"), qint64(3), qint64(10), qint64(1950), qint64(1951)}));
    // Checked apart from the list, because QVariant treats equal values of different integer types
    // as equal, and an int 3 would pass the comparison above.
    EXPECT_EQ(q.params[1].typeId(), QMetaType::LongLong);
    // The box texts come back as the check rewrote them: trimmed, with keywords in lower case and
    // blanks around them. The search itself may write AND or Between in any case.
    EXPECT_EQ(q.boxTexts[0], QStringLiteral("0012"));
    EXPECT_EQ(q.boxTexts[1], QStringLiteral("> 3  and  < 10"));
    EXPECT_EQ(q.boxTexts[3], QStringLiteral(" between  1950  and  1951"));
    EXPECT_EQ(q.boxTexts[5], QStringLiteral(" not   null "));
}

// A number box of blanks is empty after the check and adds nothing; a contains box of one blank is a piece.
TEST(QueryAssembly, BlankBoxes)
{
    // The two kinds differ on blanks: the number box is trimmed to nothing and skipped, while the
    // contains box keeps its blank and searches for '% %'.
    const AssembledQuery q =
        assembleQuery(boxes({{"volume", QStringLiteral("   ")}, {"subject", QStringLiteral(" ")}}),
                      QStringLiteral(" AND "), false);
    EXPECT_EQ(q.resultSqlForLog,
              QStringLiteral("Select * from v_vek_idx  where 1 = 1  AND  subject like '% %'"));
    EXPECT_EQ(q.boxTexts[2], QString());
}

TEST(QueryAssembly, FailingNumberBoxesBuildNothing)
{
    // Two number boxes fail at once. The message and failedBox name the first in assembly order,
    // yet both texts are still returned, and the valid author_name adds neither SQL nor a
    // parameter.
    const AssembledQuery q = assembleQuery(boxes({{"issue", QStringLiteral(" In (3,4)")},
                                                  {"page", QStringLiteral("3 4")},
                                                  {"author_name", QStringLiteral("Smith")}}),
                                           QStringLiteral(" AND "), false);
    EXPECT_EQ(q.error,
              QStringLiteral(
                  "Issue \"in (3,4)\" is not a condition; try 5, > 3, between 3 and 5, 3 or 4, not null."));
    EXPECT_EQ(q.failedBox, 1);
    EXPECT_TRUE(q.countSql.isEmpty());
    EXPECT_TRUE(q.resultSqlForLog.isEmpty());
    EXPECT_TRUE(q.params.isEmpty());
    EXPECT_EQ(q.boxTexts[1], QStringLiteral("in (3,4)"));
    EXPECT_EQ(q.boxTexts[5], QStringLiteral("3 4"));
    EXPECT_EQ(q.boxTexts[6], QStringLiteral("Smith"));

    const AssembledQuery one =
        assembleQuery(boxes({{"line", QStringLiteral("x")}}), QStringLiteral(" AND "), false);
    EXPECT_TRUE(one.error.startsWith(QStringLiteral("Line \"x\" is not a condition; try 5,")));
    EXPECT_EQ(one.failedBox, 0);
    // Box 0 can be the one that fails, as just above, so success needs a value outside the
    // positions: -1.
    EXPECT_EQ(assembleQuery(boxes({{"line", QStringLiteral("1")}}), QStringLiteral(" AND "), false).failedBox,
              -1);
}

// Whatever the user types into a contains box is searched as typed: it reaches SQLite only as a bound
// value, the log shows it as one literal, and the wildcards % and _ keep their meaning.
TEST(QueryAssembly, ContainsTextsAreBoundAsTyped)
{
    const QString longText = QString(10000, u'x');
    // Gives each of the four rows a different awkward user_notes: comment marks and a semicolon, a
    // line break with non-ASCII letters, both wildcards, and a very long text. The updates come
    // after the sample rows because they address them by key.
    TestDb db(sampleRows() +
              QStringList{
                  QStringLiteral("update vek_idx set user_notes = 'a;b -- c /* d */ e' where pk_vek_idx = 1"),
                  QStringLiteral(
                      "update vek_idx set user_notes = 'Größe' || char(10) || 'Maß' where pk_vek_idx = 2"),
                  QStringLiteral("update vek_idx set user_notes = '100% a_b' where pk_vek_idx = 3"),
                  QStringLiteral("update vek_idx set user_notes = '%1' where pk_vek_idx = 4").arg(longText)});
    SqliteDb conn;
    conn.open(db.path());
    // Each case pairs the number of matching rows with the piece expected in the log, where a
    // quote is doubled to stay inside its literal. The last two cases show that long texts aren't
    // cut: 10000 times x finds row 4, and one x more finds nothing, while a cut to 10000 would
    // have found it again.
    const struct {
        const char* column;
        QString text;
        int count;
        QString logPiece;
    } cases[] = {
        // one blank is a criterion: the values that hold a blank
        {"subject", QStringLiteral(" "), 0, QStringLiteral(" AND  subject like '% %'")},
        {"author_name", QStringLiteral(" "), 4, QStringLiteral(" AND  author_name like '% %'")},
        {"author_name", QStringLiteral("o'brien"), 2, QStringLiteral(" AND  author_name like '%o''brien%'")},
        {"article_title", QStringLiteral("O'Brien's"), 1,
         QStringLiteral(" AND  article_title like '%O''Brien''s%'")},
        {"user_notes", QStringLiteral("a;b -- c /* d */"), 1,
         QStringLiteral(" AND  user_notes like '%a;b -- c /* d */%'")},
        {"user_notes", QStringLiteral("'; drop table vek_idx; --"), 0,
         QStringLiteral(" AND  user_notes like '%''; drop table vek_idx; --%'")},
        {"user_notes", QStringLiteral("Größe\nMaß"), 1,
         QStringLiteral(" AND  user_notes like '%Größe\nMaß%'")},
        {"user_notes", QStringLiteral("100%"), 1, QStringLiteral(" AND  user_notes like '%100%%'")},
        // _ stands for any one character: "a;b" matches as well as "a_b"
        {"user_notes", QStringLiteral("a_b"), 2, QStringLiteral(" AND  user_notes like '%a_b%'")},
        {"article_title", QStringLiteral("t_nk"), 2, QStringLiteral(" AND  article_title like '%t_nk%'")},
        {"article_title", QStringLiteral("%clock"), 2, QStringLiteral(" AND  article_title like '%%clock%'")},
        {"user_notes", longText, 1,
         QStringLiteral(" AND  user_notes like '%") + longText + QStringLiteral("%'")},
        {"user_notes", longText + u'x', 0,
         QStringLiteral(" AND  user_notes like '%") + longText + QStringLiteral("x%'")},
    };
    for (const auto& c : cases) {
        const AssembledQuery q = assembleQuery(boxes({{c.column, c.text}}), QStringLiteral(" AND "), false);
        EXPECT_EQ(q.countSqlForLog,
                  QStringLiteral("Select count(*) as linhas from v_vek_idx  where 1 = 1 ") + c.logPiece);
        // The bound value has its quotes as typed; doubling them here as in the log would make
        // o'brien search for two quotes in a row.
        EXPECT_EQ(q.params, QVariantList{u'%' + c.text + u'%'});
        SqliteStmt st(conn, q.countSql);
        st.bind(q.params);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(sqlite3_column_int(st.handle(), 0), c.count)
            << c.column << " " << c.text.left(40).toStdString();
    }
    // The text with drop table was searched for and not run, so all four rows are still there.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("4"));
}

// Whole numbers are bound as text and compared through the columns' integer affinity, as the literal would
// be.
TEST(QueryAssembly, NumberPiecesMatchThroughIntegerAffinity)
{
    TestDb db(sampleRows());
    SqliteDb conn;
    conn.open(db.path());
    // The box text "03" finds the rows with issue 3 because the column's affinity turns the bound
    // text into a number first. Without that SQLite would rank any text above any integer and find
    // none. The last two cases have no criteria and give all four rows under AND, none under OR.
    const struct {
        QStringList boxTexts;
        bool orInForce;
        int count;
    } cases[] = {
        {boxes({{"issue", QStringLiteral("3")}}), false, 2},
        {boxes({{"issue", QStringLiteral("03")}, {"year", QStringLiteral("1951")}}), false, 2},
        {boxes({{"line", QStringLiteral("10")}, {"page", QStringLiteral("9")}}), true, 2},
        {boxes({{"issue", QStringLiteral("> 1 and < 3")}}), false, 1},
        {boxes({{"year", QStringLiteral("not 1950")}, {"subject", QStringLiteral("clock")}}), false, 1},
        {QStringList(kCriteriaCount), false, 4},
        {QStringList(kCriteriaCount), true, 0},
    };
    for (const auto& c : cases) {
        const AssembledQuery q = assembleQuery(
            c.boxTexts, c.orInForce ? QStringLiteral(" or ") : QStringLiteral(" and "), c.orInForce);
        ASSERT_TRUE(q.error.isEmpty());
        SqliteStmt st(conn, q.countSql);
        st.bind(q.params);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(sqlite3_column_int(st.handle(), 0), c.count) << q.countSqlForLog.toStdString();
    }
}

struct BoxLimitCase {
    const char* column;
    QString text;
    const char* error; // the message after the quoted start of the box text; empty when the box is run
};

// A box past what SQLite accepts gets a message, as any box that is no condition does, and nothing is run.
TEST(QueryAssembly, BoxesPastTheLimitsGetAMessageAndBuildNothing)
{
    // Each text is one step past its limit: 51 nots before the 3, and 500 repeated terms plus the
    // closing 3, which makes 501.
    const QString deep = QStringLiteral(" not ").repeated(kMaxConditionDepth + 1) + u'3';
    const QString many = QStringLiteral("3  or  ").repeated(kMaxConditionTerms) + u'3';
    // SQLite by default takes like patterns of up to 50000 bytes, and the two added % signs leave
    // 49998. The limit is in UTF-8 bytes and not in characters: é takes two, so 24999 of them make
    // 49998 bytes and fit, while 25000 make 50000 and don't.
    const BoxLimitCase cases[] = {
        {"issue", deep, " has more than 50 \"not\"s in a row; leave out pairs of them."},
        {"page", many, " has more than 500 terms; search in several queries."},
        {"article_title", QString(49998, u'x'), ""},
        {"article_title", QString(49999, u'x'), " is too long: at most 49998 bytes can be searched for."},
        {"notes", QString(24999, u'\u00e9'), ""},
        {"notes", QString(25000, u'\u00e9'), " is too long: at most 49998 bytes can be searched for."},
    };
    for (const BoxLimitCase& c : cases) {
        const AssembledQuery q = assembleQuery(boxes({{c.column, c.text}}), QStringLiteral(" AND "), false);
        const QString error = QString::fromLatin1(c.error);
        EXPECT_EQ(q.error.isEmpty(), error.isEmpty()) << c.column;
        // Only the end is compared, because the message begins with the quoted start of the box
        // text.
        EXPECT_TRUE(error.isEmpty() || q.error.endsWith(error)) << c.column << ": " << q.error.toStdString();
        // The texts behind these messages run to tens of thousands of characters, so this holds
        // only if the quoted part is cut short.
        EXPECT_LE(q.error.size(), 120) << "fits the message line";
        EXPECT_EQ(q.countSqlForLog.isEmpty(), !error.isEmpty()) << c.column;
    }
}

// Every box filled up to its limits at once still gives statements that SQLite runs, under AND and OR.
TEST(QueryAssembly, AllBoxesAtTheirLimitsRunInSqlite)
{
    TestDb db(sampleRows());
    SqliteDb conn;
    conn.open(db.path());
    // 499 terms with 50 nots each and the closing between make 500 terms. Each number box then
    // binds 499 + 2 = 501 values, so five of them and six contains boxes give 2511 parameters in
    // one statement.
    const QString condition =
        (QStringLiteral(" not ").repeated(kMaxConditionDepth) + QStringLiteral("> 1  or  "))
            .repeated(kMaxConditionTerms - 1) +
        QStringLiteral(" between 1 and 9");
    QStringList texts;
    // left() halves the 49998 letters to 24999, which at two bytes each in UTF-8 fill a contains
    // box exactly.
    for (const QueryCriterion& pair : kCriteriaColumns)
        texts << (pair.kind == PieceKind::Number ? condition : QString(49998, u'\u00e4').left(24999));
    for (const bool orInForce : {false, true}) {
        const AssembledQuery q =
            assembleQuery(texts, orInForce ? QStringLiteral(" or ") : QStringLiteral(" AND "), orInForce);
        ASSERT_TRUE(q.error.isEmpty()) << q.error.toStdString();
        // The count and the result statement take the same parameters, as they differ only in what
        // they select.
        for (const QString& sql : {q.countSql, q.resultSql}) {
            SqliteStmt st(conn, sql);
            st.bind(q.params);
            // Stepping is needed as well as preparing, because SQLite checks the length of a like
            // pattern when it evaluates the operator. Whether a row is found doesn't matter, so
            // the result is not looked at.
            EXPECT_NO_THROW(st.step());
        }
    }
}

} // namespace

namespace {

// The number a count statement gives on the file, with the query's parameters.
QString countOn(const TestDb& db, const QString& sql, const QVariantList& params)
{
    // Declared before the statement, so that the statement is destroyed first; SQLite wants
    // statements finalized before their connection is closed.
    SqliteDb conn;
    conn.open(db.path());
    SqliteStmt st(conn, sql);
    st.bind(params);
    // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns a QString.
    EXPECT_TRUE(st.step());
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), 0)));
}

} // namespace

// The count runs over the table when every filled box names a column the table holds, and gives the view's
// number; a box on a column of the joined tables leaves it to the view.
TEST(QueryAssembly, TheTableCountsWhereTheCriteriaAllowAndAgreesWithTheView)
{
    const TestDb db(sampleRows());
    // One box on a column the table lacks is enough to leave the count to the view: line alone is
    // counted over the table, line with author_name is not. With no box filled nothing stands in
    // the way, so the table is used under both connectives.
    const struct {
        QStringList boxes;
        bool orInForce;
        bool overTable;
    } cases[] = {
        {QStringList(kCriteriaCount), false, true},
        {QStringList(kCriteriaCount), true, true},
        {boxes({{"line", QStringLiteral("12")}}), false, true},
        {boxes({{"issue", QStringLiteral("between 1 and 2")}, {"page", QStringLiteral("> 4")}}), false, true},
        {boxes({{"volume", QStringLiteral("2")}, {"article_title", QStringLiteral("clock")}}), true, true},
        {boxes({{"notes", QStringLiteral("also")}, {"user_notes", QStringLiteral("copy")}}), true, true},
        {boxes({{"year", QStringLiteral("1950")}}), false, false},
        {boxes({{"date", QStringLiteral("01")}}), false, false},
        {boxes({{"line", QStringLiteral("12")}, {"author_name", QStringLiteral("Smith")}}), false, false},
        {boxes({{"subject", QStringLiteral("Clocks")}}), true, false},
    };
    for (const auto& c : cases) {
        const AssembledQuery q = assembleQuery(
            c.boxes, c.orInForce ? QStringLiteral(" or ") : QStringLiteral(" AND "), c.orInForce);
        SCOPED_TRACE(q.countSql.toStdString());
        ASSERT_TRUE(q.error.isEmpty());
        // An empty tableCountSql is the sign that only the view can give the count; countSql is
        // filled in either case.
        EXPECT_EQ(!q.tableCountSql.isEmpty(), c.overTable);
        if (c.overTable) {
            // Works on a copy, since replace() changes the string in place and q is const.
            EXPECT_EQ(q.tableCountSql,
                      QString(q.countSql)
                          .replace(QStringLiteral("from v_vek_idx"), QStringLiteral("from vek_idx")));
            // Only the name after from differs, so the placeholders are the same and one parameter
            // list serves both statements.
            EXPECT_EQ(countOn(db, q.tableCountSql, q.params), countOn(db, q.countSql, q.params));
        }
    }
}
