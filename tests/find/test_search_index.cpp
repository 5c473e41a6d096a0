#include "query/SearchIndex.h"

#include "FindFixture.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "import/ImportRun.h"
#include "import/SdfRecordSet.h"
#include "query/FindQuery.h"
#include "support/Files.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString keys(const std::vector<qint64>& v)
{
    QStringList s;
    for (const qint64 k : v)
        s << QString::number(k);
    return s.join(u',');
}

class SearchIndexTest : public ::testing::Test {
protected:
    SearchIndexTest() : db(findRows()) {}
    void SetUp() override
    {
        index.open(db.path());
        index.waitForBuild();
        ASSERT_TRUE(index.isReady()) << index.buildError().toStdString();
    }
    QString find(const QString& text) { return keys(index.search(text)); }

    TestDb db;
    SearchIndex index;
};

struct Case {
    const char* text;
    const char* found;
};

TEST_F(SearchIndexTest, WordPrefixPhraseNumberAndAccentRules)
{
    const Case cases[] = {
        {"walker crane", "1"},           // an author and a title word, any order
        {"CRANE", "1,3"},                // case folded
        {"emile", "2"},                  // accents removed from the author's name
        {"Émile dupre regulateur", "2"}, // from the name, the notes and the title
        {"dupré", "2"},
        {"stea", "1,4"},    // the last word is a prefix
        {"stea crane", ""}, // only the last word
        {"crane stea", "1"},
        {"\"steam crane\"", "1"}, // a phrase
        {"\"crane steam\"", ""},
        {"\"crane ho", "3"}, // an open phrase: its last word a prefix
        {"\"stea\"", ""},    // a closed phrase is no prefix
        {"12", "1,2"},       // volume 12 (the page of article 3 is not searched)
        {"1985", "1,2,4"},   // the year, or the line
        {"7", "3,4"},        // the issue
        {"102", "3"},        // the line
        {"0102", "3"},       // a number read as its value
        {"40 walker", "4"},
        {"copy", "3"},     // user notes
        {"clocks", "2,4"}, // subjects
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(QString::fromUtf8(c.text)), QLatin1String(c.found)) << c.text;
}

TEST_F(SearchIndexTest, HostileInputIsSearchedAsText)
{
    const Case cases[] = {
        {"\"", ""},
        {"\"\"\"", ""},
        {"crane\"", "1,3"},
        {"AND", "3"},
        {"OR", "3"},
        {"not", "3,4"},
        {"NEAR(crane hooks)", ""},
        {"crane*", "1,3"},
        {"^crane", "1,3"},
        {"article_title:crane", ""},
        {"(crane", "1,3"},
        {"crane)", "1,3"},
        {"-", ""},
        {"- crane", "1,3"},
        {"\xf0\x9f\x9a\x82", ""},
        {"crane \xf0\x9f\x9a\x82", "1,3"},
        {"safe", "3"},
        {"'", ""},
        {"o'brien", "3"},
        {"{notes}", "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find(QString::fromUtf8(c.text)), QLatin1String(c.found)) << c.text;
    EXPECT_EQ(find(QString(10000, u'x')), QString());
    QString words;
    for (int i = 0; i < 5000; ++i)
        words += QStringLiteral("c ");
    EXPECT_EQ(find(words + QStringLiteral("crane")), QString());
    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("w%1 ").arg(i);
    EXPECT_EQ(find(many), QString());
}

TEST(SearchIndexLike, UntilTheIndexIsBuiltSearchesAnswerFromLike)
{
    TestDb db(findRows());
    SearchIndex index;
    index.open(db.path(), SearchIndex::Build::None);
    EXPECT_FALSE(index.isReady());
    const Case cases[] = {
        {"walker crane", "1"}, {"12", "1,2"},   {"1985", "1,2,4"},        {"emile", ""}, {"dupré", "2"},
        {"50%", ""},           {"a_steam", ""}, {"\"steam crane\"", "1"}, {"-", ""},     {"AND", "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(index.search(QString::fromUtf8(c.text))), QLatin1String(c.found)) << c.text;
    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("w%1 ").arg(i);
    EXPECT_EQ(keys(index.search(many)), QString());
    EXPECT_EQ(keys(index.search(QString(10000, u'\u00e9'))), QString()) << "the longest text the box takes";
}

// Writes through the program's own database layer, as the maintenance windows and the import do.
void writeOwn(const TestDb& db, const QString& table, const QString& key,
              const std::function<void(RecordSet&)>& change)
{
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setTableName(table);
    rs.setPrimaryKey(key);
    rs.open();
    change(rs);
    ASSERT_TRUE(rs.applyUpdates()) << rs.lastError().toStdString();
}

TEST_F(SearchIndexTest, FollowsAnInsertAnEditAndADeleteOfTheProgramAtOnce)
{
    writeOwn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), [](RecordSet& rs) {
        rs.insert();
        rs.setValue(QStringLiteral("pk_vek_idx"), QStringLiteral("5"));
        rs.setValue(QStringLiteral("line"), QStringLiteral("103"));
        rs.setValue(QStringLiteral("volume"), QStringLiteral("12"));
        rs.setValue(QStringLiteral("issue"), QStringLiteral("3"));
        rs.setValue(QStringLiteral("cod_author"), QStringLiteral("1"));
        rs.setValue(QStringLiteral("cod_subject"), QStringLiteral("1"));
        rs.setValue(QStringLiteral("article_title"), QStringLiteral("Traction engine wheels"));
        rs.post();
    });
    EXPECT_EQ(find(QStringLiteral("traction dupre")), QStringLiteral("5"));
    writeOwn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), [](RecordSet& rs) {
        rs.moveTo(rs.locate(rs.fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("1")));
        rs.edit();
        rs.setValue(QStringLiteral("article_title"), QStringLiteral("A derrick for the garden line"));
        rs.post();
    });
    EXPECT_EQ(find(QStringLiteral("derrick")), QStringLiteral("1"));
    EXPECT_EQ(find(QStringLiteral("steam")), QStringLiteral("4"));
    writeOwn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), [](RecordSet& rs) {
        rs.moveTo(rs.locate(rs.fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("3")));
        rs.deleteRecord();
    });
    EXPECT_EQ(find(QStringLiteral("hooks")), QStringLiteral(""));
    EXPECT_EQ(find(QStringLiteral("crane")), QStringLiteral("1,5")); // their subject
    writeOwn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), [](RecordSet& rs) {
        rs.moveTo(rs.locate(rs.fieldIndex(QStringLiteral("pk_authors")), QStringLiteral("2")));
        rs.edit();
        rs.setValue(QStringLiteral("author_name"), QStringLiteral("J. Wälder"));
        rs.post();
    });
    EXPECT_EQ(find(QStringLiteral("walder")), QStringLiteral("1,4"));
    EXPECT_EQ(find(QStringLiteral("walker")), QStringLiteral("4")); // still in its user notes
}

