#include "maintenance/frm_authors.h"

Tauthors* authors = nullptr;

Tauthors::Tauthors(QWidget* parent)
    : QbeForm({.name = "authors",
               .caption = "Authors  (maintenance)",
               .sizeable = false,
               .table = "authors",
               .primaryKey = "pk_authors",
               .autoIncrement = true,
               .query = authorsQuery,
               .fields = {{"pk_authors", "pk_authors", "L_pk_author", "Author code:", false, 80, 28},
                          {"author_name", "author_name", "L_author_name", "Author name:", true, 690, 28},
                          {"notes", "Notes", "L_notes", "Notes:", true, 690, 77}},
               .designSize = {815, 275},
               .widthBeforeCentring = 0,
               .topOffset = 50,
               .shownSize = {815, 275}},
              parent)
{
}
