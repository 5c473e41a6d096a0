#pragma once
#include <QByteArray>
#include <QString>

// The whole content of a file, or nothing when it cannot be read.
QByteArray readBytes(const QString& path);
// Writes a file anew with exactly these bytes; fails the test when it cannot.
void writeBytes(const QString& path, const QByteArray& bytes);
