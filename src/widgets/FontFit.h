#pragma once
#include <QSize>

class QWidget;

// Gives root's font to what below root does not take it by itself: pop-up windows (menus, the lists of
// combo boxes) and the controls that carry a style sheet, with their parts. Call it after root's font was
// set; every widget below root then has the font of its parent.
void spreadFont(QWidget& root);

// Makes every label below root at least as wide and high as its text needs, from its left and top; a
// label never gets smaller than the size it was first given. A label whose text would then run under the
// next control on its row moves left, so that it ends just before that control.
void growLabelsToText(QWidget& root);

// Fits the controls placed on container (without a layout) to the texts they show in their fonts: a label,
// button, read-only box, look-up box or one-line memo too narrow or too low for its text grows; the controls
// to its right on its row move right by as much, and the rows below it move down by as much; a label whose
// text would run under the control after it pushes that control right. Places and sizes are reckoned from
// the design ones, that is those the window's own code last gave, so that fitting again (after a change of
// font, of a text, or of a place set by the window) gives the same result. Returns how much wider and higher
// the container must be to hold its controls with the margins of its design.
QSize fitToText(QWidget& container);
// The width and height a control needs for its text in its font; 0 for what it does not measure (a box the
// user types into, a grid). The windows' checks use it too.
QSize textNeed(const QWidget& control);
