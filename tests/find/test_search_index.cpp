/*
 * Checks the search index without any window: which article keys a text finds, how the index keeps
 * up with writes, and how a build starts, stops and fails. open() starts the build or leaves it to
 * the first search, waitForBuild() blocks until it has ended, and search() returns keys, which the
 * tests compare as joined text. Writes take two routes: writeOwn() goes through RecordSet, the
 * program's layer, while TestDb::exec() uses a separate connection whose changes the index has to
 * discover at the next search. The query rules are held in tables of Case over two small sets of
 * articles.
 */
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
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <sqlite3.h>

namespace {

QString keys(const std::vector<qint64>& v)
{
    // The keys are joined in the order given and not sorted here, so an expected "1,3" checks the
    // order of the answer as well as its content.
    QStringList s;
    for (const qint64 k : v)
        s << QString::number(k);
    return s.join(u',');
}

class SearchIndexTest : public ::testing::Test {
protected:
    // The database is filled before SetUp opens the index on it. As the index is declared after
    // db, it is destroyed first, while the database object still exists.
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

// A typed text, in UTF-8, and the keys it must find, joined as keys() joins them; an empty string
// expects no article.
struct Case {
    const char* text;
    const char* found;
};

TEST_F(SearchIndexTest, WordPrefixPhraseNumberAndAccentRules)
{
    // Every word must match, but each may do so in a field of its own. "40 walker" gives only
    // article 4, with volume 40 and walker in its user notes: article 1 has the name but volume
    // 12, and article 3 has the volume but not the name.
    const Case cases[] = {
        {"walker crane", "1"},           // an author and a title word, any order
        {"CRANE", "1,3"},                // case folded
        {"emile", "2"},                  // accents removed from the author's name
        {"Émile dupre regulateur", "2"}, // from the name, the notes and the title
        {"dupré", "2"},
        {"stea", "1,4"},     // the last word is a prefix
        {"stea crane", "1"}, // every word a prefix: the order never matters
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

// Articles whose texts hold the letters that compatibility forms, case and accents hide, and fractions.
QStringList foldingRows()
{
    // In each article row the first five values are key, line, volume, issue and page; the seventh
    // is the subject and the eighth the author. The year comes from the issue table: article 4,
    // with volume 3 and issue 1, belongs to 1955.
    return {
        QStringLiteral("insert into authors values (1, 'Bjørn Åsmund', NULL), (2, 'K. Walker', NULL),"
                       " (3, 'Þór Łukasz Đorđević', NULL)"),
        QStringLiteral("insert into subjects values (1, 'Locomotives', NULL), (2, 'Workshop', NULL)"),
        QStringLiteral("insert into cross_issue_date values (1, 1910, 1, '1910-01-07', NULL),"
                       " (1, 1915, 2, '1915-06-04', NULL), (2, 1923, 1, '1923-03-01', NULL),"
                       " (3, 1955, 1, '1955-09-09', NULL)"),
        QStringLiteral(
            "insert into vek_idx values"
            " (1, 1, 1, 1, 10, 1, 1, 1, 'Straße locomotive in ＬＮＥＲ livery', 'Œuvres complètes', NULL),"
            " (2, 2, 1, 2, 20, 1, 2, 2, 'The ﬁrst ﬂywheel for a 3½ gauge engine', NULL, 'see Æro'),"
            " (3, 3, 2, 1, 30, 1, 1, 3, 'A 3 1/2 inch gauge tank engine', NULL, NULL),"
            " (4, 4, 3, 1, 40, 1, 2, 2, 'Steam engines of the works', 'crane notes', NULL),"
            " (5, 5, 3, 1, 50, 1, 1, 1, 'Crane and steam winch', NULL, 'walker copy')"),
    };
}

// Range searches follow the issue years: articles 1 and 2 are of 1910 and 1915, article 3 of 1923,
// and articles 4 and 5 of 1955. So "year:1910s" gives 1 and 2, a range typed backwards gives the
// same, and "year:>=1923" gives 3, 4 and 5.
TEST(SearchIndexRules, FoldingAndOperators)
{
    TestDb db(foldingRows());
    SearchIndex index;
    // There is no wait for the build here, since the first search waits for it.
    index.open(db.path());
    // A bare number is looked for in several places: "3" finds articles 4 and 5 by volume, article
    // 3 by its line, and article 2 by the "3½" in its title. "20" finds nothing, because it is
    // only a page. "-engine" alone starts from all articles and drops 2, 3 and 4, since the prefix
    // also covers "engines".
    const Case cases[] = {
        // letters folded
        {"strasse", "1"},
        {"STRASSE", "1"},
        {"straße", "1"},
        {"first flywheel", "2"},
        {"ﬁrst", "2"},
        {"lner", "1"},
        {"ＬＮＥＲ", "1"},
        {"bjorn", "1,5"},
        {"asmund", "1,5"},
        {"aero", "2"},
        {"oeuvres complete", "1"},
        {"thor lukasz dordevic", "3"},
        {"ÞÓR", "3"},
        // fractions are words equal to their typed form
        {"3½ gauge", "2,3"},
        {"3 ½ gauge", "2,3"},
        {"3 1/2 gauge", "2,3"},
        {"½", "2,3"},
        {"1/2", "2,3"},
        // every word a prefix; quotes whole words and phrases
        {"steam engine", "4"},
        {"engine steam", "4"},
        {"engine", "2,3,4"},
        {"\"engine\"", "2,3"},
        {"\"steam engines\"", "4"},
        {"\"engines steam\"", ""},
        {"\"steam eng", "4"},
        // leaving out, OR
        {"steam -engine", "5"},
        {"-engine", "1,5"},
        {"-\"steam engines\"", "1,2,3,5"},
        {"steam OR crane", "4,5"},
        {"locomotive OR winch", "1,3,5"},
        {"first OR tank OR works", "2,3,4"},
        {"gauge first OR tank", "2,3"},
        {"steam or", ""},
        {"steam OR", ""},
        {"OR", ""},
        // fields
        {"author:walker", "2,4"},
        {"walker", "2,4,5"},
        {"AUTHOR:walk", "2,4"},
        {"subject:workshop", "2,4"},
        {"title:crane", "5"},
        {"notes:crane", "4"},
        {"notes:walker", "5"},
        {"notes:aero", "2"},
        {"author:\"k walker\"", "2,4"},
        {"-author:walker steam", "5"},
        {"author: walker", "2,4,5"},
        // years, volumes, issues, bare numbers
        {"year:1910-1919", "1,2"},
        {"year:1919-1910", "1,2"},
        {"year:1910s", "1,2"},
        {"year:>1950", "4,5"},
        {"year:>=1923", "3,4,5"},
        {"year:<1911", "1"},
        {"year:<=1915", "1,2"},
        {"year:1923", "3"},
        {"year:1800s", ""},
        {"-year:1955", "1,2,3"},
        {"vol:3", "4,5"},
        {"issue:2", "2"},
        {"vol:1 issue:1", "1"},
        {"steam -vol:3", ""},
        {"year:1923 OR vol:1", "1,2,3"},
        {"1923", "3"},
        {"3", "2,3,4,5"},
        {"20", ""},
        // anything else is text
        {"vol:x", ""},
        {"year:abc", ""},
        {"year:19x0s", ""},
        {"title:", ""},
        {"works:steam", ""},
    };
    // A text that fits no rule is searched as words: "works:steam" names no known field and finds
    // nothing, although article 4 holds both words. Lower-case "or" and an OR with nothing after
    // it are words too.
    for (const Case& c : cases)
        EXPECT_EQ(keys(index.search(QString::fromUtf8(c.text))), QLatin1String(c.found)) << c.text;
}

TEST_F(SearchIndexTest, HostileInputIsSearchedAsText)
{
    // Signs that an SQLite full-text query would read as syntax must have no such effect. AND and
    // OR find article 3 because its notes contain those words, and "not" reaches article 4 as a
    // prefix of "notes". A hyphen standing apart leaves nothing out, so "- crane" finds the same
    // as "crane".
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
    // Five thousand copies of "c" and one "crane" ask for only two different words, and "c" is a
    // prefix of "crane", so the answer is that of "crane" alone.
    for (int i = 0; i < 5000; ++i)
        words += QStringLiteral("c ");
    EXPECT_EQ(find(words + QStringLiteral("crane")), QStringLiteral("1,3"))
        << "a word typed twice counts once";
    QString many;
    // These 2000 words all differ, so repeats cannot shorten the query; it must come back empty
    // without failing.
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("w%1 ").arg(i);
    EXPECT_EQ(find(many), QString());
}

// Writes through the program's own database layer, as the maintenance windows and the import do.
void writeOwn(const TestDb& db, const QString& table, const QString& key,
              const std::function<void(RecordSet&)>& change)
{
    // The change is made inside the callback, and applyUpdates() then writes it to the file. A
    // failed ASSERT leaves only this helper: the calling test records the failure and carries on.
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
    // No events are processed between the write and the search, so the new article must be found
    // without any notice having been delivered.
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
    // The edited title must also lose its old words: article 1 no longer answers to "steam", which
    // leaves article 4 with "Steamers".
    EXPECT_EQ(find(QStringLiteral("steam")), QStringLiteral("4"));
    writeOwn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), [](RecordSet& rs) {
        rs.moveTo(rs.locate(rs.fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("3")));
        rs.deleteRecord();
    });
    EXPECT_EQ(find(QStringLiteral("hooks")), QStringLiteral(""));
    EXPECT_EQ(find(QStringLiteral("crane")), QStringLiteral("1,5")); // their subject
    // Renaming an author writes no article row, yet articles 1 and 4, which refer to author 2,
    // must be found under the new name.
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
    // The writes below touch all the tables behind the search: articles by update, delete and
    // insert, then a subject's name and an issue's year.
    db.exec(QStringLiteral("update vek_idx set article_title = 'A derrick' where pk_vek_idx = 1"));
    db.exec(QStringLiteral("delete from vek_idx where pk_vek_idx = 3"));
    db.exec(
        QStringLiteral("insert into vek_idx values (7, 200, 40, 7, 1, 1, 2, 1, 'Crane rails', NULL, NULL)"));
    // Article 1 has lost "crane" from its title and now from its subject as well, and article 3 is
    // deleted, so only the new article 7 still answers to it.
    db.exec(QStringLiteral("update subjects set subject = 'Grues' where pk_subjects = 1"));
    // Only article 2 is in volume 12, issue 4, so it alone moves to 1986. For "1985" there remain
    // article 1 by its year and article 4 by its line.
    db.exec(QStringLiteral("update cross_issue_date set year = 1986 where volume = 12 and issue = 4"));
    // Pending events are delivered first, so that the count of zero means no notice was sent and
    // not that one is still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 0) << "nothing told: the data version shows the change";
    EXPECT_EQ(find(QStringLiteral("crane")), QStringLiteral("7"));
    EXPECT_EQ(find(QStringLiteral("derrick grues")), QStringLiteral("1"));
    EXPECT_EQ(find(QStringLiteral("1986")), QStringLiteral("2"));
    EXPECT_EQ(find(QStringLiteral("1985")), QStringLiteral("1,4"));
}

// Another program's rename stays seen when the program itself writes before the next search.
TEST_F(SearchIndexTest, AnotherProgramsChangeIsSeenAfterAnOwnWrite)
{
    EXPECT_EQ(find(QStringLiteral("walker")), QStringLiteral("1,4"));
    // The rename concerns articles 1 and 4, while the program's own write below changes article 3.
    // An index that followed only its own write, and took itself to be up to date after it, would
    // still find "walker" in both.
    db.exec(QStringLiteral("update authors set author_name = 'K. Zimmer' where pk_authors = 2"));
    writeOwn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), [](RecordSet& rs) {
        rs.moveTo(rs.locate(rs.fieldIndex(QStringLiteral("pk_vek_idx")), QStringLiteral("3")));
        rs.edit();
        rs.setValue(QStringLiteral("page"), QStringLiteral("13"));
        rs.post();
    });
    EXPECT_EQ(find(QStringLiteral("zimmer")), QStringLiteral("1,4"));
    EXPECT_EQ(find(QStringLiteral("walker")), QStringLiteral("4")) << "only its user notes";
}