TEST_F(SearchIndexTest, FollowsAChangeMadeByAnotherConnectionAtTheNextSearch)
{
    EXPECT_EQ(find(QStringLiteral("crane")), QStringLiteral("1,3"));
    // TestDb writes through a bare connection of its own, which the program's layer does not see.
    QSignalSpy told(&index, &SearchIndex::articlesChanged);
    db.exec(QStringLiteral("update vek_idx set article_title = 'A derrick' where pk_vek_idx = 1"));
    db.exec(QStringLiteral("delete from vek_idx where pk_vek_idx = 3"));
    db.exec(
        QStringLiteral("insert into vek_idx values (7, 200, 40, 7, 1, 1, 2, 1, 'Crane rails', NULL, NULL)"));
    db.exec(QStringLiteral("update subjects set subject = 'Grues' where pk_subjects = 1"));
    db.exec(QStringLiteral("update cross_issue_date set year = 1986 where volume = 12 and issue = 4"));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 0) << "nothing told: the data version shows the change";
    EXPECT_EQ(find(QStringLiteral("crane")), QStringLiteral("7"));
    EXPECT_EQ(find(QStringLiteral("derrick grues")), QStringLiteral("1"));
    EXPECT_EQ(find(QStringLiteral("1986")), QStringLiteral("2"));
    EXPECT_EQ(find(QStringLiteral("1985")), QStringLiteral("1,4"));
}

// The import writes through the program's database layer too: its articles are searched at once, and the
// index says so through the event loop, before any look at the data version.
TEST(SearchIndexImport, FollowsTheArticlesOfAnImportAtOnce)
{
    TestDb db(sampleRows());
    SearchIndex index;
    index.open(db.path());
    index.waitForBuild();
    QSignalSpy told(&index, &SearchIndex::articlesChanged);

    RecordSet csvIndex;
    csvIndex.setFileName(db.path());
    csvIndex.setTableName(QStringLiteral("csv_index"));
    csvIndex.open();
    SdfRecordSet rows(QStringLiteral("SdfDS_import"), kImportFields);
    rows.setFileName(db.dir() + QStringLiteral("/rows.csv"));
    writeBytes(rows.fileName(),
               "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"
               "21|2|4|5|1|\"Clocks\"|\"Zoë Newman\"|\"A skeleton clock\"|\"\"\r\n");
    rows.open();
    ImportSettings settings;
    settings.logPath = db.dir() + u'/' + kImportLogName;
    const ImportSummary done =
        runImport(*rows.rows(), csvIndex, QStringLiteral("2"), QStringLiteral("3"), settings);
    ASSERT_EQ(done.articles, 1);

    QCoreApplication::processEvents();
    EXPECT_GE(told.count(), 1);
    EXPECT_EQ(keys(index.search(QStringLiteral("zoe skeleton"))), QStringLiteral("5"));
}

TEST(SearchIndexBuild, ClosingStopsABuildStillRunning)
{
    TestDb db(findRows() << QStringLiteral(
                  "with recursive n(i) as (select 10 union all select i + 1 from n where i < 60000) "
                  "insert into vek_idx select i, i, 12, 3, 1, 1, 1, 2, 'Boiler fittings ' || i, NULL, NULL "
                  "from n"));
    SearchIndex index;
    index.open(db.path());
    index.close();
    EXPECT_FALSE(index.isReady());
    EXPECT_TRUE(index.buildError().isEmpty()) << "a stop is no error";
    index.open(db.path());
    index.waitForBuild();
    ASSERT_TRUE(index.isReady());
    EXPECT_EQ(index.search(QStringLiteral("fittings 50000")).size(), 1u);
}

TEST(SearchIndexBuild, AFileThatCannotBeReadIsReportedWhenOpened)
{
    SearchIndex index;
    EXPECT_THROW(index.open(QStringLiteral("no such folder/VeK_idx.db")), AppError);
    EXPECT_FALSE(index.isOpen());
}

} // namespace
