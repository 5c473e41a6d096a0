#pragma once
#include "db/WherePiece.h"

#include <QRect>

// The controls of a criteria field: a data-aware edit box (DBE_) or memo (DBM_), and the criteria edit box
// (E_) or memo (M_) that takes the control's place in criteria mode.
enum class CriteriaShape {
    Edit,         // DBE_ with an E_ box
    MemoOverEdit, // DBM_ with an E_ box: a short text shown on several lines, typed on one
    Memo,         // DBM_ with an M_ box
};

// One criteria field of a query-by-example window, as designed: the names of its controls, the column the
// control shows and the piece compares, the kind of piece, and how it looks. It is plain data, so that a
// window's fields can be a table.
struct CriteriaFieldDesign {
    const char* name;   // the controls are DBE_ / DBM_ and E_ / M_ followed by the name
    const char* column; // the column shown and compared (names are matched without regard to case)
    PieceKind kind;
    const char* labelName;
    const char* caption; // of the label, e.g. "Author(s):"
    CriteriaShape shape;
    bool highlighted = false; // the box drawn on yellow: a criterion that is answered quickly
    // Design places of the label and of the control, where the window gives them as a table; a window that
    // computes its places leaves them empty.
    QRect labelPlace{}, controlPlace{};
};
