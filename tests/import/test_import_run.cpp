#include "import/ImportRun.h"

#include "common/WholeNumber.h"
#include "db/Sqlite.h"
#include "import/ImportPreview.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "import/SdfRecordSet.h"
#include "support/Errors.h"
#include "support/FaultFileCalls.h"
#include "support/FaultVfs.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

const QByteArray header =
    "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n";

TEST(SelectionTest, NewerIssueOfTheLastVolumeOrAnyNewerVolume)
{
    struct Case {
        qint64 volume, issue;
        bool selected;
    } cases[] = {{33, 5, false}, {33, 6, true}, {34, 1, true}, {32, 9, false}};
    for (const Case& c : cases)
        EXPECT_EQ(isNewRow(c.volume, c.issue, 33, 5), c.selected) << c.volume << "/" << c.issue;
}

TEST(WorkRowLogText, ValuesAsLiteralsOnOneLine)
{
    const QStringList work =
        workRowValues({"7", "3", "1", "", "", "Clocks", "O'Brien", "It's\na **", "x\r\ny"});
    EXPECT_EQ(work,
              QStringList({"7", "3", "1", "", "", "Clocks", "0", "O'Brien", "0", "It's\na **", "x\r\ny"}));
    EXPECT_EQ(
        workRowLogText(work),
        QStringLiteral("insert into csv_index values ('7', '3', '1', '', '', 'Clocks', '0', 'O''Brien', "
                       "'0', 'It''s'||char(10)||'a **', 'x'||char(13)||''||char(10)||'y');"));
}

// A run over a small index (volumes 1 and 2, the last issue 3 of volume 2) through the record sets the
// import window uses.
class ImportRunTest : public ::testing::Test {
protected:
    explicit ImportRunTest(const QStringList& rows = sampleRows())
        : db(rows), sdf(QStringLiteral("SdfDS_import"), kImportFields)
    {
        csvIndex.setObjectName(QStringLiteral("Sqlite3DS_csv_index"));
        csvIndex.setFileName(db.path());
        csvIndex.setTableName(QStringLiteral("csv_index"));
        csvIndex.open();
        sdf.setFileName(db.dir() + QStringLiteral("/rows.csv"));
        settings.logPath = db.dir() + u'/' + kImportLogName;
        settings.busyTimeoutMs = 100;
    }

    void load(const QByteArray& rows)
    {
        writeBytes(sdf.fileName(), header + rows);
        sdf.close();
        sdf.open();
    }
    ImportSummary run(const QString& lastVolume = QStringLiteral("2"),
                      const QString& lastIssue = QStringLiteral("3"))
    {
        return runImport(*sdf.rows(), csvIndex, lastVolume, lastIssue, settings);
    }
    QByteArray log() const { return readBytes(settings.logPath); }
    QString count(const char* table) const
    {
        return db.scalar(QStringLiteral("select count(*) from ") + QLatin1String(table));
    }
    QStringList counts() const { return {count("authors"), count("subjects"), count("vek_idx")}; }
    bool triggerExists() const
    {
        return count("sqlite_master where name = 'fki_vek_idx2authors'") == QStringLiteral("1");
    }

    TestDb db;
    RecordSet csvIndex;
    SdfRecordSet sdf;
    ImportSettings settings;
};

// A title row, articles of the running volume (a new author among them) and of a new one, a gap row and
// the closing copyright line, as the download has them.
const QByteArray scenario = "20|2|3|4||\"Copyright \xc2\xa9 first\"|\"J. Smith\"|\"Old\"|\"\"\r\n"
                            "21|2|4|5|1|\"Clocks\"|\"New Author\"|\"Smith's lathe\"|\"a ** note\"\r\n"
                            "|||||\"\"|\"\"|\"\"|\"\"\r\n"
                            "22|3|7|6||\"Gears\"|\"B. Jones\"|\"Gear\ncutting\"|\"\"\r\n"
                            "19|1|9|2||\"Older\"|\"J. Smith\"|\"Older\"|\"\"\r\n"
                            "|||||\"Copyright \xc2\xa9 2026 the publisher\"|\"\"|\"\"|\"\"\r\n";

