/*
 * Checks the bytes appendQueryLog leaves in a log file and the AppError it raises when the file
 * cannot take them. The content tests write into a temporary directory, read the file back raw and
 * compare it with stampLine plus the two expected query lines. The failure tests look at the
 * message and then at the file, which must hold just what it held before. Two of them put a
 * FaultFileCalls in place of the system's file calls, so that an open or a write fails at a chosen
 * point.
 */
#include "query/QueryLog.h"

#include "common/AppError.h"
#include "support/Errors.h"
#include "support/FaultFileCalls.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opened without QIODevice::Text, so "\r\n" reaches the comparison unchanged. EXPECT_TRUE is used
// because the ASSERT macros return void and do not compile in a function with a result.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Builds the expected first line of an entry: short date, blank, long time, two blanks, "-*" 64
// times (128 characters) and "\r\n". The formats come from the system locale, so the expected text
// follows the machine the test runs on.
QByteArray stampLine(const QDateTime& t)
{
    const QLocale l = QLocale::system();
    return (l.toString(t.date(), QLocale::ShortFormat) + u' ' + l.toString(t.time(), QLocale::LongFormat))
               .toUtf8() +
           "  " + QByteArray("-*").repeated(64) + "\r\n";
}

TEST(QueryLog, AppendsThreeLinesPerRunWithBlanksFoldedOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kQueryLogName);
    const QDateTime first(QDate(2026, 12, 21), QTime(9, 5, 7));
    const QDateTime second(QDate(2027, 1, 2), QTime(23, 59, 58));
    appendQueryLog(
        path, first,
        QStringLiteral("Select count(*) as linhas from v_vek_idx  where 1 = 1  AND  line = '12'"),
        QStringLiteral("Select * from v_vek_idx  where 1 = 1  AND  author_name like '%a   b    c%'"));
    appendQueryLog(path, second, QStringLiteral("count  Größe"), QStringLiteral("line 1\nline 2"));

    // Folding is a single pass that turns each pair of blanks into one: two blanks become one, but
    // three ("a   b") and four ("b    c") both become two. The literal is split after \x9f because
    // the following "e" is a hex digit and would be read as part of the escape.
    const QByteArray expected =
        stampLine(first) + "Select count(*) as linhas from v_vek_idx where 1 = 1 AND line = '12'\r\n" +
        "Select * from v_vek_idx where 1 = 1 AND author_name like '%a  b  c%'\r\n" + stampLine(second) +
        "count Gr\xc3\xb6\xc3\x9f"
        "e\r\n" +
        "line 1\\nline 2\r\n";
    EXPECT_EQ(readAll(path), expected);
}

TEST(QueryLog, AppendsToAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kQueryLogName);
    {
        // The inner block closes the file, which flushes the text to disk before appendQueryLog
        // opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    const QDateTime t(QDate(2026, 3, 4), QTime(1, 2, 3));
    appendQueryLog(path, t, QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(readAll(path), "earlier\r\n" + stampLine(t) + "a\r\nb\r\n");
}

TEST(QueryLog, NamesTheFileWhenItCannotBeOpenedOrWritten)
{
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A path below a regular file cannot be created, not even by root.
    const QString below = plainFile + u'/' + kQueryLogName;
    // FAIL returns from the test at once, so the check after the catch runs only if the error was
    // raised.
    try {
        appendQueryLog(below, QDateTime::currentDateTime(), QStringLiteral("a"), QStringLiteral("b"));
        FAIL() << "no error";
    } catch (const AppError& e) {
        // Only the start is compared, since the system's reason that follows depends on the
        // platform.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("The query log \"") + below +
                                        QStringLiteral("\" cannot be opened")))
            << e.text().toStdString();
    }
    EXPECT_EQ(readAll(plainFile), QByteArray());

    // Linux's /dev/full can be opened but refuses every write for lack of space, which reaches the
    // "cannot be written" branch without injected faults. Systems that lack it skip this part.
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        try {
            appendQueryLog(QStringLiteral("/dev/full"), QDateTime::currentDateTime(), QStringLiteral("a"),
                           QStringLiteral("b"));
            FAIL() << "no error";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("The query log \"/dev/full\" cannot be written")))
                << e.text().toStdString();
        }
    }
}

