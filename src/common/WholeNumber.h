#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Whole decimal numbers, read the one way the program reads them.

// Whether blanks around the number are taken.
enum class Blanks { Allowed, Refused };

// Whether text is one or more of the digits 0 to 9 and nothing else (no sign, no blanks), of any length.
bool isDigitsOnly(QStringView text);

// The number text holds: an optional sign and digits, with blanks around them as `blanks` says; nullopt
// when it holds no such number or one outside the 64-bit range.
std::optional<qint64> readInteger(QStringView text, Blanks blanks = Blanks::Allowed);
// The same for UTF-8 bytes, read without making a text of them when they are ASCII.
std::optional<qint64> readInteger(QByteArrayView utf8, Blanks blanks = Blanks::Allowed);
