#pragma once
#include <QString>
#include <QStringList>

// The import CSV file's name, in the working directory.
inline const QString kImportCsvName = QStringLiteral("fromExcel_VeK2CSV.csv");

// The text of one column value of a CSV line in double quotes, every double quote inside doubled.
QString quoteCsvField(const QString& text);

// The character clean-up of a finished CSV line, each step on the first occurrence in the whole line only:
// the first "«" and the first "¬" are removed, then the first "`" followed by "S" becomes an apostrophe.
QString cleanCsvLine(QString line);

// The CSV line of one worksheet row: the texts of columns A to E as they are, those of F to I quoted,
// joined by "|", then cleaned. Missing texts are empty.
QString csvLine(const QStringList& cells);

// Converts the first worksheet of the Excel 97-2003 (BIFF8) workbook at workbookPath into the CSV file at
// csvPath: the file is created or emptied first, then every used row of the sheet, from the title row to
// the last used row, becomes one line ended by CR LF, in UTF-8. Raises AppError when the CSV file cannot
// be created or written (naming it) or when the workbook cannot be read (with the reader's reason); the
// workbook is released on every path.
void Excel2CSV(const QString& workbookPath, const QString& csvPath = kImportCsvName);
