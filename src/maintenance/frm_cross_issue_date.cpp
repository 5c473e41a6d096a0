/*
 * Describes the calendar window to QbeForm: the constructor passes on the table, the two-part key,
 * the query, five criteria fields and the sizes, and the rest is inherited. Volume and issue form
 * the key and are also plain number fields, so both can be typed as criteria. The date is matched
 * as contained text, unlike the year, which is a number.
 */
#include "maintenance/frm_cross_issue_date.h"

// Null until a window is assigned to it.
Tcross_issue_date* cross_issue_date = nullptr;

// With two key columns the record set numbers nothing: the user types volume and issue of a new row.
Tcross_issue_date::Tcross_issue_date(QWidget* parent)
    : QbeForm(
          {.name = "cross_issue_date",
           .caption = "Cross Issue by date  (maintenance)",
           .sizeable = false,
           .table = "cross_issue_date",
           .primaryKey = "volume, issue",
           .autoIncrement = true,
           .query = crossIssueDateQuery,
           .fields =
               {{{"volume", "volume", PieceKind::Number, "L_volume", "Volume:", CriteriaShape::Edit}, 80, 28},
                {{"issue", "issue", PieceKind::Number, "L_issue", "Issue:", CriteriaShape::Edit}, 80, 28},
                {{"year", "year", PieceKind::Number, "L_year", "Year:", CriteriaShape::Edit}, 80, 28},
                {{"date", "date", PieceKind::Contains, "L_date", "Date:", CriteriaShape::Edit}, 216, 28},
                {{"notes", "notes", PieceKind::Contains, "L_notes", "Notes:", CriteriaShape::Memo}, 690, 77}},
           .designSize = {842, 375},
           .widthBeforeCentring = 0,
           .topOffset = 50,
           .shownSize = {815, 375}},
          parent)
{
}
