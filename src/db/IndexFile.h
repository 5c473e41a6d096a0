#pragma once
#include <QString>

// The index database is one file of a fixed name in the working folder, which every window opens.
QString indexFileName();
// The index file's absolute path in the current working folder.
QString indexFilePath();
