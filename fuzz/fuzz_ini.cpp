// Fuzzes the INI editor with any content of a settings file: reading it, setting the font size as the
// font command does, writing it back and reading it again. The size set must be read back, the font
// name must stay as it was, and the editor must never fail on what it wrote itself.
#include "common/AppError.h"
#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

QString path;

[[noreturn]] void finding(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::abort();
}

const QString section = QStringLiteral("Settings");

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir dir;
    path = dir.filePath(QStringLiteral("VeK_Indexes.ini"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        finding(QStringLiteral("cannot write the input"));
    file.close();
    try {
        IniFile ini(path);
        const QString font = ini.value(section, QStringLiteral("Font"));
        ini.value(section, QStringLiteral("FontSize"));
        ini.setValue(section, QStringLiteral("FontSize"), QStringLiteral("12"));
        ini.save();
        const IniFile again(path);
        if (again.value(section, QStringLiteral("FontSize")) != QStringLiteral("12"))
            finding(QStringLiteral("the size set is not read back"));
        if (again.value(section, QStringLiteral("Font")) != font)
            finding(QStringLiteral("the font name changed"));
    } catch (const AppError& e) {
        finding(e.text());
    }
    return 0;
}
