#include "forms/FontSettings.h"

#include "common/AppError.h"
#include "common/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

// The font sizes that give readable text; any other size is as bad as a size that is no number.
constexpr qint64 kMinFontSize = 6;
constexpr qint64 kMaxFontSize = 72;

// The font size as the settings file holds it: a whole number of points from 6 to 72.
int fontSize(const QString& text)
{
    const qint64 size = toInteger(text);
    if (size < kMinFontSize || size > kMaxFontSize)
        throw ConvertError(text);
    return static_cast<int>(size);
}

} // namespace

QString settingsFilePathFor(const QString& program)
{
    const QFileInfo info(program);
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
    return QFileInfo(QDir::current().filePath(QStringLiteral("VeK_Indexes.ini"))).isFile();
}

bool applySavedFont(QWidget& w)
{
    if (!settingsPresentInWorkingDir())
        return false;
    const IniFile ini(settingsFilePath());
    QFont font = w.font();
    font.setFamily(ini.value(section, fontKey));
    w.setFont(font);
    try {
        font.setPointSize(fontSize(ini.value(section, sizeKey)));
    } catch (ConvertError& e) {
        e.setWhere(ini.path()); // the box names the file the bad value came from
        throw;
    }
    w.setFont(font);
    return true;
}

void saveFontSettings(const QString& fontName, const QString& fontSize)
{
    IniFile ini(settingsFilePath());
    ini.setValue(section, fontKey, fontName);
    ini.setValue(section, sizeKey, fontSize);
    ini.save();
}