// Regression: authors and subjects of a new issue of the running volume were not collected (the article
// got the author code 0), a closing copyright line stopped the run, and "**" became an apostrophe.
TEST_F(ImportRunTest, LoadsTheNewRowsWithTheirCodes)
{
    load(scenario);
    const ImportSummary summary = run();
    EXPECT_EQ(db.rows("select line, volume, issue, subject, author, article_title, notes from csv_index"),
              QStringList({"21|2|4|Clocks|New Author|Smith's lathe|a ** note",
                           "22|3|7|Gears|B. Jones|Gear\ncutting|"}));
    EXPECT_EQ(db.rows("select pk_authors, author_name from authors where pk_authors > 2"),
              QStringList({"3|New Author", "4|B. Jones"}));
    EXPECT_EQ(db.rows("select pk_subjects, subject from subjects where pk_subjects > 2"),
              QStringList({"3|Gears"}));
    EXPECT_EQ(
        db.rows("select line, volume, issue, page, part, cod_subject, cod_author, article_title, notes,"
                " ifnull(user_notes, 'NULL') from vek_idx where pk_vek_idx > 4 order by line"),
        QStringList({"21|2|4|5|1|2|3|Smith's lathe|a ** note|NULL", "22|3|7|6||3|4|Gear\ncutting||NULL"}));
    EXPECT_TRUE(triggerExists());
    EXPECT_EQ(sdf.rows()->recNo(), 5);
    EXPECT_EQ(summary.workRows, 2);
    EXPECT_EQ(summary.noArticle, 2);
    EXPECT_EQ(summary.authors, 2);
    EXPECT_EQ(summary.subjects, 1);
    EXPECT_EQ(summary.articles, 2);
    EXPECT_EQ(summary.alreadyInIndex, 2);
    EXPECT_EQ(summary.notInCalendar, QStringList({"2/4", "3/7"}));
    EXPECT_EQ(
        importSummaryText(summary, settings.logPath),
        QStringLiteral("Import done. Rows to the work table: 2, already in the index: 2, left out as no "
                       "article: 2. Added: authors 2, subjects 1, articles 2. See ins_csv_VeK_index.log. "
                       "Issues not in the calendar: 2/4, 3/7: their year and date stay empty until they are "
                       "added in \"Maintain cross issue/date\"."));
}

// A row of an issue the index holds already counts as in the index, also when it is newer than the boxes
// say; the calendar line is left out when every issue is in it.
TEST_F(ImportRunTest, RowsOfIssuesInTheIndexAreCountedAsSuch)
{
    db.exec(QStringLiteral("insert into cross_issue_date values (2, 1951, 4, '1951-02-16', NULL)"));
    load("21|2|4|5|1|\"Clocks\"|\"J. Smith\"|\"First\"|\"\"\r\n"
         "12|2|3|3|2|\"Locomotives\"|\"J. Smith\"|\"Old\"|\"\"\r\n");
    const ImportSummary summary = run(QStringLiteral("2"), QStringLiteral("2"));
    EXPECT_EQ(summary.workRows, 2);
    EXPECT_EQ(summary.articles, 1);
    EXPECT_EQ(summary.alreadyInIndex, 1);
    EXPECT_EQ(
        importSummaryText(summary, settings.logPath),
        QStringLiteral("Import done. Rows to the work table: 2, already in the index: 1, left out as no "
                       "article: 0. Added: authors 0, subjects 0, articles 1. See ins_csv_VeK_index.log."));
}

// A list of authors that follows its table (a look-up of the index entry window) shows the authors an import
// added at once.
TEST_F(ImportRunTest, AListThatFollowsTheAuthorsShowsTheImportedOnes)
{
    RecordSet list;
    list.setFileName(db.path());
    list.setTableName(QStringLiteral("authors"));
    list.followTable(QStringLiteral("authors"));
    list.open();
    ASSERT_EQ(list.recordCount(), 2);
    load(scenario);
    run();
    EXPECT_EQ(list.recordCount(), 4);
}

