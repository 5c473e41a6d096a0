#pragma once

class QWidget;

// Gives root's font to what below root does not take it by itself: pop-up windows (menus, the lists of
// combo boxes) and the controls that carry a style sheet, with their parts. Call it after root's font was
// set; every widget below root then has the font of its parent.
void spreadFont(QWidget& root);

// Makes every label below root at least as wide and high as its text needs, from its left and top; a
// label never gets smaller than the size it was first given. A label whose text would then run under the
// next control on its row moves left, so that it ends just before that control.
void growLabelsToText(QWidget& root);
