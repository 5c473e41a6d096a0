#pragma once
#include "db/WherePiece.h"

#include <array>

constexpr int kCriteriaCount = 11;

// A criteria field of the query window as the statement assembly sees it: the column of the view v_vek_idx
// that its piece compares, the kind of piece, and the field's name in messages (its label's caption
// without the colon).
struct QueryCriterion {
    const char* column;
    PieceKind kind;
    const char* title;
};

// The criteria fields of the query window, in the order in which their pieces are assembled. A number
// field's box that holds no whole number is read as a condition (NumCondition.h).
constexpr std::array<QueryCriterion, kCriteriaCount> kCriteriaColumns = {{
    {"line", PieceKind::Number, "Line"},
    {"issue", PieceKind::Number, "Issue"},
    {"volume", PieceKind::Number, "Volume"},
    {"year", PieceKind::Number, "Year"},
    {"date", PieceKind::Contains, "Date"},
    {"page", PieceKind::Number, "Page"},
    {"author_name", PieceKind::Contains, "Author(s)"},
    {"subject", PieceKind::Contains, "Subject"},
    {"user_notes", PieceKind::Contains, "User notes"},
    {"article_title", PieceKind::Contains, "Article title"},
    {"notes", PieceKind::Contains, "Notes"},
}};
