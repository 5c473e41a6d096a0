/*
 * Supplies two lists of SQL insert statements that fill a test database, with the articles last,
 * after the authors, subjects and issue dates whose keys they carry.
 */
#include "FindFixture.h"

QStringList findRows()
{
    // The article rows name no columns, so their values must follow the table's column order. The
    // seventh value picks the subject and the eighth the author: article 1 has 1 and 2, which give
    // Cranes and J. Walker.
    return {
        QStringLiteral("insert into authors values (1, 'Émile Dupré', NULL), (2, 'J. Walker', NULL),"
                       " (3, 'A. O''Brien', NULL)"),
        QStringLiteral("insert into subjects values (1, 'Cranes', NULL), (2, 'Clocks', NULL)"),
        QStringLiteral("insert into cross_issue_date values (12, 1985, 3, '1985-02-01', NULL),"
                       " (12, 1985, 4, '1985-02-15', NULL), (40, 2001, 7, '2001-04-06', NULL)"),
        QStringLiteral(
            "insert into vek_idx values"
            " (1, 100, 12, 3, 5, 1, 1, 2, 'A steam crane for the garden line', NULL, NULL),"
            " (2, 101, 12, 4, 9, 1, 2, 1, 'Régulateur: a clock escapement', 'after Dupré', NULL),"
            " (3, 102, 40, 7, 12, 1, 1, 3, 'Crane hooks and \"safe\" loads', 'AND OR NOT', 'my copy'),"
            " (4, 1985, 40, 7, 30, 1, 2, 2, 'Steamers of the lake', NULL, 'walker notes')"),
    };
}

// Two articles whose values need quoting: a comma, a quote, a line break, accents, an empty note.
QStringList quotingRows()
{
    // SQL string literals have no backslash escapes, so char(13, 10) puts the carriage return and
    // line feed into the note.
    return {
        QStringLiteral("insert into authors values (1, 'Dupré, É.', NULL)"),
        QStringLiteral("insert into subjects values (1, 'Cranes', NULL)"),
        QStringLiteral("insert into cross_issue_date values (12, 1985, 3, '1985-02-01', NULL)"),
        QStringLiteral(
            "insert into vek_idx values (1, 100, 12, 3, 5, 1, 1, 1, 'The \"Big\" crane', "
            "'two' || char(13, 10) || 'lines', NULL), (2, 101, 12, 3, 9, 1, 1, 1, 'Plain', NULL, 'x')"),
    };
}