TEST_F(ImportRunTest, LogHoldsTheStatementsAndEndsWithTheTime)
{
    load(scenario);
    run();
    const QByteArray written = log();
    const QByteArray expected = readBytes(QStringLiteral(VEK_FIXTURES "/import/import_run.log"));
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(written.startsWith(expected)) << written.constData();
    const QString closing = QString::fromUtf8(written.mid(expected.size()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S[^\r\n]* [^\r\n]*\\S  End of file\r\n$"))
                    .match(closing)
                    .hasMatch())
        << closing.toStdString();
}

TEST_F(ImportRunTest, SecondRunAddsNothing)
{
    load(scenario);
    run();
    const QStringList before = counts();
    const ImportSummary again = run();
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(count("csv_index"), QStringLiteral("2"));
    EXPECT_EQ(again.authors + again.subjects + again.articles, 0);
}

TEST_F(ImportRunTest, NoRowsStillRunsTheWholeFinalStage)
{
    load({});
    run();
    const QByteArray expected = readBytes(QStringLiteral(VEK_FIXTURES "/import/import_run_no_rows.log"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(log().startsWith(expected));
    EXPECT_TRUE(log().endsWith("  End of file\r\n"));
    EXPECT_EQ(counts() << count("csv_index"), QStringList({"2", "2", "4", "0"}));
    EXPECT_TRUE(triggerExists());
}

// Regression: a bad row stopped the run half-way, after the work table had been filled.
TEST_F(ImportRunTest, BadRowStopsTheRunBeforeAnythingIsWritten)
{
    struct Case {
        QByteArray rows;
        const char* message;
    } cases[] = {
        {"21|2|4|5|1|\"Clocks\"|\"J. Smith\"|\"First\"|\"\"\r\n"
         "22||5|5|1|\"Clocks\"|\"J. Smith\"|\"Second\"|\"\"\r\n",
         "Row 2 (Line 22): \"\" is an invalid integer"},
        {"|x||||\"\"|\"\"|\"\"|\"\"\r\n", "Row 1 (no Line): \"x\" is an invalid integer"},
        // A newer volume needs a whole-number issue; an older one does not.
        {"30|1||1||\"\"|\"\"|\"\"|\"\"\r\n31|5||1||\"\"|\"\"|\"\"|\"\"\r\n",
         "Row 2 (Line 31): \"\" is an invalid integer"},
        {"30|2|4a|1||\"\"|\"\"|\"\"|\"\"\r\n", "Row 1 (Line 30): \"4a\" is an invalid integer"},
    };
    db.exec(QStringLiteral("insert into csv_index (line) values (1)"));
    for (const Case& c : cases) {
        load(c.rows);
        EXPECT_EQ(errorOf([&] { run(); }), QString::fromUtf8(c.message));
        EXPECT_EQ(count("csv_index"), QStringLiteral("1"));
        EXPECT_EQ(counts(), QStringList({"2", "2", "4"}));
        // The log says why nothing was written.
        EXPECT_TRUE(log().startsWith(
            "The import was refused before anything was written: " + QByteArray(c.message) + "\r\n"))
            << log().constData();
        EXPECT_TRUE(log().endsWith("  End of file\r\n"));
        EXPECT_EQ(sdf.rows()->recNo() + 1, c.message[4] - '0');
    }
}

TEST_F(ImportRunTest, BoxesThatAreNoWholeNumbers)
{
    load(scenario);
    EXPECT_EQ(errorOf([&] { run(QStringLiteral("two")); }),
              QStringLiteral("\"two\" is an invalid integer (the last registered volume)"));
    EXPECT_EQ(errorOf([&] { run(QStringLiteral("2"), QString()); }),
              QStringLiteral("\"\" is an invalid integer (the last registered issue)"));
    EXPECT_TRUE(
        log().startsWith("The import was refused before anything was written: \"\" is an invalid integer "
                         "(the last registered issue)\r\n"));
}

// Regression: one NULL in a subquery of "not in" made it never true, so no author was collected.
TEST_F(ImportRunTest, NullsInTheIndexDoNotBlockCollecting)
{
    db.exec(
        QStringLiteral("drop trigger fki_vek_idx2authors;"
                       "insert into authors values (9, NULL, NULL);"
                       "insert into subjects values (9, NULL, NULL);"
                       "insert into vek_idx values (9, 99, 1, NULL, 1, 1, 1, 1, 'No issue', NULL, NULL)"));
    load(scenario);
    run();
    EXPECT_EQ(db.rows("select author_name from authors where pk_authors > 9"),
              QStringList({"New Author", "B. Jones"}));
    EXPECT_EQ(db.scalar("select count(*) from subjects where subject = 'Gears'"), QStringLiteral("1"));
}

// Regression: a name held twice in authors loaded its article twice.
TEST_F(ImportRunTest, NameHeldTwiceLoadsTheArticleOnceWithTheSmallestKey)
{
    db.exec(QStringLiteral("insert into authors values (7, 'B. Jones', NULL), (5, 'B. Jones', NULL);"
                           "insert into subjects values (8, 'Gears', NULL), (6, 'Gears', NULL)"));
    load(scenario);
    run();
    EXPECT_EQ(db.rows("select cod_author, cod_subject from vek_idx where line = 22"), QStringList({"5|6"}));
}

// Regression: an old empty issue sorted above every number and broke the next import's last-issue query.
TEST_F(ImportRunTest, NewerVolumeRowsReachTheIndexWithWholeNumberIssues)
{
    load("30|5|1|1||\"Clocks\"|\"J. Smith\"|\"New volume\"|\"\"\r\n");
    run();
    EXPECT_EQ(db.rows("select volume, typeof(issue) from vek_idx where line = 30"),
              QStringList({"5|integer"}));
}

// Regression: a run that found the trigger missing stopped at its drop, and so did every later run.
TEST_F(ImportRunTest, RunWithoutTheTriggerCompletesAndCreatesIt)
{
    db.exec(QStringLiteral("drop trigger fki_vek_idx2authors"));
    load(scenario);
    run();
    EXPECT_TRUE(triggerExists());
    EXPECT_EQ(count("vek_idx"), QStringLiteral("6"));
    EXPECT_TRUE(log().contains("drop trigger if exists fki_vek_idx2authors; \r\n"));
}

// Regression: a trigger that refused one author made the new authors fail, and the run went on and stored
// its articles with the author code 0, which the guard trigger exists to prevent.
TEST_F(ImportRunTest, RefusedStatementRollsBackTheWholeRun)
{
    db.exec(
        QStringLiteral("insert into csv_index (line) values (1);"
                       "create trigger no_jones before insert on authors when new.author_name = 'B. Jones' "
                       "begin select raise(abort, 'no Jones here'); end"));
    load(scenario);
    EXPECT_EQ(errorOf([&] { run(); }),
              QStringLiteral("The statement \"new authors\" was refused: SQLITE_CONSTRAINT - no Jones here"));
    EXPECT_EQ(counts(), QStringList({"2", "2", "4"}));
    EXPECT_EQ(db.rows("select line from csv_index"), QStringList({"1"}));
    EXPECT_TRUE(triggerExists());
    EXPECT_TRUE(log().endsWith("and      e.issue = c.issue ) ; \r\r\n"
                               "SQLITE_CONSTRAINT - no Jones here\r\n"
                               "The run was rolled back: nothing was added to the index.\r\n"))
        << log().constData();
    EXPECT_FALSE(log().contains("End of file"));
}

// With "use the existing name for close matches", a name that differs from an existing one only by case,
// accents, blanks or the punctuation around initials gets the existing code, and no new author or subject.
TEST_F(ImportRunTest, CloseNamesCanTakeTheExistingOnes)
{
    const QByteArray rows = "21|2|4|5|1|\"clocks\"|\"J.Smith\"|\"First\"|\"\"\r\n"
                            "22|2|4|6|1|\"Cl\xc3\xb6"
                            "cks\"|\"a. o'brien\"|\"Second\"|\"\"\r\n"
                            "23|2|4|7|1|\"Gears\"|\"B. Jones\"|\"Third\"|\"\"\r\n";
    load(rows);
    settings.useExistingNames = true;
    const ImportSummary summary = run();
    EXPECT_EQ(summary.authors, 1);
    EXPECT_EQ(summary.subjects, 1);
    EXPECT_EQ(db.rows("select line, cod_author, cod_subject from vek_idx where line > 20 order by line"),
              QStringList({"21|1|2", "22|2|2", "23|3|3"}));
    EXPECT_TRUE(log().contains("update csv_index set author = 'J. Smith' where author = 'J.Smith';\r\n"));
    EXPECT_TRUE(
        log().contains("update csv_index set author = 'A. O''Brien' where author = 'a. o''brien';\r\n"));
    EXPECT_TRUE(log().contains("update csv_index set subject = 'Clocks' where subject = 'Cl\xc3\xb6"
                               "cks';\r\n"));

    // Without the box, they are new names.
    db.exec(QStringLiteral("delete from vek_idx where line > 20; delete from authors where pk_authors > 2;"
                           "delete from subjects where pk_subjects > 2"));
    load(rows);
    settings.useExistingNames = false;
    EXPECT_EQ(run().authors, 3);
}
// The index and its trigger after a run that stopped: as they were before it, and the error names the file.
class StoppedImport : public ImportRunTest {
protected:
    void expectIndexAsBefore(const QString& error, const char* code)
    {
        EXPECT_TRUE(error.startsWith(QLatin1String(code))) << error.toStdString();
        EXPECT_EQ(counts(), QStringList({"2", "2", "4"}));
        EXPECT_TRUE(triggerExists());
        EXPECT_TRUE(log().endsWith("The run was rolled back: nothing was added to the index.\r\n"))
            << log().constData();
        EXPECT_EQ(db.scalar("pragma integrity_check"), QStringLiteral("ok"));
    }
    // The error of a run, with the file it names.
    QString stoppedRun()
    {
        try {
            run();
        } catch (const AppError& e) {
            EXPECT_EQ(e.where(), db.path());
            return e.text();
        }
        return QStringLiteral("<no error>");
    }
    // Calls f once, when the final stage reaches the statement of the given position (0: new authors).
    void atStage(int stage, std::function<void()> f)
    {
        settings.stageStarted = [stage, f](int started) {
            if (started == stage)
                f();
        };
    }
};

// Regression: a lock held by another program while the articles were inserted left the index without
// its trigger for good.
TEST_F(StoppedImport, LockHeldPastTheBusyTimeoutInTheFinalStage)
{
    load(scenario);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().toUtf8().constData(), &other), SQLITE_OK);
    // After the trigger is dropped, another program starts reading and holds its lock past the timeout.
    atStage(3,
            [&] { sqlite3_exec(other, "begin; select count(*) from vek_idx;", nullptr, nullptr, nullptr); });
    const QString error = stoppedRun();
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expectIndexAsBefore(error, "SQLITE_BUSY");
}

TEST_F(StoppedImport, LockHeldByAnotherWriterBeforeTheRun)
{
    load(scenario);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.path().toUtf8().constData(), &other), SQLITE_OK);
    sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr);
    const QString error = stoppedRun();
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    expectIndexAsBefore(error, "SQLITE_BUSY");
}

