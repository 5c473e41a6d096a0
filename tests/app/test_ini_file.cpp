/*
 * Checks how IniFile reads, changes and saves a settings file, byte by byte where the file is
 * written. Each test works in a temporary folder of its own, writes the input as raw bytes, and
 * compares what IniFile returns or leaves on the disk. Changes are made in memory with setValue
 * and reach the file with save, so the tests read the file only after save.
 */
#include "common/AppError.h"
#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Files.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("VeK_Indexes.ini")); }
};

TEST_F(IniFileTest, ReadsValuesOfTheFirstMatchingSectionAndKey)
{
    writeBytes(path(), "; a comment=with an equals sign\r\n"
                       "[Other]\r\nFont=Wrong\r\n"
                       "[settings]\r\n  fontsize =  12 \r\n# Font=Commented\r\nPath=C:\\Apps,x=y\r\n"
                       "[Settings]\r\nFont=Second section\r\n");
    const IniFile ini(path());
    // Names match in any case and blanks around key and value are dropped, so "  fontsize =  12 "
    // answers FontSize with "12". Only the first equals sign divides, so "x=y" stays in the path.
    // Font gives the default because its line is a comment and the second Settings section is not
    // searched.
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Settings", "FontSize", "12"}, {"SETTINGS", "path", "C:\\Apps,x=y"}, {"Settings", "Font", "<none>"},
        {"Other", "Font", "Wrong"},     {"Missing", "Font", "<none>"},
    };
    for (const Case& c : cases) {
        const QString value =
            ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("<none>"));
        EXPECT_EQ(value, QLatin1String(c.expected)) << c.section << "/" << c.key;
    }
}

TEST_F(IniFileTest, SettingAValueChangesOnlyItsOwnLines)
{
    // A replaced line keeps all up to its equals sign, so "Font = Old" becomes "Font =Arial".
    // Added lines take the line end the file already uses, and a plain LF where it has none.
    struct Case {
        const char* name;
        QByteArray before, after;
    } cases[] = {
        {"missing file", {}, "[Settings]\nFont=Arial\n"},
        {"key replaced, CR LF and other lines kept",
         "; keep me\r\n[Settings]\r\nFontSize=9\r\nFont = Old\r\n\r\n[Z]\r\nb=2\r\n",
         "; keep me\r\n[Settings]\r\nFontSize=9\r\nFont =Arial\r\n\r\n[Z]\r\nb=2\r\n"},
        {"key added after the section's last line, before the blank line",
         "[Settings]\nFontSize=9\n\n[Z]\nb=2\n", "[Settings]\nFontSize=9\nFont=Arial\n\n[Z]\nb=2\n"},
        {"section added at the end of a file without a final line end", "[Z]\r\nb=2",
         "[Z]\r\nb=2\r\n[Settings]\r\nFont=Arial\r\n"},
        {"empty section at the end", "[Settings]", "[Settings]\nFont=Arial\n"},
        {"byte order mark kept", "\xEF\xBB\xBF[Settings]\r\nFont=Old\r\n",
         "\xEF\xBB\xBF[Settings]\r\nFont=Arial\r\n"},
    };
    for (const Case& c : cases) {
        QFile::remove(path());
        // A null array means that no file is to exist, which differs from an empty file; the file
        // of the case before was removed above.
        if (!c.before.isNull())
            writeBytes(path(), c.before);
        IniFile ini(path());
        ini.setValue(QStringLiteral("Settings"), QStringLiteral("Font"), QStringLiteral("Arial"));
        ini.save();
        EXPECT_EQ(readBytes(path()), c.after) << c.name;
        // A second object reads the file from the disk, so the value cannot come from the memory
        // of the first.
        const IniFile reread(path());
        EXPECT_EQ(reread.value(QStringLiteral("Settings"), QStringLiteral("Font")), QStringLiteral("Arial"))
            << c.name;
    }
}

TEST_F(IniFileTest, AFileThatCannotBeWrittenRaisesAnErrorNamingIt)
{
    // A plain file stands where the path needs a folder, so opening the target fails whatever
    // rights the user has.
    writeBytes(dir.filePath(QStringLiteral("plain")), "not a folder");
    const QString target = dir.filePath(QStringLiteral("plain/VeK_Indexes.ini"));
    IniFile ini(target);
    ini.setValue(QStringLiteral("Settings"), QStringLiteral("Font"), QStringLiteral("Arial"));
    try {
        ini.save();
        FAIL() << "no error";
    } catch (const AppError& e) {
        const QString start = QStringLiteral("The settings file \"%1\" cannot be written: ").arg(target);
        EXPECT_TRUE(e.text().startsWith(start)) << e.text().toStdString();
        // The text must be longer than its fixed start and the full stop, so a reason has to stand
        // between them.
        EXPECT_GT(e.text().size(), start.size() + 1);
        EXPECT_TRUE(e.text().endsWith(u'.'));
    }
}

TEST_F(IniFileTest, ListsTheKeysOfTheFirstSectionOfThatName)
{
    writeBytes(path(),
               "[Windows]\nauthors=1,2,3,4\n; a note\n  subjects = 5,6,7,8\nnot a key\n[Settings]\nFont=x\n"
               "[windows]\nlater=1\n");
    // The second section of the name adds nothing, and the comment and the line without an equals
    // sign are no keys; the rest come in the order of the file.
    EXPECT_EQ(IniFile(path()).keys(QStringLiteral("windows")), QStringList({"authors", "subjects"}));
    EXPECT_TRUE(IniFile(path()).keys(QStringLiteral("Missing")).isEmpty());
}

} // namespace
