#pragma once

class QWidget;

// Gives root's font to what below root does not take it by itself: pop-up windows (menus, the lists of
// combo boxes) and controls with a style sheet of their own. Call it after root's font was set.
void spreadFont(QWidget& root);

// Makes every label below root at least as wide and high as its text needs, from its left and top; a
// label never gets smaller than the size it was first given. A label whose text would then run under the
// next control on its row moves left, so that it ends just before that control.
void growLabelsToText(QWidget& root);