TEST_F(StoppedImport, FullDiskInTheFinalStage)
{
    load(scenario);
    FaultVfs vfs;
    vfs.watch(db.path());
    atStage(1, [&] { vfs.failWritesAfter(0); });
    const QString error = stoppedRun();
    vfs.clear();
    expectIndexAsBefore(error, "SQLITE_FULL");
}

TEST_F(StoppedImport, FullDiskInTheWorkTable)
{
    load(scenario);
    FaultVfs vfs;
    vfs.watch(db.path());
    vfs.failWritesAfter(0);
    const QString error = stoppedRun();
    vfs.clear();
    expectIndexAsBefore(error, "SQLITE_FULL");
}

TEST_F(StoppedImport, ReadOnlyFile)
{
    load(scenario);
    FaultVfs vfs;
    vfs.watch(db.path());
    vfs.setReadOnly(true);
    const QString error = stoppedRun();
    vfs.clear();
    expectIndexAsBefore(error, "SQLITE_READONLY");
}

// Regression: the log's write errors said "Unknown error".
TEST_F(StoppedImport, FullDiskForTheLog)
{
    load(scenario);
    FaultFileCalls calls;
    calls.failWritesAfter(100);
    const QString error = errorOf([&] { run(); });
    EXPECT_EQ(error, "The file \"" + settings.logPath + "\" cannot be written: No space left on device");
    EXPECT_EQ(counts(), QStringList({"2", "2", "4"}));
    EXPECT_TRUE(triggerExists());
}

