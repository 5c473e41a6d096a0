#pragma once
#include <QString>

class QWidget;

// The settings file read and written: the program's own path with its extension replaced by ".ini".
QString settingsFilePath();
// The settings file paired with the program file at that path: the extension (after the last dot of the
// file name) replaced by ".ini", or ".ini" appended to a name without one.
QString settingsFilePathFor(const QString& program);
// Makes settingsFilePath() return path instead (tests); an empty path restores the program's own.
void setSettingsFilePathForTesting(const QString& path);
// True when a file named "VeK_Indexes.ini" is in the current working directory.
bool settingsPresentInWorkingDir();
// Applies the saved font (section "Settings", keys "Font" and "FontSize") to w when
// settingsPresentInWorkingDir(); returns false when it did not apply. A bad "FontSize" (no whole number,
// or a size outside 6 to 72 points) raises ConvertError, naming the settings file as its place, after the
// name has been set; the size stays as it was.
bool applySavedFont(QWidget& w);
// Writes the font name and size (decimal text) to the settings file, leaving the rest of the file as it
// was; raises AppError naming the file when it cannot be written.
void saveFontSettings(const QString& fontName, const QString& fontSize);