// The import writes through the program's database layer too: its articles are searched at once, and the
// index says so through the event loop, before any look at the data version.
TEST(SearchIndexImport, FollowsTheArticlesOfAnImportAtOnce)
{
    TestDb db(sampleRows());
    SearchIndex index;
    index.open(db.path());
    index.waitForBuild();
    // The spy is attached after the build has ended, so what it counts comes from the import.
    QSignalSpy told(&index, &SearchIndex::articlesChanged);

    RecordSet csvIndex;
    csvIndex.setFileName(db.path());
    csvIndex.setTableName(QStringLiteral("csv_index"));
    csvIndex.open();
    SdfRecordSet rows(QStringLiteral("SdfDS_import"), kImportFields);
    rows.setFileName(db.dir() + QStringLiteral("/rows.csv"));
    // The fields are separated by bars and the texts quoted. The author "Zoë Newman" is later
    // found as "zoe", so an imported name is folded like any other.
    writeBytes(rows.fileName(),
               "Line|Volume|Issue|Page|Part|\"Subject\"|\"Author\"|\"Article_Title\"|\"Notes\"\r\n"
               "21|2|4|5|1|\"Clocks\"|\"Zoë Newman\"|\"A skeleton clock\"|\"\"\r\n");
    rows.open();
    ImportSettings settings;
    settings.logPath = db.dir() + u'/' + kImportLogName;
    const ImportSummary done =
        runImport(*rows.rows(), csvIndex, QStringLiteral("2"), QStringLiteral("3"), settings);
    ASSERT_EQ(done.articles, 1);

    // The search comes before the events are processed, so its answer cannot depend on the notice;
    // that notice is delivered and counted afterwards.
    EXPECT_EQ(keys(index.search(QStringLiteral("zoe skeleton"))), QStringLiteral("5"));
    QCoreApplication::processEvents();
    EXPECT_GE(told.count(), 1) << "told before the answer";
}

