/*
 * Puts three maintenance windows through one query by example and compares the statement and bound
 * values left on the record set. A table of cases gives a maker for the window, the boxes to fill
 * and the expected result, and one loop shows the window, enters query mode, types, executes and
 * compares. The database and main frame are made anew for each case, so no case sees the state of
 * another.
 */
#include "maintenance/frm_authors.h"
#include "maintenance/frm_cross_issue_date.h"
#include "maintenance/frm_subjects.h"

#include "db/RecordSet.h"
#include "support/MainFrame.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <functional>

namespace {

// The criteria fields of each query-by-example window give its statement: every box filled, the pieces
// follow in the order of the fields, each with its column and kind.
TEST(CriteriaFields, EveryBoxOfAMaintenanceWindowGivesItsPiece)
{
    const struct {
        const char* name;
        std::function<QbeForm*()> make;
        std::vector<const char*> boxes;
        const char* sql;
        QVariantList params;
    } cases[] = {
        {"authors",
         [] { return new Tauthors; },
         {"E_pk_authors", "M_author_name", "M_notes"},
         "Select * from authors  where 1 = 1 and pk_authors = ? and author_name like ? and notes like ? "
         "order by pk_authors",
         {QStringLiteral("1"), QStringLiteral("%2%"), QStringLiteral("%3%")}},
        {"subjects",
         [] { return new Tsubjects; },
         {"E_pk_subjects", "M_subject", "M_notes"},
         "Select * from subjects  where 1 = 1 and pk_subjects = ? and subject like ? and notes like ?",
         {QStringLiteral("1"), QStringLiteral("%2%"), QStringLiteral("%3%")}},
        {"cross_issue_date",
         [] { return new Tcross_issue_date; },
         {"E_volume", "E_issue", "E_year", "E_date", "M_notes"},
         "Select * from cross_issue_date  where 1 = 1  and volume = ? and issue = ? and year = ? and date "
         "like ? "
         "and notes like ? order by volume, issue ",
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("%4%"),
          QStringLiteral("%5%")}},
    };
    // The trace names the window in a failure message, which would otherwise point at the same
    // lines for each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptedDialogs dialogs;
        TestDb db;
        db.chdir();
        MainFrame frame;
        QbeForm* w = frame.add(c.make());
        w->showForm();
        click(w, QStringLiteral("Btn_EntQry"));
        // Each box gets its own number, so a swapped or lost value shows. The third box of authors
        // is given 3, which comes back as "%3%" because its column is matched with like.
        int n = 0;
        for (const char* box : c.boxes)
            type(child(w, QLatin1String(box)), QString::number(++n));
        click(w, QStringLiteral("Btn_ExecQry"));
        EXPECT_EQ(w->recordSet()->sql().toStdString(), c.sql);
        EXPECT_EQ(w->recordSet()->sqlParams(), c.params);
        EXPECT_TRUE(dialogs.shown.empty());
    }
}

} // namespace
