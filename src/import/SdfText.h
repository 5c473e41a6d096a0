#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

// Splits text into records and each record into its values at delimiter. Before each value blanks and
// control characters are skipped (not the delimiter, not a line end); a value that then starts with a double
// quote runs to the next double quote followed by the delimiter, a line end or the end of the text, across
// line ends, without its enclosing quotes and with doubled quotes made single; any other value runs to the
// next delimiter or line end. A line end ("\n" or "\r\n") outside quotes ends a record. Blanks at the end
// of a value are dropped.
std::vector<QStringList> splitSdfRecords(const QString& text, QChar delimiter);

// Cuts text to at most maxBytes bytes of UTF-8, never inside a character.
QString cutToBytes(const QString& text, int maxBytes);
