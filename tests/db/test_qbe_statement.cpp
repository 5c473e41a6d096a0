/*
 * Checks the SQL text and bound values that buildQbeStatement makes from a window's query and its
 * filled boxes. Four helpers pair fixed column lists with the texts of a case, and the tables
 * below hold the statement expected for them. The order of the columns in a helper fixes the order
 * of the conditions and of the bound values, so all three must change together. The first test
 * covers the authors, subjects and calendar windows. The second builds two statements from one set
 * of criteria, because the entries and their count must select the same rows.
 */
#include "db/QbeStatement.h"

#include <gtest/gtest.h>

namespace {

// The criteria of a window's boxes in the order of their pieces: each column with its kind and text.
std::vector<Criterion> criteria(std::initializer_list<std::pair<const char*, const char*>> pieces,
                                const QStringList& texts)
{
    std::vector<Criterion> out;
    int i = 0;
    // The pieces and the texts are walked side by side, so the text at position i belongs to the
    // column at position i.
    for (const auto& [column, kind] : pieces) {
        // Any kind but "N" gives a Contains piece. QStringList::value returns an empty text past
        // the end of the list, so a case may leave out trailing boxes: {"", "2"} for the calendar
        // fills the issue alone and leaves year, date and notes empty.
        out.push_back({QLatin1String(column),
                       qstrcmp(kind, "N") == 0 ? PieceKind::Number : PieceKind::Contains, texts.value(i)});
        ++i;
    }
    return out;
}

// The key is a number piece, compared with "="; the two texts are Contains pieces, compared with
// "like" between percent signs.
std::vector<Criterion> authors(const QStringList& texts)
{
    return criteria({{"pk_authors", "N"}, {"author_name", "C"}, {"notes", "C"}}, texts);
}

std::vector<Criterion> subjects(const QStringList& texts)
{
    return criteria({{"pk_subjects", "N"}, {"subject", "C"}, {"notes", "C"}}, texts);
}

std::vector<Criterion> crossIssueDate(const QStringList& texts)
{
    // The order here is that of the conditions: volume, issue, year, date, notes.
    return criteria({{"volume", "N"}, {"issue", "N"}, {"year", "N"}, {"date", "C"}, {"notes", "C"}}, texts);
}

// line, volume, issue, page, author key, subject key, user notes, title, notes
std::vector<Criterion> vekIdx(const QStringList& texts)
{
    return criteria({{"line", "N"},
                     {"volume", "N"},
                     {"issue", "N"},
                     {"page", "N"},
                     {"cod_author", "N"},
                     {"cod_subject", "N"},
                     {"user_notes", "C"},
                     {"article_title", "C"},
                     {"notes", "C"}},
                    texts);
}

// The statements of the three maintenance windows, compared byte for byte: each criterion becomes a "?"
// with its value bound, the user's text untouched.
TEST(QbeStatement, BuildsTheStatementOfEachWindowFromTheFilledBoxes)
{
    // The blanks in the expected texts count, such as the two before "where" and the one after
    // "issue". An empty box adds neither a condition nor a value. A wildcard in the text is not
    // escaped: "%" typed in the notes is bound as "%%%".
    const struct {
        const char* what;
        const QbeQuery& query;
        std::vector<Criterion> criteria;
        const char* sql;
        QVariantList params;
    } cases[] = {
        {"authors, nothing filled: two blanks before where",
         authorsQuery(),
         authors({"", "", ""}),
         "Select * from authors  where 1 = 1 order by pk_authors",
         {}},
        {"authors, every box",
         authorsQuery(),
         authors({"12", "smith", "bench"}),
         "Select * from authors  where 1 = 1 and pk_authors = ? and author_name like ? and notes like ? "
         "order by pk_authors",
         {"12", "%smith%", "%bench%"}},
        {"authors, texts as typed: quotes, wildcards, blanks and line breaks kept",
         authorsQuery(),
         authors({" 12", "O'Brien ", "50%_\nx"}),
         "Select * from authors  where 1 = 1 and pk_authors = ? and author_name like ? and notes like ? "
         "order by pk_authors",
         {" 12", "%O'Brien %", "%50%_\nx%"}},
        {"subjects, nothing filled: natural order",
         subjectsQuery(),
         subjects({"", "", ""}),
         "Select * from subjects  where 1 = 1",
         {}},
        {"subjects, the subject only",
         subjectsQuery(),
         subjects({"", "lathe", ""}),
         "Select * from subjects  where 1 = 1 and subject like ?",
         {"%lathe%"}},
        {"subjects, code and notes",
         subjectsQuery(),
         subjects({"abc", "", "%"}),
         "Select * from subjects  where 1 = 1 and pk_subjects = ? and notes like ?",
         {"abc", "%%%"}},
        {"cross issue/date, nothing filled: blanks on both sides of the conditions",
         crossIssueDateQuery(),
         crossIssueDate({"", "", "", "", ""}),
         "Select * from cross_issue_date  where 1 = 1  order by volume, issue ",
         {}},
        {"cross issue/date, every box",
         crossIssueDateQuery(),
         crossIssueDate({"3", "2", "1952", "-03-", "late"}),
         "Select * from cross_issue_date  where 1 = 1  and volume = ? and issue = ? and year = ? and date "
         "like ? "
         "and notes like ? order by volume, issue ",
         {"3", "2", "1952", "%-03-%", "%late%"}},
        {"cross issue/date, missing texts count as empty",
         crossIssueDateQuery(),
         crossIssueDate({"", "2"}),
         "Select * from cross_issue_date  where 1 = 1  and issue = ? order by volume, issue ",
         {"2"}},
    };
    // The trace names the case in a failure message, since the checks are shared by the whole
    // table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QbeStatement st = buildQbeStatement(c.query, c.criteria);
        EXPECT_EQ(st.sql.toStdString(), c.sql);
        EXPECT_EQ(st.params, c.params);
        // The type is checked apart from the value: " 12" must arrive as text with its leading
        // blank, which a conversion to a number would drop.
        for (const QVariant& p : st.params)
            EXPECT_EQ(p.typeId(), QMetaType::QString) << "a number criterion is bound as text";
    }
}