QStringList manyRows()
{
    // The recursion numbers the added articles from 10 to 60000, which are 59991 rows beside those
    // of findRows(). Each has its number as key, as line and at the end of its title, so one
    // number can single out one article.
    return findRows() << QStringLiteral(
               "with recursive n(i) as (select 10 union all select i + 1 from n where i < 60000) "
               "insert into vek_idx select i, i, 12, 3, 1, 1, 1, 2, 'Boiler fittings ' || i, NULL, NULL from "
               "n");
}

// The build is stopped where it stands: the rows it read when close() returned are far fewer than all.
TEST(SearchIndexBuild, ClosingStopsABuildStillRunning)
{
    TestDb db(manyRows());
    SearchIndex index;
    // The counters are atomic because the progress slot writes them during the build while the
    // test's own thread reads them.
    std::atomic<qint64> done{0}, total{0};
    std::promise<void> started;
    bool told = false;
    // A direct connection runs the slot in the thread that emits the signal. A queued one would
    // need this thread's event loop, but this thread is blocked on the future below, and the wait
    // would never end.
    QObject::connect(
        &index, &SearchIndex::buildProgress, &index,
        [&](qint64 d, qint64 t) {
            done = d;
            total = t;
            // A promise may be fulfilled only once, and a second set_value() would throw, so the
            // flag lets just the first real progress through. It stays set, which also covers the
            // second build of this test.
            if (d > 0 && !std::exchange(told, true))
                started.set_value();
        },
        Qt::DirectConnection);
    index.open(db.path());
    // Waiting for the first progress makes sure that close() meets a build already reading rows,
    // not one that has yet to begin.
    started.get_future().wait();
    index.close();
    EXPECT_LT(done.load(), total.load() / 2) << "the build went on after close()";
    EXPECT_FALSE(index.isReady());
    EXPECT_TRUE(index.buildError().isEmpty()) << "a stop is no error";
    // An index closed in the middle of a build must be able to start again from nothing. "fittings
    // 50000" then has one match, as no longer number up to 60000 begins with 50000.
    index.open(db.path());
    index.waitForBuild();
    ASSERT_TRUE(index.isReady());
    EXPECT_EQ(index.search(QStringLiteral("fittings 50000")).size(), 1u);
}

