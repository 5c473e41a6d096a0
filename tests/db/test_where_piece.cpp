#include "db/WherePiece.h"

#include <gtest/gtest.h>

namespace {

// Each kind of piece: the text given to SQLite with its "?", the text logged with the value as a literal,
// and the value bound; an empty box adds nothing.
TEST(WherePiece, EachKindGivesItsPieceInBothFormsAndBindsItsValue)
{
    const struct {
        PieceKind kind;
        const char* text;
        const char* sql;
        const char* forLog;
        const char* param; // nullptr: no piece
    } cases[] = {
        {PieceKind::Number, "12", " and line = ?", " and line = '12'", "12"},
        {PieceKind::Number, "1'2", " and line = ?", " and line = '1''2'", "1'2"},
        {PieceKind::Contains, "O'Brien", " and line like ?", " and line like '%O''Brien%'", "%O'Brien%"},
        {PieceKind::Contains, "50%_", " and line like ?", " and line like '%50%_%'", "%50%_%"},
        {PieceKind::Number, "", "", "", nullptr},
        {PieceKind::Contains, "", "", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WhereClause where;
        appendPiece(where, QStringLiteral(" and "),
                    {QStringLiteral("line"), c.kind, QString::fromUtf8(c.text)});
        EXPECT_EQ(where.sql.toStdString(), c.sql);
        EXPECT_EQ(where.forLog.toStdString(), c.forLog);
        EXPECT_EQ(where.params, c.param ? QVariantList{QString::fromUtf8(c.param)} : QVariantList());
    }
}

TEST(WherePiece, ASqlLiteralDoublesItsQuotes)
{
    EXPECT_EQ(sqlLiteral(QString()), QStringLiteral("''"));
    EXPECT_EQ(sqlLiteral(QStringLiteral("it's 'x'")), QStringLiteral("'it''s ''x'''"));
    EXPECT_EQ(sqlLiteral(QStringLiteral("a\"b%_\n")), QStringLiteral("'a\"b%_\n'"));
}

} // namespace