// Regression: the log's closing line was written after the commit; when that write failed, the window said
// nothing was loaded while the index held every new article.
TEST_F(ImportRunTest, LogThatFailsAfterTheCommitLeavesTheImportDone)
{
    load(scenario);
    FaultFileCalls calls;
    calls.failClose(EIO);
    const ImportSummary summary = run();
    EXPECT_EQ(summary.articles, 2);
    EXPECT_EQ(count("vek_idx"), QStringLiteral("6"));
    EXPECT_EQ(summary.logError, QStringLiteral("Input/output error"));
    EXPECT_TRUE(
        importSummaryText(summary, settings.logPath)
            .endsWith(QStringLiteral(" The log could not be written to its end: Input/output error.")));
    EXPECT_TRUE(log().endsWith("  End of file\r\n"));
}

TEST_F(ImportRunTest, LogThatCannotBeCreatedStopsBeforeTheWorkTable)
{
    db.exec(QStringLiteral("insert into csv_index (line) values (1)"));
    load(scenario);
    const QString blocker = db.dir() + QStringLiteral("/plain_file");
    writeBytes(blocker, "x");
    settings.logPath = blocker + u'/' + kImportLogName;
    const QString error = errorOf([&] { run(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("The file \"") + settings.logPath +
                                 QStringLiteral("\" cannot be created")))
        << error.toStdString();
    EXPECT_EQ(count("csv_index"), QStringLiteral("1"));
}

TEST_F(ImportRunTest, ClosedRowsAreNoWorkbook)
{
    db.exec(QStringLiteral("insert into csv_index (line) values (1)"));
    EXPECT_EQ(errorOf([&] { run(); }),
              QStringLiteral("No workbook has been read: there are no rows to import."));
    EXPECT_EQ(count("csv_index"), QStringLiteral("1"));
}

// The progress spans the rows and then each statement of the final stage by its share, and ends full.
TEST_F(ImportRunTest, ProgressSpansTheRowsAndEveryStatement)
{
    load(scenario);
    std::vector<std::pair<qint64, qint64>> heard;
    std::vector<size_t> stageAt;
    settings.progress = [&](qint64 done, qint64 total) { heard.emplace_back(done, total); };
    settings.stageStarted = [&](int) { stageAt.push_back(heard.size()); };
    run();
    ASSERT_FALSE(heard.empty());
    const qint64 total = heard.front().second;
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].second, total);
        if (i > 0) {
            EXPECT_GE(heard[i].first, heard[i - 1].first) << i;
        }
    }
    EXPECT_EQ(heard.back().first, total);
    ASSERT_EQ(stageAt.size(), 5u);
    // Each statement starts past the rows (six of them) and past the statements before it.
    for (size_t s = 0; s < stageAt.size(); ++s) {
        ASSERT_LT(stageAt[s], heard.size());
        EXPECT_GE(heard[stageAt[s]].first, 6) << s;
        if (s > 0) {
            EXPECT_GT(heard[stageAt[s]].first, heard[stageAt[s - 1]].first) << s;
        }
    }
}

