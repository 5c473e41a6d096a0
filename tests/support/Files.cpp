/*
 * Both functions work through a local QFile, whose destructor flushes and closes it before the
 * caller goes on.
 */
#include "support/Files.h"

#include <QFile>
#include <gtest/gtest.h>

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}
