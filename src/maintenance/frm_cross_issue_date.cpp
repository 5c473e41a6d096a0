#include "maintenance/frm_cross_issue_date.h"

Tcross_issue_date* cross_issue_date = nullptr;

// With two key columns the record set numbers nothing: the user types volume and issue of a new row.
Tcross_issue_date::Tcross_issue_date(QWidget* parent)
    : QbeForm({.name = "cross_issue_date",
               .caption = "Cross Issue by date  (maintenance)",
               .sizeable = false,
               .table = "cross_issue_date",
               .primaryKey = "volume, issue",
               .autoIncrement = true,
               .query = crossIssueDateQuery,
               .fields = {{"volume", "volume", "L_volume", "Volume:", false, 80, 28},
                          {"issue", "issue", "L_issue", "Issue:", false, 80, 28},
                          {"year", "year", "L_year", "Year:", false, 80, 28},
                          {"date", "date", "L_date", "Date:", false, 216, 28},
                          {"notes", "Notes", "L_notes", "Notes:", true, 690, 77}},
               .designSize = {842, 375},
               .widthBeforeCentring = 0,
               .topOffset = 50,
               .shownSize = {815, 375}},
              parent)
{
}
