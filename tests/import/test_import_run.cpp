#include "import/ImportRun.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "import/SdfRecordSet.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QByteArray header =
    "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n";

TEST(SelectionTest, NewerIssueOfTheLastVolumeOrAnyNewerVolume)
{
    struct Case {
        const char* volume;
        const char* issue;
        bool selected;
    } cases[] = {
        {"33", "5", false}, {"33", "6", true}, {"34", "1", true},
        {"32", "9", false}, {"34", "", true}, // the issue of a newer volume is not read
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewRow(QString::fromLatin1(c.volume), QString::fromLatin1(c.issue), QStringLiteral("33"),
                           QStringLiteral("5")),
                  c.selected)
            << c.volume << "/" << c.issue;
}

TEST(SelectionTest, TextsThatAreNoWholeNumbers)
{
    // The first invalid text in reading order is named: Volume, last volume, Issue, last issue.
    struct Case {
        const char *volume, *issue, *lastVolume, *lastIssue, *message;
    } cases[] = {
        {"", "5", "33", "5", "\"\" is an invalid integer"},
        {"33", "x", "33", "5", "\"x\" is an invalid integer"},
        {"33", "6", "3a", "5", "\"3a\" is an invalid integer"},
        {"v", "6", "3a", "5", "\"v\" is an invalid integer"},
        {"33", "i", "33", "5b", "\"i\" is an invalid integer"},
        {"33", "6", "33", "", "\"\" is an invalid integer"},
    };
    for (const Case& c : cases) {
        try {
            isNewRow(QString::fromLatin1(c.volume), QString::fromLatin1(c.issue),
                     QString::fromLatin1(c.lastVolume), QString::fromLatin1(c.lastIssue));
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.text(), QString::fromLatin1(c.message));
        }
    }
}

TEST(WorkRowInsert, ApostrophesBecomeTwoAsterisksAndValuesAreBound)
{
    const WorkRowInsert ins =
        workRowInsert({"7", "3", "1", "", "", "Clocks", "O'Brien", "It's a 'test'", "a ** b"});
    EXPECT_EQ(ins.sql, QStringLiteral("insert into csv_index values (?, ?, ?, '', '', ?, ?, ?, ?, ?, ?);"));
    EXPECT_EQ(ins.params,
              QVariantList({"7", "3", "1", "Clocks", "0", "O**Brien", "0", "It**s a **test**", "a ** b"}));
    EXPECT_EQ(ins.logText,
              QStringLiteral("insert into csv_index values ('7', '3', '1', '', '', 'Clocks', '0', "
                             "'O**Brien', '0', 'It**s a **test**', 'a ** b');"));
}

// A run over a small index (volumes 1 and 2, the last issue 3 of volume 2) through the record sets the
// import window uses.
class ImportRunTest : public ::testing::Test {
protected:
    ImportRunTest() : db(sampleRows()), sdf(QStringLiteral("SdfDS_import"), kImportFields)
    {
        csvIndex.setObjectName(QStringLiteral("Sqlite3DS_csv_index"));
        csvIndex.setFileName(db.path());
        csvIndex.setTableName(QStringLiteral("csv_index"));
        csvIndex.open();
        sdf.setFileName(db.dir() + QStringLiteral("/rows.csv"));
    }

    void load(const QByteArray& rows)
    {
        writeBytes(sdf.fileName(), header + rows);
        sdf.close();
        sdf.open();
    }
    void run(const QString& lastVolume = QStringLiteral("2"), const QString& lastIssue = QStringLiteral("3"))
    {
        runImport(
            *sdf.rows(), csvIndex, [=] { return lastVolume; }, [=] { return lastIssue; }, logPath());
    }
    QString logPath() const { return db.dir() + u'/' + kImportLogName; }
    QString count(const char* table) const
    {
        return db.scalar(QStringLiteral("select count(*) from ") + QLatin1String(table));
    }
    bool triggerExists() const
    {
        return count("sqlite_master where name = 'fki_vek_idx2authors'") == QStringLiteral("1");
    }

    TestDb db;
    RecordSet csvIndex;
    SdfRecordSet sdf;
};

const QByteArray scenario = "20|2|3|4||\"Copyright \xc2\xa9 first\"|\"J. Smith\"|\"Old\"|\"\"\r\n"
                            "21|2|4|5|1|\"Clocks\"|\"New Author\"|\"Smith's lathe\"|\"a ** note\"\r\n"
                            "22|3|7|6||\"Gears\"|\"B. Jones\"|\"Gear cutting\"|\"\"\r\n"
                            "19|1|9|2||\"Copyright \xc2\xa9 last\"|\"J. Smith\"|\"Older\"|\"\"\r\n";

TEST_F(ImportRunTest, LoadsTheNewRowsWithTheirCodes)
{
    load(scenario);
    run();
    EXPECT_EQ(db.rows("select line, volume, issue, subject, author, article_title, notes from csv_index"),
              QStringList({"21|2|4|Clocks|New Author|Smith's lathe|a ' note",
                           "22|3|7|Gears|B. Jones|Gear cutting|"}));
    // A new author of a volume already held is not collected and gets the code 0.
    EXPECT_EQ(db.rows("select pk_authors, author_name from authors where pk_authors > 2"),
              QStringList({"3|B. Jones"}));
    EXPECT_EQ(db.rows("select pk_subjects, subject from subjects where pk_subjects > 2"),
              QStringList({"3|Gears"}));
    EXPECT_EQ(
        db.rows("select line, volume, issue, page, part, cod_subject, cod_author, article_title, notes,"
                " ifnull(user_notes, 'NULL') from vek_idx where pk_vek_idx > 4 order by line"),
        QStringList({"21|2|4|5|1|2|0|Smith's lathe|a ' note|NULL", "22|3|7|6||3|3|Gear cutting||NULL"}));
    EXPECT_TRUE(triggerExists());
    EXPECT_EQ(sdf.rows()->recNo(), 3);
}