// The index entry window: the entries and their count end in the same conditions; the author and subject
// keys are number pieces between the page and the texts, the user notes come before the title.
TEST(QbeStatement, BuildsTheEntryAndCountStatementsOfTheIndexEntryWindow)
{
    // The table holds just the part from " where" on, since the two statements differ only in what
    // comes before it.
    const struct {
        const char* what;
        QStringList criteria; // line, volume, issue, page, author, subject, user notes, title, notes
        const char* where;
        QVariantList params;
    } cases[] = {
        {"nothing filled", {}, " where 1 = 1", {}},
        {"every box",
         {"10", "12", "2", "7", "3", "1", "copy", "engine", "O'Brien"},
         " where 1 = 1 and line = ? and volume = ? and issue = ? and page = ? and cod_author = ? and "
         "cod_subject = ?"
         " and user_notes like ? and article_title like ? and notes like ?",
         {"10", "12", "2", "7", "3", "1", "%copy%", "%engine%", "%O'Brien%"}},
        {"an author and a title",
         {"", "", "", "", "2", "", "", "tank"},
         " where 1 = 1 and cod_author = ? and article_title like ?",
         {"2", "%tank%"}},
    };
    // Both statements get the same criteria and must bind the same values. The expected prefix
    // ends in a blank and the condition part begins with one, so two blanks stand before "where".
    // In the last case the texts at positions 4 and 7 fill cod_author and article_title, and the
    // missing ninth text counts as empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QbeStatement entries = buildQbeStatement(vekIdxQuery(), vekIdx(c.criteria));
        const QbeStatement count = buildQbeStatement(vekIdxCountQuery(), vekIdx(c.criteria));
        EXPECT_EQ(entries.sql.toStdString(), std::string("Select * from vek_idx ") + c.where);
        EXPECT_EQ(count.sql.toStdString(), std::string("Select count(*) as linhas from vek_idx ") + c.where);
        EXPECT_EQ(entries.params, c.params);
        EXPECT_EQ(count.params, c.params);
    }
}

} // namespace
