#pragma once
#include <QString>

#include <optional>

class QFont;
class QWidget;

// The settings file read and written: the program's own path with its extension replaced by ".ini".
QString settingsFilePath();
// The settings file paired with the program file at that path: the extension (after the last dot of the
// file name) replaced by ".ini", or ".ini" appended to a name without one.
QString settingsFilePathFor(const QString& program);
// Makes settingsFilePath() return path instead (tests); an empty path restores the program's own.
void setSettingsFilePathForTesting(const QString& path);
// True when a file named "VeK_Indexes.ini" is in the current working directory (whatever kind of file).
bool settingsPresentInWorkingDir();

// The smallest and largest font size the settings file may hold, in points.
constexpr int kMinFontSize = 6;
constexpr int kMaxFontSize = 72;

// The font the windows are drawn in: a family and a size in points.
struct SavedFont {
    QString family;
    int pointSize = 0;
};

// The saved font of this start. The settings file is read once per start, at the first call, and only when
// settingsPresentInWorkingDir(); after that the font read (or the one a font command chose since) is
// returned without reading the file again. None without a settings file, and none for a bad one: a file that
// cannot be read, is no regular file or is larger than 1 MiB, or whose "FontSize" is not a whole number from
// 6 to 72. A bad file raises InputError naming it at the first call only; neither its family nor its size
// is used.
std::optional<SavedFont> savedFont();
// The font a font command chose: in force for the rest of the start.
void setSavedFont(const SavedFont& font);
// Starts afresh: the next savedFont() reads the settings file again.
void forgetSavedFont();
// Gives w the saved font's family and size; false when there is none. Raises what savedFont() raises.
bool applySavedFont(QWidget& w);
// The font the font dialog opens on: the saved font, or else the design font ("Arial", 11 points) in the
// nearest family the system has, so that a user who changes only the size keeps the family drawn now.
QFont fontDialogStart();
// Writes the font name and size (decimal text) to the settings file, leaving the rest of the file as it
// was; raises AppError naming the file when it cannot be written.
void saveFontSettings(const QString& fontName, const QString& fontSize);