// Another program holding the file while the index is built makes the build fail; the next search tries
// it again, and once the file can be read, answers.
TEST(SearchIndexBuild, ABuildThatALockStoppedIsTriedAgainAtTheNextSearch)
{
    TestDb db(findRows());
    SearchIndex index;
    // A short wait makes each attempt give up on the lock soon, so the two failing ones do not
    // hold up the test.
    index.setLockWait(20);
    // The build is put off so that the lock below is in place before the first read; a build begun
    // by open() could finish ahead of it.
    index.open(db.path(), SearchIndex::Build::OnFirstSearch);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
    // The exclusive transaction changes nothing. It only keeps other connections from reading the
    // file until the rollback.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    // With the build put off, this call makes it run and returns once it has failed; the error is
    // kept in the index instead of being thrown.
    index.waitForBuild();
    EXPECT_FALSE(index.isReady());
    EXPECT_TRUE(index.buildError().contains(QStringLiteral("locked"))) << index.buildError().toStdString();
    // search() has to give an answer, so here the failed second attempt comes out as an exception.
    EXPECT_THROW(index.search(QStringLiteral("crane")), AppError) << "still locked: tried and failed again";
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // After the lock is gone the same index object recovers without being opened again, and its
    // old error is cleared.
    EXPECT_EQ(keys(index.search(QStringLiteral("crane"))), QStringLiteral("1,3"));
    EXPECT_TRUE(index.isReady());
    EXPECT_TRUE(index.buildError().isEmpty());
}

