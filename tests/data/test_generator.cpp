// The sample-index generator, run as the program it is: the database it writes and how it treats
// its output file.

#include "support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

namespace {

#ifdef VEK_GENERATOR
const QString kGenerator = QStringLiteral(VEK_GENERATOR);
#else
const QString kGenerator; // test_data is not linked to vek_generator_path: the tests are skipped
#endif

constexpr int kArticles = 1500; // enough for issues of three volumes

// What one run of the generator left behind. exitCode is -1 after a crash, which matches none of
// the codes 0, 1 and 2 expected below.
struct Outcome {
    int exitCode;
    QString out;
    QString err;
};

// Waits up to 60 seconds for the program. A run that does not finish is recorded with EXPECT_TRUE,
// because the ASSERT macros return without a value and cannot stand in a function that returns an
// Outcome.
Outcome generate(const QStringList& args)
{
    QProcess p;
    p.start(kGenerator, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << p.errorString().toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

Outcome generate(const QString& path, int articles, int seed)
{
    return generate(
        {"--articles", QString::number(articles), "--seed", QString::number(seed), "--out", path});
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// One generated database of kArticles articles (seed 7), shared by the checks of its contents.
class GeneratedIndex : public ::testing::Test {
protected:
    // Googletest calls this once for the whole suite. The path must not hold a file yet, since the
    // generator refuses an existing one with exit code 1. The result is judged in SetUp(), so that
    // a failed run fails each test with the generator's own message.
    static void SetUpTestSuite()
    {
        if (kGenerator.isEmpty())
            return;
        s_db = std::make_unique<TestDb>(QStringList{}, false);
        s_run = generate(s_db->path(), kArticles, 7);
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        if (kGenerator.isEmpty())
            GTEST_SKIP() << "VEK_GENERATOR is not defined";
        ASSERT_EQ(s_run.exitCode, 0) << s_run.err.toStdString();
    }

    // s_db stays null when there is no generator; the skip in SetUp() keeps the test bodies, and
    // so this dereference, from running then.
    static const TestDb& db() { return *s_db; }
    static int count(const QString& sql) { return db().scalar(sql).toInt(); }

    static inline std::unique_ptr<TestDb> s_db;
    static inline Outcome s_run;
};

TEST_F(GeneratedIndex, WritesTheArticlesAndSaysHowManyOfEach)
{
    EXPECT_EQ(count("select count(*) from vek_idx"), kArticles);
    EXPECT_EQ(count("select count(*) from v_vek_idx"), kArticles);
    const int authors = count("select count(*) from authors");
    const int subjects = count("select count(*) from subjects");
    const int issues = count("select count(*) from cross_issue_date");
    // For 1500 articles this means exactly 150 authors and from 60 to 76 issues, that is about 20
    // to 25 articles an issue.
    EXPECT_EQ(authors, kArticles / 10);
    EXPECT_GE(subjects, 200);
    EXPECT_GE(issues, kArticles / 25);
    EXPECT_LE(issues, kArticles / 20 + 1);
    EXPECT_EQ(s_run.out.trimmed(), QString("%1: %2 articles, %3 authors, %4 subjects, %5 issues")
                                       .arg(db().path())
                                       .arg(kArticles)
                                       .arg(authors)
                                       .arg(subjects)
                                       .arg(issues));
}

TEST_F(GeneratedIndex, EveryArticleResolvesInTheView)
{
    EXPECT_EQ(
        count("select count(*) from v_vek_idx where author_name is null or subject is null or year is null"
              " or date is null or article_title is null"),
        0);
    // The null test is needed beside the list: in SQL, null not in (...) is null rather than true,
    // so a row without a month would go uncounted.
    EXPECT_EQ(
        count("select count(*) from v_vek_idx where month not in ('January', 'February', 'March', 'April',"
              " 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December')"
              " or month is null"),
        0);
    // Titles and notes carry apostrophes, which the import and the query windows have to keep intact.
    EXPECT_GT(count("select count(*) from vek_idx where article_title like '%''%'"), 0);
}

TEST_F(GeneratedIndex, IssuesAreFortnightlyOneVolumePerYearAndNumberedOnAcrossVolumes)
{
    // Dates are "YYYY-MM-DD" of the issue's year, 14 days apart in order of issue number.
    EXPECT_EQ(
        count("select count(*) from cross_issue_date where date not glob "
              "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9]' or substr(date, 1, 4) <> cast(year as text)"),
        0);
    // Joins each issue to the next number. With n issues numbered without a gap there are n - 1
    // such pairs, so a hole in the numbers or a step other than 14 days makes the count fall
    // short: 70 issues must give 69 pairs.
    EXPECT_EQ(count("select count(*) from cross_issue_date a join cross_issue_date b on b.issue = a.issue + 1"
                    " where julianday(b.date) - julianday(a.date) = 14"),
              count("select count(*) from cross_issue_date") - 1);
    // Counts pairs that break the order: a higher volume must have higher issue numbers and a
    // later year, so the numbering does not start again with a new volume.
    EXPECT_EQ(count("select count(*) from cross_issue_date a join cross_issue_date b"
                    " on a.volume < b.volume and (a.issue >= b.issue or a.year >= b.year)"),
              0);
    EXPECT_EQ(count("select count(*) from (select volume from cross_issue_date group by volume"
                    " having count(distinct year) <> 1)"),
              0);
    // With a single volume the comparison between volumes above would find no pairs and pass
    // without testing anything.
    EXPECT_GE(count("select count(distinct volume) from cross_issue_date"), 2);
}

TEST_F(GeneratedIndex, LinesNumberTheArticlesInOrderOfVolumeIssueAndPage)
{
    const QStringList lines = db().rows("select line from vek_idx order by volume, issue, page");
    ASSERT_EQ(lines.size(), kArticles);
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], QString::number(i + 1));
}

TEST_F(GeneratedIndex, KeepsTheWorkTableAndTheGuardTriggerOfTheSchema)
{
    EXPECT_EQ(db().rows("select type || ' ' || name from sqlite_master where name in "
                        "('csv_index', 'fki_vek_idx2authors', 'v_vek_idx') order by name"),
              QStringList({"table csv_index", "trigger fki_vek_idx2authors", "view v_vek_idx"}));
    // Counts whatever else is in the schema, such as a helper table left behind. Names beginning
    // with sqlite_ are SQLite's own.
    EXPECT_EQ(count("select count(*) from sqlite_master where name not like 'sqlite_%' and name not in"
                    " ('authors', 'subjects', 'cross_issue_date', 'vek_idx', 'vek_idx_volume_issue',"
                    " 'vek_idx_line', 'v_vek_idx', 'csv_index', 'fki_vek_idx2authors')"),
              0);
    EXPECT_EQ(count("select count(*) from csv_index"), 0);
    // The trigger's text is the one the import drops and creates again: its lines end with a lone CR.
    const QString trigger = db().scalar("select sql from sqlite_master where name = 'fki_vek_idx2authors'");
    EXPECT_TRUE(
        trigger.startsWith("CREATE TRIGGER [fki_vek_idx2authors] \rBEFORE INSERT \rON [vek_idx] \r"
                           "FOR EACH ROW \rBEGIN \r  SELECT RAISE(ROLLBACK, 'insert on table \"vek_idx\" "
                           "violates some of foreign key constraints \"fki_vek_idx2authors\"') \r"))
        << trigger.toStdString();
    EXPECT_FALSE(trigger.contains(u'\n'));
}

TEST_F(GeneratedIndex, SameSeedGivesTheSameFileAndAnotherSeedAnotherIndex)
{
    const TestDb same({}, false);
    ASSERT_EQ(generate(same.path(), kArticles, 7).exitCode, 0);
    // Comparing bytes rather than rows also catches a time stamp or a changed page layout that
    // queries would not show.
    EXPECT_EQ(contents(same.path()), contents(db().path()));

    const TestDb other({}, false);
    ASSERT_EQ(generate(other.path(), kArticles, 8).exitCode, 0);
    // For another seed the article rows are compared, since the files would differ as soon as a
    // single byte did, even with the same articles.
    const QString articles = "select line, cod_author, cod_subject, article_title from vek_idx order by line";
    EXPECT_NE(other.rows(articles), db().rows(articles));
}

class GeneratorOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kGenerator.isEmpty())
            GTEST_SKIP() << "VEK_GENERATOR is not defined";
    }
    TestDb m_dir{{}, false};
};

