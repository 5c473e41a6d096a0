#pragma once

class QWidget;

// Lets the pop-up windows below root (menus, the lists of combo boxes) take root's font when it is set,
// as the controls inside root do by themselves.
void letPopupsFollowFont(QWidget& root);

// Makes every label below root at least as wide and high as its text needs, from its left and top; a
// label never gets smaller than the size it was first given.
void growLabelsToText(QWidget& root);
