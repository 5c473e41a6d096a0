/*
 * Builds the index path anew on each call, from QDir::current().
 */
#include "db/IndexFile.h"

#include <QDir>

QString indexFileName()
{
    return QStringLiteral("VeK_idx.db");
}

QString indexFilePath()
{
    return QDir::current().filePath(indexFileName());
}
