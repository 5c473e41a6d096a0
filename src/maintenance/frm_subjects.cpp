/*
 * Describes the subjects window to QbeForm, which supplies all behaviour; the constructor only
 * fills in the table, key, query, fields and sizes. Centring at a width of 850 instead of the
 * final 815 leaves the window about 17 further left than true centring would.
 */
#include "maintenance/frm_subjects.h"

// Null until assigned; constructing a window does not set it.
Tsubjects* subjects = nullptr;

// Its show handler sets the width to 850 before centring the window, and only then to 815.
Tsubjects::Tsubjects(QWidget* parent)
    : QbeForm(
          {.name = "subjects",
           .caption = "Subjects  (maintenance)",
           .sizeable = true,
           .table = "subjects",
           .primaryKey = "pk_subjects",
           .autoIncrement = true,
           .query = subjectsQuery,
           .fields =
               {{{"pk_subjects", "pk_subjects", PieceKind::Number, "L_pk_subject",
                  "Subject code:", CriteriaShape::Edit},
                 80,
                 28},
                {{"subject", "subject", PieceKind::Contains, "L_subject", "Subject:", CriteriaShape::Memo},
                 690,
                 28},
                {{"notes", "notes", PieceKind::Contains, "L_notes", "Notes:", CriteriaShape::Memo}, 690, 90}},
           .designSize = {815, 275},
           .widthBeforeCentring = 850,
           .topOffset = 20,
           .shownSize = {815, 275}},
          parent)
{
}