// Ten thousand rows of a new volume: 100 issues of 100 articles, 500 authors and 200 subjects, all new.
QByteArray tenThousandRows()
{
    QByteArray rows = header;
    for (int i = 0; i < 10000; ++i)
        rows += QStringLiteral("%1|3|%2|%3||\"Subject %4\"|\"Author %5\"|\"Title %1\"|\"\"\r\n")
                    .arg(100 + i)
                    .arg(4 + i / 100)
                    .arg(1 + i % 100)
                    .arg(i % 200)
                    .arg(i % 500)
                    .toUtf8();
    return rows;
}

// Runs the import named by the environment, telling its progress on standard output; the other half of the
// kill test below, which starts this program again to run only this test.
TEST(ImportKill, Child)
{
    const QString dir = qEnvironmentVariable("VEK_KILL_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "run by ImportKill.KilledAtRandomMomentsLosesNothing";
    RecordSet csvIndex;
    csvIndex.setFileName(dir + QStringLiteral("/VeK_idx.db"));
    csvIndex.setTableName(QStringLiteral("csv_index"));
    csvIndex.open();
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
    sdf.setFileName(dir + QStringLiteral("/rows.csv"));
    sdf.open();
    ImportSettings settings;
    settings.logPath = dir + u'/' + kImportLogName;
    settings.progress = [](qint64 done, qint64) {
        std::printf("%lld\n", static_cast<long long>(done));
        std::fflush(stdout);
    };
    runImport(*sdf.rows(), csvIndex, QStringLiteral("2"), QStringLiteral("3"), settings);
    std::printf("done\n");
}

// The integrity check and the number of guard triggers, through a connection that can write: the next
// program to open the file rolls back what a killed run left in the journal.
QString stateAfterKill(const QString& path)
{
    sqlite3* db = nullptr;
    QString state;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK) {
        for (const char* sql : {"pragma integrity_check",
                                "select count(*) from sqlite_master where name = 'fki_vek_idx2authors'"}) {
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                state +=
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + u'|';
            else
                state += QString::fromUtf8(sqlite3_errmsg(db)) + u'|';
            sqlite3_finalize(stmt);
        }
    }
    sqlite3_close(db);
    state.chop(1);
    return state;
}

