/*
 * Finds the settings file, reads the saved font from it at most once per start, and applies or
 * writes that font. The result lives in one function-local static shared by savedFont(),
 * setSavedFont() and forgetSavedFont(), so a font chosen during the run replaces the one read.
 * Failures while reading become InputError with a note that the design font stays.
 */
#include "forms/FontSettings.h"

#include "common/AppError.h"
#include "common/IniFile.h"
#include "common/WholeNumber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QWidget>

namespace {

const QString section = QStringLiteral("Settings");
const QString fontKey = QStringLiteral("Font");
const QString sizeKey = QStringLiteral("FontSize");

QString& pathOverride()
{
    static QString path;
    return path;
}

// The settings of this start: not read yet, read (with or without a font), or found bad.
struct StartSettings {
    // Tells "not read yet" from "read, but no font found", which an empty font alone could not.
    bool read = false;
    std::optional<SavedFont> font;
};

StartSettings& startSettings()
{
    static StartSettings settings;
    return settings;
}

// The font size as the settings file holds it, or none when it is no whole number from 6 to 72.
std::optional<int> fontSize(const QString& text)
{
    const std::optional<qint64> size = readInteger(text);
    if (!size || *size < kMinFontSize || *size > kMaxFontSize)
        return std::nullopt;
    // The range check above has bounded the value, so narrowing it to int loses nothing.
    return static_cast<int>(*size);
}

std::optional<SavedFont> readSettingsFile()
{
    const QString shown = QDir::toNativeSeparators(settingsFilePath());
    const QString keepsDesign = QStringLiteral(" The windows keep their design font.");
    // An optional lets the file be constructed inside the try block and still be used after it.
    std::optional<IniFile> ini;
    try {
        ini.emplace(settingsFilePath());
    } catch (const AppError& e) {
        throw InputError(e.text() + keepsDesign);
    }
    // A file that holds no font (only the places of the windows) leaves the design font.
    const QString absent = QStringLiteral("\x01");
    // The marker tells a missing key from one that is present but empty. Both keys must be missing
    // to end here; a file with just one of them goes on to the size check.
    if (ini->value(section, fontKey, absent) == absent && ini->value(section, sizeKey, absent) == absent)
        return std::nullopt;
    const QString sizeText = ini->value(section, sizeKey);
    const std::optional<int> size = fontSize(sizeText);
    if (!size)
        throw InputError(QStringLiteral("The settings file \"%1\" holds FontSize=%2: the font size must be a "
                                        "whole number from %3 to %4.")
                             .arg(shown, sizeText.left(40))
                             .arg(kMinFontSize)
                             .arg(kMaxFontSize) +
                         keepsDesign);
    return SavedFont{ini->value(section, fontKey), *size};
}

} // namespace

QString settingsFilePathFor(const QString& program)
{
    const QFileInfo info(program);
    // The dot is sought in the file name alone, so one in a directory name does not count. For
    // "/opt/app.v2/prog.exe" the dot is at 4 and 20 - 8 + 4 = 16 characters are kept, giving
    // "/opt/app.v2/prog.ini".
    const qsizetype dot = info.fileName().lastIndexOf(u'.');
    if (dot < 0)
        return program + QStringLiteral(".ini");
    return program.left(program.size() - info.fileName().size() + dot) + QStringLiteral(".ini");
}

QString settingsFilePath()
{
    if (!pathOverride().isEmpty())
        return pathOverride();
    return settingsFilePathFor(QCoreApplication::applicationFilePath());
}

void setSettingsFilePathForTesting(const QString& path)
{
    pathOverride() = path;
}

bool settingsPresentInWorkingDir()
{
    const QFileInfo marker(QDir::current().filePath(QStringLiteral("VeK_Indexes.ini")));
    // exists() follows links and is false for a broken one; isSymLink() makes such a link count as
    // present.
    return marker.exists() || marker.isSymLink();
}

std::optional<SavedFont> savedFont()
{
    StartSettings& s = startSettings();
    if (!s.read) {
        // Marked read first: a bad file is reported once, and then the design font stays.
        s.read = true;
        if (settingsPresentInWorkingDir())
            s.font = readSettingsFile();
    }
    return s.font;
}

void setSavedFont(const SavedFont& font)
{
    // Marking the settings as read keeps savedFont() from replacing this choice with the file's
    // font.
    startSettings() = {true, font};
}

void forgetSavedFont()
{
    startSettings() = {};
}

bool applySavedFont(QWidget& w)
{
    const std::optional<SavedFont> saved = savedFont();
    if (!saved)
        return false;
    // Starting from the widget's own font keeps its other attributes, such as weight and italics.
    QFont font = w.font();
    font.setFamily(saved->family);
    font.setPointSize(saved->pointSize);
    w.setFont(font);
    return true;
}

QFont fontDialogStart()
{
    std::optional<SavedFont> saved;
    try {
        saved = savedFont();
    } catch (const AppError&) {
        // reported at start-up already
    }
    if (saved && !saved->family.isEmpty())
        return QFont(saved->family, saved->pointSize);
    // A saved font with an empty family still lends its size: size 14 gives Arial at 14, no saved
    // font Arial at 11.
    QFont design(QStringLiteral("Arial"), saved ? saved->pointSize : 11);
    design.setFixedPitch(false);
    design.setFamily(QFontInfo(design).family());
    return design;
}

// Changes the file only; the font in force for this start changes through setSavedFont().
void saveFontSettings(const QString& fontName, const QString& fontSize)
{
    IniFile ini(settingsFilePath());
    ini.setValue(section, fontKey, fontName);
    ini.setValue(section, sizeKey, fontSize);
    ini.save();
}
