#pragma once

class DBGrid;
class QWidget;

// Asks for a file and writes every row of the grid's record set to it as CSV, in the grid's columns and
// with their titles, showing a progress dialog that can cancel the export. A file that cannot be written is
// reported by name in a message; a cancelled export leaves no file behind.
void exportGridRows(QWidget* parent, const DBGrid& grid);

// Puts the selected rows of the grid (the current row when none is selected) on the clipboard as
// tab-separated text, with the titles of the grid's columns first.
void copyGridRows(QWidget* parent, const DBGrid& grid);