// Regression: a kill between dropping the trigger and creating it again left the index without its guard.
TEST(ImportKill, KilledAtRandomMomentsLosesNothing)
{
    TestDb db(sampleRows());
    writeBytes(db.dir() + QStringLiteral("/rows.csv"), tenThousandRows());
    std::mt19937 random(20261221);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VEK_KILL_DIR"), db.dir());
    for (int kill = 0; kill < 20; ++kill) {
        // A moment in the row loop or, as often, in the final stage (its statements report the steps from
        // 10000 on, by their shares of the work), reached by its progress report, and a little later.
        const qint64 step = kill % 2 ? std::uniform_int_distribution<qint64>(0, 9999)(random)
                                     : std::uniform_int_distribution<qint64>(10000, 50000)(random);
        const unsigned long delayUs = std::uniform_int_distribution<unsigned long>(0, 20000)(random);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ImportKill.Child")});
        ASSERT_TRUE(child.waitForStarted());
        bool reached = false;
        while (!reached && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                reached = reached || line == "done" || line.toLongLong() >= step;
            }
        }
        QThread::usleep(delayUs);
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(stateAfterKill(db.path()), QStringLiteral("ok|1")) << kill;
    }
    RecordSet csvIndex;
    csvIndex.setFileName(db.path());
    csvIndex.setTableName(QStringLiteral("csv_index"));
    csvIndex.open();
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
    sdf.setFileName(db.dir() + QStringLiteral("/rows.csv"));
    sdf.open();
    ImportSettings settings;
    settings.logPath = db.dir() + u'/' + kImportLogName;
    runImport(*sdf.rows(), csvIndex, QStringLiteral("2"), QStringLiteral("3"), settings);
    EXPECT_EQ(
        db.rows(QStringLiteral("select count(*), count(distinct line), min(line), max(line) from vek_idx "
                               "where volume = 3")),
        QStringList({"10000|10000|100|10099"}));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from authors")), QStringLiteral("502"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from subjects")), QStringLiteral("202"));
}

} // namespace

namespace {

TEST(CloseNames, CaseAccentsBlanksAndPunctuationAreSetAside)
{
    struct Case {
        const char *a, *b;
        bool close;
    } cases[] = {
        {"F.J.A. O'Connor", "F. J. A. O'Connor", true},
        {"\xc3\x89mile Zola", "emile zola", true},
        {"J.-P. Dupont", "J P Dupont", true},
        {"J. Smith", "J. Smyth", false},
        {"Clocks", "Clock", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(closeNameKey(QString::fromUtf8(c.a)) == closeNameKey(QString::fromUtf8(c.b)), c.close)
            << c.a;
    // A plain ASCII name takes a shorter way to its key: it must come to the key the full way gives, which
    // a name with one letter beyond ASCII takes.
    QString ascii;
    for (char16_t c = 1; c < 0x80; ++c)
        ascii += QChar(c);
    EXPECT_EQ(closeNameKey(ascii + QStringLiteral("\u00e9")), closeNameKey(ascii) + u'e');
}

// A row that would stop the import is marked bad, and the preview says so after its lines.
TEST_F(ImportRunTest, PreviewMarksTheRowsThatStopTheImport)
{
    load("21|2|4|5|1|\"Clocks\"|\"J. Smith\"|\"First\"|\"\"\r\n"
         "22||5|5|1|\"Clocks\"|\"J. Smith\"|\"Second\"|\"\"\r\n");
    SqliteDb connection;
    connection.open(db.path());
    const ImportPreview preview = previewImport(*sdf.rows(), readIndexNames(connection), "2", "3", false);
    EXPECT_EQ(preview.marks, (std::vector<RowMark>{RowMark::New, RowMark::Bad}));
    EXPECT_EQ(
        preview.lines(),
        QStringList(
            {"Articles to add: 1. Rows already in the index: 0. Rows that are no article: 0.",
             "New authors (0): none", "New subjects (0): none", "Close to a name already in the index: none",
             "Issues not in the calendar: 2/4",
             "Rows that stop the import: 1 (the first: Row 2 (Line 22): \"\" is an invalid integer)."}));
}

} // namespace

namespace {

} // namespace
