#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Splits UTF-8 text into records and each record into its values at delimiter. Before each value blanks
// and control characters are skipped (not the delimiter, not a line end); a value that then starts with a
// double quote runs to the next double quote followed by the delimiter, a line end or the end of the text,
// across line ends, without its enclosing quotes and with doubled quotes made single; any other value runs
// to the next delimiter or line end. A line end ("\n" or "\r\n") outside quotes ends a record. Blanks at
// the end of a value are dropped, then the value keeps at most maxBytes bytes (0: no limit), never part of
// a character.
std::vector<QStringList> splitSdfRecords(const QByteArray& text, char delimiter, int maxBytes = 0);

// The length of the longest start of the UTF-8 bytes that holds at most maxBytes bytes and ends on a whole
// character.
qsizetype utf8CutLength(const char* bytes, qsizetype size, int maxBytes);
