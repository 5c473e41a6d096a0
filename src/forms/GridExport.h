#pragma once
#include <QStringList>

#include <functional>
#include <vector>

class CsvRows;
class DBGrid;
class QAbstractItemView;
class QWidget;

// Taking the rows of a grid away: every row to a CSV file, or the chosen rows to the clipboard. Any grid
// can use the first four functions with a CsvRows of its own (db/CsvExport.h); the last two serve a DBGrid
// over a record set.

// Asks for a file and writes every row to it as CSV, showing a progress dialog that can cancel the export;
// ".csv" is added to a name typed without extension (asking before such a file is replaced). Then says
// "1 row was written to ..." or "N rows were written to ...", or, in a message of its own, why the file
// cannot be written (the system's reason). A cancelled export leaves no file behind.
void exportRows(QWidget* parent, const CsvRows& rows);

// Puts the chosen rows (positions in rows) on the clipboard as tab-separated text, the titles first.
void copyRows(const CsvRows& rows, const std::vector<qsizetype>& chosen);

// The rows of the view's model that are selected, in order; the current row when none is selected.
std::vector<qsizetype> chosenRows(const QAbstractItemView& view);

// Makes the platform's copy key (Ctrl+C) in the view run copy, instead of copying the current cell.
void copyOnCopyKey(QAbstractItemView* view, std::function<void()> copy);

// exportRows() over every row of the grid's record set, in the grid's order and columns with their titles,
// after the fields named in leadingFields (titled with their names). Without an open record set, says that
// there is nothing to take; while the record set is still being read, says to wait.
void exportGridRows(QWidget* parent, const DBGrid& grid, const QStringList& leadingFields = {});

// copyRows() of the grid's chosen rows (chosenRows()), in the same columns as exportGridRows().
void copyGridRows(QWidget* parent, const DBGrid& grid, const QStringList& leadingFields = {});
