/*
 * Sets up the authors window purely as data: the constructor hands QbeForm one description of
 * table, key, query, criteria fields and sizes, and adds no behaviour of its own.
 */
#include "maintenance/frm_authors.h"

// Null until a window is assigned; the constructor does not do that.
Tauthors* authors = nullptr;

// Each field gives its criterion first, then the width and height of its box, so the notes are 690
// by 77.
Tauthors::Tauthors(QWidget* parent)
    : QbeForm({.name = "authors",
               .caption = "Authors  (maintenance)",
               .sizeable = false,
               .table = "authors",
               .primaryKey = "pk_authors",
               .autoIncrement = true,
               .query = authorsQuery,
               .fields = {{{"pk_authors", "pk_authors", PieceKind::Number, "L_pk_author",
                            "Author code:", CriteriaShape::Edit},
                           80,
                           28},
                          {{"author_name", "author_name", PieceKind::Contains, "L_author_name",
                            "Author name:", CriteriaShape::Memo},
                           690,
                           28},
                          {{"notes", "notes", PieceKind::Contains, "L_notes", "Notes:", CriteriaShape::Memo},
                           690,
                           77}},
               .designSize = {815, 275},
               .widthBeforeCentring = 0,
               .topOffset = 50,
               .shownSize = {815, 275}},
              parent)
{
}
