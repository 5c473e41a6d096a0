#pragma once
#include <QByteArray>

#include <vector>

// Reads the records of delimited UTF-8 text one after the other, by the rules of the import CSV file.
// Before each value blanks and control characters are skipped (not the delimiter, not a line end); a value
// that then starts with a double quote runs to the next double quote followed by the delimiter, a line end
// or the end of the text, across line ends, without its enclosing quotes and with doubled quotes made
// single; any other value runs to the next delimiter or line end. A line end ("\n" or "\r\n") outside
// quotes ends a record. Blanks at the end of a value are dropped, then the value keeps at most maxBytes
// bytes (0: no limit), never part of a character; bytes that are no UTF-8 count as the replacement
// characters they are shown as.
class SdfReader {
public:
    SdfReader(QByteArray text, char delimiter, int maxBytes = 0);

    // The values of the next record, in the vector's own buffers; false after the last record.
    bool next(std::vector<QByteArray>& values);

private:
    void takeValue(std::vector<QByteArray>& values, size_t index, const char* bytes, qsizetype size);
    bool atLineEnd(qsizetype i) const;

    QByteArray m_text;
    char m_delimiter;
    int m_maxBytes;
    qsizetype m_at = 0;
    QByteArray m_unquoted;
};