// A search asked for before the index is built waits for it and answers from it, never from another rule.
TEST(SearchIndexBuild, ASearchBeforeTheBuildIsAnsweredByTheIndex)
{
    TestDb db(findRows());
    SearchIndex index;
    index.open(db.path(), SearchIndex::Build::OnFirstSearch);
    EXPECT_FALSE(index.isReady());
    // The author is stored as "Émile", so a plain comparison of letters would miss him; finding
    // article 2 shows that the index gave the answer.
    EXPECT_EQ(keys(index.search(QStringLiteral("emile"))), QStringLiteral("2")) << "accents folded";
    EXPECT_TRUE(index.isReady());
}

// The catch-up re-reads only the rows concerned, by sets of keys; what it gives is what a build from the
// file gives, for every search of a table.
TEST(SearchIndexCatchUp, GivesTheSameAnswersAsAFullBuild)
{
    TestDb db(manyRows());
    // This index is complete before any of the changes, so its first search below must catch up
    // with all of them together. The second index is built from the changed file and serves as the
    // measure.
    SearchIndex followed;
    followed.open(db.path());
    followed.waitForBuild();
    ASSERT_TRUE(followed.isReady());
    // The changes overlap on purpose. Row 77 gets a new title here and is then deleted as a
    // multiple of 11, while row 91 is renamed and later serves as the source of an inserted
    // article.
    db.exec(QStringLiteral("update vek_idx set article_title = 'Copper boiler ' || pk_vek_idx where "
                           "pk_vek_idx % 7 = 0"));
    db.exec(QStringLiteral("delete from vek_idx where pk_vek_idx % 11 = 0"));
    db.exec(QStringLiteral("insert into vek_idx select i + 100000, i, 40, 7, 2, 1, 2, 1, 'Steam dome ' || i, "
                           "'fitted', NULL from (select pk_vek_idx as i from vek_idx where i % 13 = 0)"));
    // These two updates change no article row, only what the articles refer to: author 1 belongs
    // to the articles just inserted, and volume 12, issue 3 to the thousands of numbered ones.
    db.exec(QStringLiteral("update authors set author_name = 'Karl Zimmer' where pk_authors = 1"));
    db.exec(QStringLiteral("update cross_issue_date set year = 1990 where volume = 12 and issue = 3"));
    SearchIndex fresh;
    fresh.open(db.path());
    fresh.waitForBuild();
    // The texts cover the old and the new words, and single letters whose prefixes match very many
    // articles, so a row missed or left stale would show up as a difference.
    for (const char* text : {"boiler", "copper", "fittings", "steam", "dome fitted", "zimmer", "emile",
                             "1990", "1985", "crane", "year:1990", "vol:40 -steam", "b", "c d", "k z", "s"})
        EXPECT_EQ(keys(followed.search(QString::fromUtf8(text))), keys(fresh.search(QString::fromUtf8(text))))
            << text;
}

TEST(SearchIndexBuild, AFileThatCannotBeReadIsReportedWhenOpened)
{
    SearchIndex index;
    // The folder does not exist, so open() itself must throw at once instead of leaving the error
    // to the build, and the index must not count as open afterwards.
    EXPECT_THROW(index.open(QStringLiteral("no such folder/VeK_idx.db")), AppError);
    EXPECT_FALSE(index.isOpen());
}

} // namespace