TEST_F(GeneratorOutput, RefusesAnExistingFileAndLeavesItAsItWas)
{
    {
        // The inner block destroys the QFile, which writes out its buffer and closes it, before
        // the generator looks at the path.
        QFile f(m_dir.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("my own index");
    }
    const Outcome run = generate(m_dir.path(), 20, 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(m_dir.path())) << run.err.toStdString();
    EXPECT_EQ(contents(m_dir.path()), QByteArray("my own index"));
    EXPECT_FALSE(QFile::exists(m_dir.path() + ".tmp"));
}

TEST_F(GeneratorOutput, AFailedRunLeavesNoFile)
{
    // The folder in this path does not exist, so the run fails with code 1 although its options
    // are valid; code 2 below stands for bad options.
    const QString path = m_dir.dir() + "/no such folder/VeK_idx.db";
    const Outcome run = generate(path, 20, 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST_F(GeneratorOutput, RejectsIncompleteOrMalformedOptions)
{
    const QString out = m_dir.path();
    // Bad command lines, in turn: no --out, a zero count, a count that is not a number, a negative
    // seed, an option without its value, and --lines in place of --articles. They share one output
    // path, so the check after the loop covers them all.
    const QList<QStringList> cases = {
        {"--articles", "20", "--seed", "1"},
        {"--articles", "0", "--seed", "1", "--out", out},
        {"--articles", "twenty", "--seed", "1", "--out", out},
        {"--articles", "20", "--seed", "-1", "--out", out},
        {"--articles", "20", "--seed", "1", "--out"},
        {"--lines", "20", "--seed", "1", "--out", out},
    };
    for (const QStringList& args : cases) {
        const Outcome run = generate(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("usage: vek_generate")) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