TEST_F(ImportRunTest, LogHoldsTheStatementsAndEndsWithTheTime)
{
    load(scenario);
    run();
    const QByteArray log = readBytes(logPath());
    const QByteArray expected = readBytes(QStringLiteral(VEK_FIXTURES "/import/import_run.log"));
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(log.startsWith(expected));
    const QString closing = QString::fromUtf8(log.mid(expected.size()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S[^\r\n]* [^\r\n]*\\S  End of file\r\n$"))
                    .match(closing)
                    .hasMatch())
        << closing.toStdString();
}

TEST_F(ImportRunTest, SecondRunAddsNothing)
{
    load(scenario);
    run();
    const QStringList before = {count("authors"), count("subjects"), count("vek_idx")};
    run();
    EXPECT_EQ(QStringList({count("authors"), count("subjects"), count("vek_idx")}), before);
    EXPECT_EQ(count("csv_index"), QStringLiteral("2"));
}

TEST_F(ImportRunTest, NoRowsStillRunsTheWholeFinalStage)
{
    load({});
    run();
    const QByteArray log = readBytes(logPath());
    const QByteArray expected = readBytes(QStringLiteral(VEK_FIXTURES "/import/import_run_no_rows.log"));
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(log.startsWith(expected));
    EXPECT_TRUE(log.endsWith("  End of file\r\n"));
    EXPECT_EQ(QStringList({count("authors"), count("subjects"), count("vek_idx"), count("csv_index")}),
              QStringList({"2", "2", "4", "0"}));
    EXPECT_TRUE(triggerExists());
}

TEST_F(ImportRunTest, EmptyVolumeStopsTheRunAtThatRow)
{
    load("21|2|4|5|1|\"Clocks\"|\"J. Smith\"|\"First\"|\"\"\r\n"
         "22||5|5|1|\"Clocks\"|\"J. Smith\"|\"Second\"|\"\"\r\n"
         "23|2|6|5|1|\"Clocks\"|\"J. Smith\"|\"Third\"|\"\"\r\n");
    try {
        run();
        ADD_FAILURE() << "the run went through";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("\"\" is an invalid integer"));
    }
    EXPECT_EQ(readBytes(logPath()),
              QByteArray("insert into csv_index values ('21', '2', '4', '5', '1', 'Clocks', "
                         "'0', 'J. Smith', '0', 'First', '');\r\n"));
    EXPECT_EQ(count("csv_index"), QStringLiteral("1"));
    EXPECT_EQ(count("vek_idx"), QStringLiteral("4"));
}

TEST_F(ImportRunTest, NewerVolumeWithEmptyIssueReachesTheIndex)
{
    load("30|5||1||\"Clocks\"|\"J. Smith\"|\"No issue\"|\"\"\r\n");
    run();
    EXPECT_EQ(db.rows("select volume, quote(issue) from vek_idx where line = 30"), QStringList({"5|''"}));
}

TEST_F(ImportRunTest, MissingTriggerStopsAfterTheSubjects)
{
    db.exec(QStringLiteral("drop trigger fki_vek_idx2authors"));
    load(scenario);
    EXPECT_THROW(run(), DbError);
    EXPECT_EQ(count("subjects"), QStringLiteral("3"));
    EXPECT_EQ(count("vek_idx"), QStringLiteral("4"));
    EXPECT_FALSE(readBytes(logPath()).contains("End of file"));
}

TEST_F(ImportRunTest, AWriteTheDatabaseRefusesStopsTheRunBeforeTheLogEnds)
{
    load(scenario);
    csvIndex.execSql(QStringLiteral("pragma query_only = 1"));
    try {
        run();
        ADD_FAILURE() << "the refused writes went unnoticed";
    } catch (const DbError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("SQLITE_READONLY - attempt to write a readonly database"));
    }
    EXPECT_FALSE(readBytes(logPath()).contains("End of file"));
}

TEST_F(ImportRunTest, LogThatCannotBeCreatedStopsBeforeTheWorkTable)
{
    db.exec(QStringLiteral("insert into csv_index (line) values (1)"));
    load(scenario);
    const QString blocker = db.dir() + QStringLiteral("/plain_file");
    writeBytes(blocker, "x");
    const QString below = blocker + u'/' + kImportLogName;
    try {
        runImport(
            *sdf.rows(), csvIndex, [] { return QStringLiteral("2"); }, [] { return QStringLiteral("3"); },
            below);
        ADD_FAILURE() << "the run went through";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("The file \"") + below +
                                        QStringLiteral("\" cannot be created")))
            << e.text().toStdString();
    }
    EXPECT_EQ(count("csv_index"), QStringLiteral("1"));
}

TEST_F(ImportRunTest, ClosedRowsStopTheRunAfterTheWorkTableIsRenewed)
{
    db.exec(QStringLiteral("insert into csv_index (line) values (1)"));
    EXPECT_THROW(run(), DbError);
    EXPECT_EQ(count("csv_index"), QStringLiteral("0"));
}

} // namespace
