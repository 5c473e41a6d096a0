#pragma once
#include <QString>

#include <functional>

// The import CSV file's name, in the working directory.
inline const QString kImportCsvName = QStringLiteral("fromExcel_VeK2CSV.csv");

// The converter program that reads workbooks, beside the program's own executable unless set otherwise.
QString workbookConverter();
void setWorkbookConverter(const QString& path);

// How long the converter may take (60 s by default: the largest real workbook takes well under a second).
int workbookTimeLimitMs();
void setWorkbookTimeLimitMs(int ms);

// Converts the first worksheet of the Excel 97-2003 (BIFF8) workbook at workbookPath into the CSV file at
// csvPath, in a child process (the converter program): the file is created or emptied first (an empty
// workbookPath, from a cancelled file dialog, stops there), then every
// used row of the sheet, from the title row to the last used one, becomes one line ended by CR LF, in
// UTF-8. progress, when given, hears the rows done and in all now and then. Raises AppError naming the file
// when the CSV file cannot be created or written, or when the workbook cannot be read; a workbook that
// crashes the reader, makes it hang past the time limit or claims an impossible size is "damaged". After a
// failure to read the workbook the CSV file is empty.
void convertWorkbookToCsv(const QString& workbookPath, const QString& csvPath = kImportCsvName,
                          const std::function<void(qint64, qint64)>& progress = {});
