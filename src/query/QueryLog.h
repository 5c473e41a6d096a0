#pragma once
#include <QDateTime>
#include <QString>

// The query log's name, in the working directory.
inline const QString kQueryLogName = QStringLiteral("SQL_Queries_VeK.log");

// Appends one run of the query to the log at path, creating the file when it does not exist. Three lines,
// each ended by CR LF, in UTF-8:
//   1. now in the system's short date, a blank, the long time, two blanks and "-*" 64 times;
//   2. the count statement; 3. the result statement;
// in lines 2 and 3 every pair of blanks becomes one, in one pass that does not rescan its own output, and
// a backslash, a line feed, a carriage return and a NUL are written as the two characters "\\", "\n",
// "\r" and "\0", so that an entry stays three lines whatever the criteria hold. The entry is written in one
// piece: when it cannot be written whole, the file is cut back to what it held before. The file is closed on
// return. Raises AppError naming the file and the system's reason when it cannot be opened or written.
void appendQueryLog(const QString& path, const QDateTime& now, const QString& countSqlForLog,
                    const QString& resultSqlForLog);