// A log that already holds an entry, at path.
QString logWithEarlierEntry(const QTemporaryDir& dir)
{
    // The text is flushed when f is destroyed on return, so the entry is on disk before a caller
    // sets up its faults.
    QString path = dir.filePath(kQueryLogName);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier\r\n");
    return path;
}

// A disk that fills up at any point of an entry leaves no part of it, and the message gives the reason.
TEST(QueryLog, AFullDiskLeavesNoHalfEntryAndSaysWhy)
{
    // bytesBeforeFull counts bytes of the new entry only, because the earlier one is written
    // before FaultFileCalls takes over. With 0 the first write fails; with 10 the disk fills up
    // inside the stamp line, whose dashes and stars alone take 128 bytes.
    const struct {
        qint64 bytesBeforeFull;
        int error;
        const char* reason;
    } cases[] = {
        {0, ENOSPC, "No space left on device"},
        {10, ENOSPC, "No space left on device"},
        {170, ENOSPC, "No space left on device"}, // within the last line
        {150, EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = logWithEarlierEntry(dir);
        // Declared inside the loop so that its destructor puts the system's calls back after each
        // case and the next one starts with a fresh limit.
        FaultFileCalls calls;
        calls.failWritesAfter(c.bytesBeforeFull, c.error);
        // errorOf returns "<no error>" when nothing is raised, so a missing error fails this
        // comparison too.
        EXPECT_EQ(errorOf([&] {
                      appendQueryLog(path, QDateTime::currentDateTime(), QStringLiteral("Select count(*) x"),
                                     QStringLiteral("Select * y"));
                  }),
                  QStringLiteral("The query log \"%1\" cannot be written: %2")
                      .arg(QDir::toNativeSeparators(path), QString::fromLatin1(c.reason)));
        // The bytes below the limit really reach the file, so this holds only if the part already
        // written is taken out again.
        EXPECT_EQ(readAll(path), "earlier\r\n") << c.bytesBeforeFull;
    }
}

TEST(QueryLog, AFileThatCannotBeOpenedForWritingGivesTheSystemsReason)
{
    // The open is made to fail by injection because file permissions would not stop a test run as
    // root.
    const struct {
        int error;
        const char* reason;
    } cases[] = {{EROFS, "Read-only file system"}, {EACCES, "Permission denied"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString path = logWithEarlierEntry(dir);
        FaultFileCalls calls;
        calls.failOpen(c.error);
        EXPECT_EQ(errorOf([&] {
                      appendQueryLog(path, QDateTime::currentDateTime(), QStringLiteral("a"),
                                     QStringLiteral("b"));
                  }),
                  QStringLiteral("The query log \"%1\" cannot be opened: %2")
                      .arg(QDir::toNativeSeparators(path), QString::fromLatin1(c.reason)));
        EXPECT_EQ(readAll(path), "earlier\r\n");
    }
}

TEST(QueryLog, ANulIsWrittenAsBackslashZero)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kQueryLogName);
    const QDateTime t(QDate(2026, 3, 4), QTime(1, 2, 3));
    // A string of length one that holds the NUL itself, not an empty string.
    const QString nul(QChar(0));
    appendQueryLog(path, t, QStringLiteral("like '%e") + nul + QStringLiteral("zzz%'"),
                   QStringLiteral("like '%") + nul + nul + QStringLiteral("%'"));
    EXPECT_EQ(readAll(path), stampLine(t) + "like '%e\\0zzz%'\r\nlike '%\\0\\0%'\r\n");
}

// A line break typed into a memo criterion, a typed "\0" and a NUL stay one entry and can be told apart.
TEST(QueryLog, AnEntryStaysOneEntryWhateverTheCriteriaHold)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(kQueryLogName);
    const QDateTime t(QDate(2026, 3, 4), QTime(1, 2, 3));
    // A line feed and a carriage return each get their own escape, and a typed backslash is
    // doubled. The typed two characters \0 therefore come out as \\0, while a real NUL comes out
    // as \0.
    appendQueryLog(path, t, QStringLiteral("like '%two\nlines\r\nhere%'"),
                   QStringLiteral("like '%typed \\0 and ") + QChar(0) + QStringLiteral(" and C:\\x%'"));
    EXPECT_EQ(readAll(path), stampLine(t) + "like '%two\\nlines\\r\\nhere%'\r\n"
                                            "like '%typed \\\\0 and \\0 and C:\\\\x%'\r\n");
}

} // namespace
