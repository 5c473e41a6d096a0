/*
 * Exercises RecordSet on SQLite files made by TestDb, and on rows held in memory. A set is
 * configured, opened and moved to a row; edit() or insert() then collects values that post()
 * writes to the file. Moving, applyUpdates() and refresh() can post a pending row too, and close()
 * does so when saving on close is set. A write that is refused raises from post(), or goes to the
 * refusal handler if one is set, and the row stays in its editing state until it is posted or
 * cancelled. The tests therefore look at both sides: what the set shows, and what a query on the
 * file returns.
 */
#include "common/AppError.h"
#include "db/RecordSet.h"
#include "support/Errors.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// A record set on one table of a test database, configured like the maintenance windows' sets.
std::unique_ptr<RecordSet> openOn(const TestDb& db, const QString& table, const QString& key = {},
                                  bool autoIncrement = false, const QString& sql = {})
{
    // The settings go in before open(), as the file name cannot change on an open set. Without a
    // statement of its own the set reads the whole table. A failure to open raises out of this
    // helper and fails the calling test.
    auto rs = std::make_unique<RecordSet>();
    rs->setFileName(db.path());
    rs->setTableName(table);
    rs->setPrimaryKey(key);
    rs->setAutoIncrementKey(autoIncrement);
    rs->setSql(sql);
    rs->open();
    return rs;
}

} // namespace

// The declared type is matched without regard to case, and a blank may stand before the length, as
// in "varchar (255)". A VARCHAR without a length counts as Text, and so does an empty declaration.
// Size 0 means that no length was declared.
TEST(FieldDefs, KindsComeFromDeclaredTypes)
{
    struct Case {
        const char* decl;
        FieldKind kind;
        int size;
    } cases[] = {
        {"INTEGER", FieldKind::Integer, 0},
        {"integer", FieldKind::Integer, 0},
        {"BIGINT", FieldKind::Integer, 0},
        {"VARCHAR(60)", FieldKind::VarChar, 60},
        {"varchar (255)", FieldKind::VarChar, 255},
        {"TEXT", FieldKind::Text, 0},
        {"", FieldKind::Text, 0},
        {"VARCHAR", FieldKind::Text, 0},
    };
    // The declared type is printed on failure, because the loop runs the same two checks for all
    // the cases.
    for (const Case& c : cases) {
        const FieldDef d = fieldDefFromDeclType(QStringLiteral("f"), QString::fromLatin1(c.decl));
        EXPECT_EQ(d.kind, c.kind) << c.decl;
        EXPECT_EQ(d.size, c.size) << c.decl;
    }
}

// Row numbers count from 0. bof() holds while the cursor stands on the first row and eof() while
// it stands on the last, so a row can still be read when eof() is true.
TEST(RecordSetOpen, ReadsEveryRowWithFieldsByNameAndPosition)
{
    TestDb db(sampleRows());
    // The key is given in capitals, and the field lookup below mixes cases too: names are compared
    // without regard to case.
    auto rs = openOn(db, QStringLiteral("vek_idx"), QStringLiteral("PK_VEK_IDX"));
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(rs->recNo(), 0);
    EXPECT_TRUE(rs->bof());
    EXPECT_FALSE(rs->eof());
    EXPECT_EQ(rs->fieldIndex(QStringLiteral("Article_Title")), 8);
    EXPECT_EQ(rs->field(1).kind, FieldKind::Integer);
    EXPECT_EQ(rs->asString(QStringLiteral("article_title")), QStringLiteral("A 5-inch gauge tank engine"));
    EXPECT_EQ(rs->asInteger(QStringLiteral("line")), 10);
    // An integer column comes out as a qint64 variant, while asString and asInteger convert the
    // same cell.
    EXPECT_EQ(rs->asVariant(1), QVariant(qint64(10)));
    EXPECT_FALSE(rs->asVariant(QStringLiteral("notes")).isValid()) << "NULL reads as a null variant";
    // As text, NULL and an empty string look the same, so code that must tell them apart has to
    // ask asVariant.
    EXPECT_EQ(rs->asString(QStringLiteral("notes")), QString());
    EXPECT_EQ(errorOf([&] { rs->asString(QStringLiteral("nope")); }),
              QStringLiteral(": field \"nope\" not found"));

    rs->last();
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(rs->asString(8), QStringLiteral("O'Brien's lathe clock"));
    rs->prior();
    const RecordSet::Bookmark mark = rs->bookmark();
    rs->first();
    rs->next();
    EXPECT_EQ(rs->recNo(), 1);
    rs->gotoBookmark(mark);
    EXPECT_EQ(rs->asString(1), QStringLiteral("12"));

    // A view can be read without a key. The statement supplies its own order, and the author's
    // name and the month come from the view's columns.
    auto views = openOn(db, QStringLiteral("v_vek_idx"), {}, false,
                        QStringLiteral("select * from v_vek_idx order by line"));
    EXPECT_EQ(views->recordCount(), 4);
    EXPECT_EQ(views->asString(QStringLiteral("author_name")), QStringLiteral("J. Smith"));
    EXPECT_EQ(views->asString(QStringLiteral("month")), QStringLiteral("January"));
}

// Four kinds of bad file, each with its own message. The name and the folder are given apart, and
// the folder appears with the platform's separators.
TEST(RecordSetOpen, BadFilesAreReportedByNameAndNoFileIsCreated)
{
    TestDb db;
    const QString folder = QDir::toNativeSeparators(db.dir());
    // Opening for writing creates a file of 0 bytes, and the temporary QFile closes it at the end
    // of the statement.
    QFile(db.dir() + "/empty.db").open(QIODevice::WriteOnly);
    {
        // The block ends the life of the QFile, which closes it and flushes the bytes before
        // SQLite reads them. A file of 4096 times "x" lacks the SQLite header and gives
        // SQLITE_NOTADB.
        QFile junk(db.dir() + "/junk.db");
        junk.open(QIODevice::WriteOnly);
        junk.write(QByteArray(4096, 'x'));
    }
    // A folder exists under its name, so it passes as present, but SQLite cannot open it as a
    // file.
    QDir(db.dir()).mkdir(QStringLiteral("folder.db"));
    struct Case {
        const char* file;
        QString expected;
    } cases[] = {
        {"missing.db",
         QStringLiteral("The database file \"missing.db\" does not exist in the folder \"%1\".").arg(folder)},
        {"empty.db",
         QStringLiteral("The database file \"empty.db\" in the folder \"%1\" is empty: it holds no index.")
             .arg(folder)},
        {"junk.db", QStringLiteral("SQLITE_NOTADB - file is not a database: \"junk.db\" in the folder \"%1\"")
                        .arg(folder)},
        {"folder.db",
         QStringLiteral("SQLITE_CANTOPEN - unable to open database file: \"folder.db\" in the folder \"%1\"")
             .arg(folder)},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, so that no failure can influence the next one.
        RecordSet rs;
        rs.setFileName(db.dir() + u'/' + QLatin1String(c.file));
        rs.setTableName(QStringLiteral("authors"));
        EXPECT_EQ(errorOf([&] { rs.open(); }), c.expected) << c.file;
        EXPECT_FALSE(rs.isActive());
    }
    // SQLite creates a missing file by default when it opens one. A mistyped name must not leave a
    // new database behind, nor may the empty file be filled with a header.
    EXPECT_FALSE(QFile::exists(db.dir() + "/missing.db"));
    EXPECT_EQ(QFileInfo(db.dir() + "/empty.db").size(), 0);
}

TEST(RecordSetOpen, AFailingQueryLeavesTheSetClosedWithSqlitesMessage)
{
    // With the view dropped, the file itself opens well and the failure comes from the query.
    TestDb db({QStringLiteral("drop view v_vek_idx")});
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setTableName(QStringLiteral("v_vek_idx"));
    rs.setSql(QStringLiteral("select * from v_vek_idx order by line"));
    EXPECT_EQ(errorOf([&] { rs.open(); }), QStringLiteral("SQLITE_ERROR - no such table: v_vek_idx"));
    EXPECT_FALSE(rs.isActive());
    // errorOf returns just the text, so the exception is caught here to read where(). The second
    // open() must raise again: the first failure has left the set closed and ready to be opened
    // once more.
    try {
        rs.open();
        ADD_FAILURE() << "the query that failed once went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.where(), db.path()) << "the error box names the file beside SQLite's message";
    }
    // The statement can be replaced because the set is closed after the failed opening. The comma
    // puts both calls into the single expression of the lambda.
    EXPECT_EQ(errorOf([&] { rs.setSql(QStringLiteral("selec 1")), rs.open(); }),
              QStringLiteral("SQLITE_ERROR - near \"selec\": syntax error"));
}

TEST(RecordSetOpen, BoundParametersSelectRows)
{
    TestDb db(sampleRows());
    auto rs = std::make_unique<RecordSet>();
    rs->setFileName(db.path());
    // The values fill the two "?" in order. The apostrophe in "%o'b%" needs no doubling because it
    // is bound, and "like" ignores the case of ASCII letters, so it finds "A. O'Brien". The "2" is
    // text, and SQLite turns it into a number for the comparison with the integer column.
    rs->setSql(QStringLiteral("select * from v_vek_idx where author_name like ? and volume = ?"),
               {QStringLiteral("%o'b%"), QStringLiteral("2")});
    rs->open();
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->asString(QStringLiteral("line")), QStringLiteral("12"));
}

// Covers where a new key comes from: from the file at the moment of writing, or from the user if a
// key was typed.
TEST(RecordSetEdit, InsertTakesItsKeyFromTheFileWhenWrittenAndWritesValuesFaithfully)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), true);
    rs->insert();
    EXPECT_EQ(rs->state(), RecordSetState::Insert);
    EXPECT_EQ(rs->asString(0), QString()) << "no key is handed out before the row is written";
    rs->setValue(QStringLiteral("author_name"), QStringLiteral("D'Arcy \"Dad\" Lee; --"));
    // An empty text is written as NULL, as typeof(notes) shows below.
    rs->setValue(QStringLiteral("notes"), QString());
    // Another program takes the next key between the opening and the post.
    db.exec(QStringLiteral("insert into authors values (3, 'Taken elsewhere', NULL)"));
    // The set was opened when keys 1 and 2 were in use, and 3 has been taken since. The new row
    // gets 4, so the number is found at the write and not at insert(). A number kept from the
    // opening would collide here.
    ASSERT_TRUE(rs->post()) << rs->lastError().toStdString();
    EXPECT_EQ(rs->asString(0), QStringLiteral("4")) << "the set shows the key the row got";
    EXPECT_EQ(db.rows(QStringLiteral(
                  "select pk_authors, author_name, typeof(notes) from authors where pk_authors = 4")),
              QStringList{QStringLiteral("4|D'Arcy \"Dad\" Lee; --|null")});

    // A key typed by the user is written as typed; a typed key that is taken is refused.
    rs->insert();
    rs->setValue(0, QStringLiteral("3"));
    rs->setValue(1, QStringLiteral("Twin"));
    // No refusal handler is set, so the refusal raises out of post(). The row stays in insertion
    // with its values.
    EXPECT_EQ(errorOf([&] { rs->post(); }),
              QStringLiteral("SQLITE_CONSTRAINT - UNIQUE constraint failed: authors.pk_authors"));
    // Only the key is corrected. "Twin" is still in the row, and the second post() completes the
    // same insertion.
    rs->setValue(0, QStringLiteral("30"));
    ASSERT_TRUE(rs->post());
    EXPECT_EQ(db.scalar(QStringLiteral("select author_name from authors where pk_authors = 30")),
              QStringLiteral("Twin"));
}

// The number follows from the rows that exist at the write, not from a counter of numbers once
// used: after row 3 is deleted the highest key is 2, so the next row gets 3 again.
TEST(RecordSetEdit, DeletingTheLastRowGivesItsNumberToTheNextNewRow)
{
    TestDb db(sampleRows() << QStringLiteral("insert into subjects values (3, 'Unused', NULL)"));
    // Subject 3 was added for this test. No entry uses it, so the delete is not refused.
    auto rs = openOn(db, QStringLiteral("subjects"), QStringLiteral("pk_subjects"), true);
    rs->last();
    EXPECT_EQ(rs->asString(0), QStringLiteral("3"));
    ASSERT_TRUE(rs->deleteRecord());
    rs->insert();
    rs->setValue(1, QStringLiteral("Boilers"));
    ASSERT_TRUE(rs->post());
    EXPECT_EQ(db.rows(QStringLiteral("select * from subjects order by 1")),
              (QStringList{QStringLiteral("1|Locomotives|"), QStringLiteral("2|Clocks|"),
                           QStringLiteral("3|Boilers|")}));
}

// The key is a list of two columns separated by a comma. Volume 1 has two issues in the sample, so
// a write that looked for the volume alone would change both rows.
TEST(RecordSetEdit, CompositeKeyUpdatesOnlyItsRowWithTypedValues)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("cross_issue_date"), QStringLiteral("volume, issue"), true);
    // Column 2 is the issue, and locate() returns the number of the row that holds the text "2"
    // there. The test then moves to that row itself.
    ASSERT_EQ(rs->locate(2, QStringLiteral("2")), 1);
    rs->moveTo(1);
    rs->edit();
    rs->setValue(QStringLiteral("date"), QStringLiteral("1950-01-20"));
    rs->setValue(QStringLiteral("year"), QStringLiteral("1951"));
    ASSERT_TRUE(rs->post()) << rs->lastError().toStdString();
    // The values were set as texts, yet volume, year and issue must be integers in the file. The
    // two neighbouring rows must be as they were, and notes that were NULL stay NULL.
    EXPECT_EQ(db.rows(QStringLiteral(
                  "select volume, year, issue, date, typeof(volume), typeof(year), typeof(issue),"
                  " typeof(notes) from cross_issue_date order by issue")),
              (QStringList{QStringLiteral("1|1950|1|1950-01-05|integer|integer|integer|null"),
                           QStringLiteral("1|1951|2|1950-01-20|integer|integer|integer|null"),
                           QStringLiteral("2|1951|3|1951-02-02|integer|integer|integer|null")}));
}

TEST(RecordSetEdit, EditingTheKeyOfAnUnusedRowWritesToTheRowAsItWasRead)
{
    // Author 3 is used by no entry. A used author could not be given a new code.
    TestDb db(sampleRows() << QStringLiteral("insert into authors values (3, 'Unused', NULL)"));
    auto rs = openOn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), true);
    rs->last();
    rs->edit();
    // The row must be looked up by the key it was read with, 3, and then be given 7. A search for
    // the new key would find no row to change.
    rs->setValue(0, QStringLiteral("7"));
    ASSERT_TRUE(rs->post()) << rs->lastError().toStdString();
    EXPECT_EQ(db.rows(QStringLiteral("select pk_authors from authors order by 1")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")}));
}

// Author 1 is used by two entries, subject 2 by two, the issue volume 2, issue 3 by two.
TEST(RecordSetEdit, ARowThatEntriesUseIsNeitherDeletedNorRenumbered)
{
    TestDb db(sampleRows());
    // The row is a number counted from 0, and newKeyField is the one column that gets a new value.
    // For the calendar this is half of the key, which is enough for the change to be refused.
    const struct {
        const char* table;
        const char* key;
        int row;
        const char* newKeyField;
        const char* deleteRefusal;
        const char* renumberRefusal;
    } cases[] = {
        {"authors", "pk_authors", 0, "pk_authors",
         "The author \"J. Smith\" is used by 2 index entries and cannot be deleted.",
         "The author \"J. Smith\" is used by 2 index entries, so its code cannot be changed."},
        {"subjects", "pk_subjects", 1, "pk_subjects",
         "The subject \"Clocks\" is used by 2 index entries and cannot be deleted.",
         "The subject \"Clocks\" is used by 2 index entries, so its code cannot be changed."},
        {"cross_issue_date", "volume, issue", 2, "issue",
         "The calendar row of volume 2, issue 3 is used by 2 index entries and cannot be deleted.",
         "The calendar row of volume 2, issue 3 is used by 2 index entries, so its volume and issue cannot "
         "be changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QLatin1String(c.table);
        // The rows are read from the file before the attempts and compared with it afterwards, so
        // a partly carried out write would show.
        const QStringList before = db.rows(QStringLiteral("select * from ") + table);
        auto rs = openOn(db, table, QLatin1String(c.key), true);
        rs->moveTo(c.row);
        // The refusal of a delete comes straight from deleteRecord(); the one for a new key comes
        // at post(), not when the value is set.
        EXPECT_EQ(errorOf([&] { rs->deleteRecord(); }), QLatin1String(c.deleteRefusal));
        EXPECT_EQ(rs->recordCount(), before.size()) << "the row stays";
        rs->edit();
        // 5000 is not in use as a key, so the refusal comes from the entries that use the row and
        // not from a duplicate.
        rs->setValue(QLatin1String(c.newKeyField), QStringLiteral("5000"));
        EXPECT_EQ(errorOf([&] { rs->post(); }), QLatin1String(c.renumberRefusal));
        EXPECT_EQ(rs->state(), RecordSetState::Edit) << "the input stays";
        EXPECT_EQ(db.rows(QStringLiteral("select * from ") + table), before);
        // The refused edit is still pending, and cancel() drops it before the set goes out of
        // scope.
        rs->cancel();
    }
    // The sum is 4 tables, 1 work table, 1 view, 1 trigger, 2 indexes and 1 automatic index, which
    // makes 10. The protection of used rows must come from the set's own checks, without objects
    // added to the user's file.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from sqlite_master")), QStringLiteral("10"))
        << "nothing is added to the file: the four tables, the work table, the view, the trigger, the two "
           "indexes and the automatic index of the calendar";
}

TEST(RecordSetEdit, TheGuardTriggersRefusalNamesTheMissingLink)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), true);
    // One broken link in each of the first three cases, and two in the last. The calendar link is
    // a pair, so volume 9 and issue 4 are reported together, while an empty issue is named by
    // itself.
    const struct {
        const char* author;
        const char* subject;
        const char* volume;
        const char* issue;
        const char* named;
    } cases[] = {
        {"777", "1", "1", "1", "The author code 777 is not in the authors table."},
        {"1", "9", "1", "1", "The subject code 9 is not in the subjects table."},
        {"1", "1", "9", "4", "The volume 9 and issue 4 are not in the cross_issue_date table."},
        {"", "1", "1", "", "The index entry has no author code. The index entry has no issue."},
    };
    // The trigger's own text speaks of the authors constraint even when the subject or the issue
    // is what is missing. The set has to look up the links itself to name the right one, and adds
    // the technical text on a second line.
    const QString technical = QStringLiteral(
        "Technical error message: SQLITE_CONSTRAINT - insert on table \"vek_idx\" violates some "
        "of foreign key constraints \"fki_vek_idx2authors\"");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        rs->insert();
        rs->setValue(QStringLiteral("cod_author"), QLatin1String(c.author));
        rs->setValue(QStringLiteral("cod_subject"), QLatin1String(c.subject));
        rs->setValue(QStringLiteral("volume"), QLatin1String(c.volume));
        rs->setValue(QStringLiteral("issue"), QLatin1String(c.issue));
        // In the last case both empty fields are named in one message, so the user can mend them
        // in one go.
        EXPECT_EQ(errorOf([&] { rs->post(); }), QLatin1String(c.named) + u'\n' + technical);
        EXPECT_EQ(rs->state(), RecordSetState::Insert);
        // The refused row stays in insertion until it is dropped here, which lets the next case
        // begin with a new one.
        rs->cancel();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("4"));
}

// Without a key the set cannot tell which row of the file a change belongs to. New rows need no
// search, so they can still be written.
TEST(RecordSetEdit, WithoutKeyOnlyNewRowsAreWritten)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("subjects"));
    // edit() and setValue() are accepted, and the refusal comes at post().
    rs->edit();
    rs->setValue(1, QStringLiteral("Changed"));
    EXPECT_EQ(errorOf([&] { rs->post(); }),
              QStringLiteral("The record set on \"subjects\" has no key, so changed and deleted rows cannot "
                             "be written back."));
    // The change exists in the set alone, so dropping it leaves the file's row as it was.
    rs->cancel();
    EXPECT_EQ(db.scalar(QStringLiteral("select subject from subjects where pk_subjects = 1")),
              QStringLiteral("Locomotives"));
    // No key is set, yet the row gets one: the highest number in the table is 2, and the file
    // assigns 3.
    rs->insert();
    rs->setValue(1, QStringLiteral("Tools"));
    EXPECT_TRUE(rs->post()) << rs->lastError().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("select pk_subjects from subjects where subject = 'Tools'")),
              QStringLiteral("3"));
}

// applyUpdates() settles whatever is pending. An insertion without any value is dropped, so the
// set is back at 2 rows, and an edited row is posted and the set returns to Browse.
TEST(RecordSetEdit, ApplyPostsAnEditedRowAndCancelsAnUntouchedInsert)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), true);
    rs->insert();
    EXPECT_TRUE(rs->applyUpdates());
    EXPECT_EQ(rs->recordCount(), 2);
    rs->edit();
    rs->setValue(1, QStringLiteral("J. Smith jr."));
    EXPECT_TRUE(rs->applyUpdates());
    EXPECT_EQ(rs->state(), RecordSetState::Browse);
    EXPECT_EQ(db.scalar(QStringLiteral("select author_name from authors where pk_authors = 1")),
              QStringLiteral("J. Smith jr."));
}

// Follows one set through a post caused by moving, a delete and a write on closing, and counts the
// handlers' calls on the way.
TEST(RecordSetEdit, EventsAndWriteBackOnClose)
{
    TestDb db(sampleRows() << QStringLiteral("insert into authors values (3, 'Unused', NULL)"));
    auto rs = openOn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), true);
    rs->setSaveOnClose(true);
    int posts = 0, deletes = 0;
    rs->setAfterPost([&](RecordSet&) { ++posts; });
    rs->setAfterDelete([&](RecordSet&) { ++deletes; });
    // The spy needs the signal to have come at least once; how often it is sent is left open by
    // the check below.
    QSignalSpy asked(rs.get(), &RecordSet::updateRecordRequested);
    rs->moveTo(1);
    rs->edit();
    rs->setValue(2, QStringLiteral("posted"));
    rs->next(); // moving posts the edited row
    // next() has moved from author 2 to author 3, the unused one, so the delete goes through and
    // the handler is called.
    rs->deleteRecord();
    rs->first();
    rs->edit();
    rs->setValue(2, QStringLiteral("on close"));
    // Counted before close(): the post of author 2 and the delete of author 3 have happened, while
    // the change to author 1 is still pending.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(deletes, 1);
    EXPECT_GE(asked.count(), 1);
    // Closing posts the pending edit because saving on close is set. The file then holds "on
    // close" for author 1 and "posted" for author 2.
    rs->close();
    EXPECT_EQ(db.rows(QStringLiteral("select * from authors")),
              (QStringList{QStringLiteral("1|J. Smith|on close"), QStringLiteral("2|A. O'Brien|posted")}));

    // A write refused on close keeps the set open with the row being inserted.
    auto refused = openOn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), true);
    refused->setSaveOnClose(true);
    // The handler does nothing and is set to show that close() raises even so. Where post()
    // returns false, close() has to stop its caller, or the row would be lost with the set.
    refused->setRefusalHandler([](const AppError&) {});
    refused->insert();
    refused->setValue(QStringLiteral("cod_author"), QStringLiteral("55"));
    EXPECT_TRUE(errorOf([&] { refused->close(); }).startsWith(QStringLiteral("The author code 55 is not")));
    EXPECT_TRUE(refused->isActive());
    EXPECT_EQ(refused->state(), RecordSetState::Insert);
    // The set is still open with the refused row, so the insertion is dropped before the set goes
    // out of scope.
    refused->cancel();
}

// execSql needs a file name but no open record set. It runs the first statement of a text and
// ignores what follows the semicolon.
TEST(RecordSetStatement, OnlyTheFirstStatementRunsAndOnlyPreparationRaises)
{
    TestDb db(sampleRows());
    RecordSet rs;
    rs.setFileName(db.path());
    rs.execSql(QStringLiteral(
        "insert into subjects values (10, 'A', NULL); insert into subjects values (11, 'B', NULL)"));
    // Just key 10 is found above 9, which shows that the second insert did not run.
    EXPECT_EQ(
        db.scalar(QStringLiteral("select group_concat(pk_subjects) from subjects where pk_subjects > 9")),
        QStringLiteral("10"));
    // A duplicate key is found while the statement runs, not while it is prepared, and does not
    // raise. The absence of an exception therefore does not prove that the row was written.
    EXPECT_NO_THROW(rs.execSql(QStringLiteral("insert into subjects values (10, 'dup', NULL)")));
    // SQLite looks the trigger up while it prepares the statement, so this failure does raise.
    EXPECT_EQ(errorOf([&] { rs.execSql(QStringLiteral("drop trigger no_such_trigger")); }),
              QStringLiteral("SQLITE_ERROR - no such trigger: no_such_trigger"));
    // The earlier failure does not hinder later calls. The values are bound in order, a number and
    // then a text whose apostrophe needs no doubling.
    EXPECT_NO_THROW(rs.execSql(QStringLiteral("insert into subjects values (?, ?, NULL)"),
                               {qint64(12), QStringLiteral("It's bound")}));
    EXPECT_EQ(db.scalar(QStringLiteral("select subject from subjects where pk_subjects = 12")),
              QStringLiteral("It's bound"));
}

// A second connection holds the file while the set writes. The write has to wait for the lock
// instead of failing at once.
TEST(RecordSetStatement, AShortLockByAnotherProgramIsWaitedFor)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), true);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db.path()).constData(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from writing until it is committed. It
    // begins before the edit, so the lock is in place when the write starts.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock is released after 300 milliseconds from another thread, because this one is held up
    // inside applyUpdates() until then.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
    });
    rs->edit();
    rs->setValue(1, QStringLiteral("Locked out"));
    // The result is kept and checked after join() and the closing of the connection. A thread that
    // is destroyed while still joinable ends the whole program.
    const bool ok = rs->applyUpdates();
    // The thread uses the connection for its commit, so it must have finished before the
    // connection is closed.
    release.join();
    sqlite3_close(other);
    EXPECT_TRUE(ok) << rs->lastError().toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("select author_name from authors where pk_authors = 1")),
              QStringLiteral("Locked out"));
}

// The views depend on how often these signals come, so the counts are exact: a signal too many
// would mean needless work, and one too few a stale display.
TEST(RecordSetLifecycle, SignalsFollowTheState)
{
    TestDb db(sampleRows());
    RecordSet rs;
    rs.setFileName(db.path());
    rs.setTableName(QStringLiteral("authors"));
    rs.setPrimaryKey(QStringLiteral("pk_authors"));
    // The spies are set up before open(), or the first reset would go uncounted.
    QSignalSpy reset(&rs, &RecordSet::rowsReset);
    QSignalSpy state(&rs, &RecordSet::stateChanged);
    QSignalSpy current(&rs, &RecordSet::currentChanged);
    QSignalSpy changed(&rs, &RecordSet::rowChanged);
    rs.open();
    // Opening an open set does nothing, which leaves the count of resets at 1.
    rs.open();
    EXPECT_EQ(reset.count(), 1) << "opening is one signal";
    EXPECT_EQ(errorOf([&] { rs.setFileName(QStringLiteral("x")); }),
              QStringLiteral(": the file name cannot change while the record set is open."));
    rs.edit();
    EXPECT_EQ(state.count(), 1) << "the start of an edit is one signal";
    rs.setValue(1, QStringLiteral("typed"));
    // refresh() posts the pending edit first and then reads the rows again, so "typed" is kept.
    // Setting the value sent no rowChanged of its own.
    rs.refresh();
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    EXPECT_EQ(rs.asString(1), QStringLiteral("typed"));
    EXPECT_EQ(changed.count(), 2) << "the post and the row read again";
    rs.next();
    // Neither the opening nor the refresh counts as a move of the cursor; the call to next() gives
    // the one signal.
    EXPECT_EQ(current.count(), 1);
    rs.close();
    EXPECT_EQ(reset.count(), 2);
    // The count is still 1: the return to Browse through refresh() was not announced by
    // stateChanged, so a listener cannot rely on that signal alone for the end of an edit.
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(rs.recordCount(), 0);
}

// The target of a move is counted while the untouched new row is still in the set. Moving drops
// that row, and the cursor must be corrected for it.
TEST(RecordSetCursor, MovingBelowAnUntouchedNewRowLandsOnTheChosenRow)
{
    TestDb db(sampleRows() << QStringLiteral(
                  "insert into subjects values (3, 'Boilers', NULL), (4, 'Tools', NULL)"));
    auto rs = openOn(db, QStringLiteral("subjects"), QStringLiteral("pk_subjects"), true);
    rs->moveTo(1);
    rs->insert(); // rows: 1, new, 2, 3, 4
    // Position 3 is subject 3 while the new row stands at position 1. Once that row is dropped,
    // subject 3 is at position 2. A cursor left at 3 would show subject 4.
    rs->moveTo(3);
    EXPECT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(rs->asString(0), QStringLiteral("3"));

    // The condition 1 = 0 yields no rows. After the new row is cancelled the set is empty again,
    // and an empty set is at its beginning and its end at once.
    auto empty = openOn(db, QStringLiteral("subjects"), QStringLiteral("pk_subjects"), true,
                        QStringLiteral("select * from subjects where 1 = 0"));
    empty->insert();
    empty->cancel();
    EXPECT_TRUE(empty->bof());
    EXPECT_TRUE(empty->eof());
}

// applyUpdates() reports a failure through its result and lastError(), also when the exception
// comes from the handler that runs after a post.
TEST(RecordSetEdit, AnAfterPostHandlerThatRaisesMakesApplyFailInsteadOfThrowing)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("authors"), QStringLiteral("pk_authors"), true);
    rs->setAfterPost([](RecordSet&) { throw DbError(QStringLiteral("refused by the handler")); });
    rs->edit();
    rs->setValue(1, QStringLiteral("changed"));
    // Starts as true, so the check for false cannot pass unless the call has returned and set it.
    bool ok = true;
    EXPECT_NO_THROW(ok = rs->applyUpdates());
    EXPECT_FALSE(ok);
    EXPECT_EQ(rs->lastError(), QStringLiteral("refused by the handler"));
}

// A set can be filled from memory with fields and texts given by the caller. Editing, posting and
// moving work as on a file, but there is nothing to write to.
TEST(RecordSetInMemory, BrowsesEditsAndPostsWithoutAFile)
{
    RecordSet rs;
    rs.setPrimaryKey(QStringLiteral("id"));
    rs.setAutoIncrementKey(true);
    rs.openInMemory({{QStringLiteral("id"), FieldKind::Integer}, {QStringLiteral("name")}},
                    std::vector<std::vector<QString>>{{QStringLiteral("1"), QStringLiteral("one")},
                                                      {QStringLiteral("7"), QString()}});
    EXPECT_TRUE(rs.isInMemory());
    ASSERT_EQ(rs.recordCount(), 2);
    rs.next();
    EXPECT_EQ(rs.asString(QStringLiteral("id")), QStringLiteral("7"));
    EXPECT_FALSE(rs.asVariant(1).isValid()) << "an empty cell reads as NULL";
    rs.insert();
    // The key is left empty. The highest one among the rows is 7, so the post assigns 8.
    rs.setValue(1, QStringLiteral("eight"));
    EXPECT_TRUE(rs.post());
    EXPECT_EQ(rs.asString(0), QStringLiteral("8")) << "numbered from the rows";
    rs.first();
    rs.edit();
    rs.setValue(1, QStringLiteral("uno"));
    EXPECT_TRUE(rs.post());
    // Nothing is left to write, and this still counts as success.
    EXPECT_TRUE(rs.applyUpdates());
    EXPECT_EQ(rs.valueAt(0, 1), QStringLiteral("uno"));
    // insert() put the new row in front of the current one, the row with key 7, so it is at
    // position 1 and the order of the keys is 1, 8, 7.
    EXPECT_EQ(rs.valueAt(1, 1), QStringLiteral("eight"));
    rs.close();
    // The rows existed in the set alone, and closing drops them.
    EXPECT_EQ(rs.recordCount(), 0);
}

// A bookmark stands for a row and not for a position. It has to find its row after an insertion
// and a delete above it, and it must do no harm when the row itself is gone.
TEST(RecordSetCursor, ABookmarkStaysWithItsRowWhenRowsComeAndGoAboveIt)
{
    TestDb db(sampleRows());
    auto rs = openOn(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"), true);
    rs->moveTo(2);
    const QString title = rs->asString(QStringLiteral("article_title"));
    const RecordSet::Bookmark mark = rs->bookmark();
    rs->first();
    rs->insert();
    // The guard trigger refuses an entry whose links do not exist. Author 1, subject 1 and the
    // calendar row of volume 1, issue 1 are in the sample, so the value 1 serves for all four
    // fields.
    for (const char* link : {"cod_author", "cod_subject", "volume", "issue"})
        rs->setValue(QLatin1String(link), QStringLiteral("1"));
    rs->setValue(QStringLiteral("article_title"), QStringLiteral("New"));
    ASSERT_TRUE(rs->post());
    // The new entry is at position 0 now, so position 1 is the entry that was first before.
    rs->moveTo(1);
    rs->deleteRecord();
    rs->first();
    rs->gotoBookmark(mark);
    EXPECT_EQ(rs->asString(QStringLiteral("article_title")), title);
    // The cursor stands on the marked row, which is deleted here. Going to the bookmark afterwards
    // raises nothing and does not move to a neighbouring row.
    rs->deleteRecord();
    rs->first();
    rs->gotoBookmark(mark);
    EXPECT_EQ(rs->recNo(), 0) << "the row is gone: the cursor stays";
}

namespace {

// A record set that writes each post and delete at once and collects what it refuses.
struct ImmediateSet {
    // With a handler set, a refused write makes post() and deleteRecord() return false and leaves
    // the message in refusals, where openOn alone would let them raise. The handler keeps a
    // pointer to this object, so the object must stay where it was built; the tests hold it in a
    // local variable.
    ImmediateSet(const TestDb& db, const QString& table, const QString& key, const QString& sql = {})
        : rs(openOn(db, table, key, true, sql))
    {
        rs->setRefusalHandler([this](const AppError& e) { refusals << e.text(); });
    }
    std::unique_ptr<RecordSet> rs;
    QStringList refusals;
};

} // namespace

// After a refusal the set holds on to the row until it is mended or cancelled. Other rows can be
// written as soon as the refused one has been cancelled.
TEST(RecordSetImmediateWrite, ARefusedRowStaysBeingEditedAndBlocksNoOtherRow)
{
    TestDb db(sampleRows());
    ImmediateSet set(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"));
    RecordSet& rs = *set.rs;
    rs.insert();
    rs.setValue(QStringLiteral("cod_author"), QStringLiteral("77"));
    rs.setValue(QStringLiteral("article_title"), QStringLiteral("Refused"));
    EXPECT_FALSE(rs.post());
    ASSERT_EQ(set.refusals.size(), 1);
    EXPECT_TRUE(set.refusals[0].startsWith(QStringLiteral("The author code 77 is not in the authors table.")))
        << set.refusals[0].toStdString();
    EXPECT_EQ(rs.state(), RecordSetState::Insert);
    EXPECT_EQ(rs.asString(QStringLiteral("article_title")), QStringLiteral("Refused"));
    // Moving tries to post the pending row again. The file refuses it a second time, which gives
    // the second message, and the cursor stays at 0.
    rs.next();
    EXPECT_EQ(rs.recNo(), 0) << "no moving away from a refused row";
    EXPECT_EQ(set.refusals.size(), 2);
    rs.cancel();
    EXPECT_EQ(rs.recordCount(), 4);

    // The cancelled row leaves no trace: an edit and a delete of the first entry go through, and
    // the number of refusals stays at 2.
    rs.edit();
    rs.setValue(QStringLiteral("page"), QStringLiteral("99"));
    EXPECT_TRUE(rs.post());
    EXPECT_EQ(db.scalar(QStringLiteral("select page from vek_idx where pk_vek_idx = 1")),
              QStringLiteral("99"));
    EXPECT_TRUE(rs.deleteRecord());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("3"));
    EXPECT_EQ(set.refusals.size(), 2);
}

// The set checks a value against the declared type of its column before it writes. SQLite itself
// would store "twelve" in an integer column and a text longer than its declared length.
TEST(RecordSetImmediateWrite, ValuesThatDoNotFitTheirColumnAreRefusedByName)
{
    TestDb db(sampleRows() << QStringLiteral("create table sized (k integer primary key, n integer, "
                                             "code varchar(4))")
                           << QStringLiteral("insert into sized values (1, 5, 'ab')"));
    // The edges of the rules: a sign is allowed but a leading blank is not, a number beyond 64
    // bits is not taken as whole, an empty text is accepted, and 4 characters just fit varchar(4)
    // while 5 do not.
    const struct {
        const char* field;
        const char* value;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"n", "twelve", "The field \"n\" takes a whole number: \"twelve\" is not one."},
        {"n", "1.5", "The field \"n\" takes a whole number: \"1.5\" is not one."},
        {"n", " 7", "The field \"n\" takes a whole number: \" 7\" is not one."},
        {"n", "99999999999999999999",
         "The field \"n\" takes a whole number: \"99999999999999999999\" is not one."},
        {"n", "-3", ""},
        {"n", "+7", ""},
        {"n", "", ""},
        {"code", "abcde", "The field \"code\" takes at most 4 characters: the text has 5."},
        {"code", "abcd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        // A new set for each case reads the row as the file holds it after the accepted values of
        // earlier cases. For that reason the comparison text is read anew in each round as well.
        ImmediateSet set(db, QStringLiteral("sized"), QStringLiteral("k"));
        const QString before = db.rows(QStringLiteral("select * from sized")).join(u',');
        set.rs->edit();
        set.rs->setValue(QLatin1String(c.field), QLatin1String(c.value));
        // An empty refusal begins with the terminating zero, which marks the case as accepted.
        const bool accepted = *c.refusal == 0;
        EXPECT_EQ(set.rs->post(), accepted);
        EXPECT_EQ(set.refusals, accepted ? QStringList() : QStringList{QLatin1String(c.refusal)});
        if (!accepted) {
            EXPECT_EQ(set.rs->asString(QLatin1String(c.field)), QLatin1String(c.value)) << "the input stays";
            EXPECT_EQ(db.rows(QStringLiteral("select * from sized")).join(u','), before);
        }
    }
}

// Two calendar rows with a blank volume and issue: a key that is blank names no row, so nothing is written.
TEST(RecordSetImmediateWrite, ABlankKeyIsNeverWritten)
{
    TestDb db(
        sampleRows() << QStringLiteral("insert into cross_issue_date values (NULL, 1960, NULL, 'a', NULL),"
                                       " (NULL, 1961, NULL, 'b', NULL)"));
    const QString blankVolume =
        QStringLiteral("The field \"volume\" is part of the key and cannot be empty.");
    // Both added rows have NULL in the key. SQLite allows this for a key that is not a single
    // integer column, and it does not treat two NULLs as duplicates.
    const QString sql = QStringLiteral("select * from cross_issue_date where volume is null");
    ImmediateSet set(db, QStringLiteral("cross_issue_date"), QStringLiteral("volume, issue"), sql);
    // Three ways to write with a blank key are tried: a change, a delete and a new row with an
    // issue but no volume. The volume comes first in the key and is blank in all three, so the
    // same message is expected three times.
    set.rs->edit();
    set.rs->setValue(QStringLiteral("notes"), QStringLiteral("x"));
    EXPECT_FALSE(set.rs->post());
    set.rs->cancel();
    EXPECT_FALSE(set.rs->deleteRecord());
    set.rs->insert();
    set.rs->setValue(QStringLiteral("issue"), QStringLiteral("5"));
    EXPECT_FALSE(set.rs->post());
    EXPECT_EQ(set.refusals, (QStringList{blankVolume, blankVolume, blankVolume}));
    // Neither row has changed, and the third has not been added.
    EXPECT_EQ(db.rows(QStringLiteral("select year, date, notes from cross_issue_date where volume is null")),
              (QStringList{"1960|a|", "1961|b|"}));
}

// Two rows alike in every column: a write that would change both changes none.
TEST(RecordSetImmediateWrite, AKeyThatMatchesSeveralRowsChangesNone)
{
    // The table has no primary key of its own, so nothing in the file keeps k unique. The set is
    // told to use k as its key all the same.
    TestDb db(sampleRows() << QStringLiteral("create table twice (k integer, v text)")
                           << QStringLiteral("insert into twice values (1, 'a'), (1, 'a')"));
    ImmediateSet set(db, QStringLiteral("twice"), QStringLiteral("k"));
    // Looking for k = 1 finds 2 rows, while a write is meant for exactly one. The update and the
    // delete must both leave the file as it was, and the set must keep both its rows.
    set.rs->edit();
    set.rs->setValue(1, QStringLiteral("c"));
    EXPECT_FALSE(set.rs->post());
    set.rs->cancel();
    EXPECT_FALSE(set.rs->deleteRecord());
    const QString twice =
        QStringLiteral("The key of the row matches 2 rows of the table \"twice\" instead of "
                       "one, so nothing was written.");
    EXPECT_EQ(set.refusals, (QStringList{twice, twice}));
    EXPECT_EQ(set.rs->recordCount(), 2);
    EXPECT_EQ(db.rows(QStringLiteral("select v from twice order by v")), (QStringList{"a", "a"}));
}

TEST(RecordSetImmediateWrite, ARowDeletedByAnotherProgramIsReportedNotLost)
{
    TestDb db(sampleRows());
    ImmediateSet set(db, QStringLiteral("authors"), QStringLiteral("pk_authors"));
    // The row is removed behind the set's back, after the set has read it. The set still shows it
    // and lets it be edited.
    db.exec(QStringLiteral("delete from authors where pk_authors = 1"));
    set.rs->edit();
    set.rs->setValue(1, QStringLiteral("Gone"));
    // The write finds no row with key 1. Without a check of the number of rows changed, this would
    // look like success and the user's input would be lost unnoticed.
    EXPECT_FALSE(set.rs->post());
    EXPECT_EQ(set.refusals,
              QStringList{QStringLiteral("The author was deleted by another program since it was "
                                         "read, so nothing was written.")});
    // The typed name stays on show, so the user can still copy it before refreshing.
    EXPECT_EQ(set.rs->state(), RecordSetState::Edit);
    EXPECT_EQ(set.rs->asString(1), QStringLiteral("Gone"));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from authors")), QStringLiteral("1"));
    // The pending value has no row to go to, so refresh() gives it up here and returns to Browse.
    // In SignalsFollowTheState it keeps a value that can be written.
    set.rs->refresh();
    EXPECT_EQ(set.rs->state(), RecordSetState::Browse);
    EXPECT_EQ(set.rs->recordCount(), 1) << "the row gone from the file leaves the set";
}

// Another program sets entry 1's title; the user changes its user notes: the title stays the other
// program's. When both change the same column, nothing is written until Refresh shows the file's row.
TEST(RecordSetImmediateWrite, AChangeByAnotherProgramIsNeverOverwritten)
{
    TestDb db(sampleRows());
    ImmediateSet set(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"));
    RecordSet& rs = *set.rs;
    // This comes after the set was opened, so the set still holds the old title, both on show and
    // for its comparison with the file.
    db.exec(QStringLiteral("update vek_idx set article_title = 'Retitled elsewhere' where pk_vek_idx = 1"));
    rs.edit();
    rs.setValue(QStringLiteral("user_notes"), QStringLiteral("my note"));
    // The notes are the one column the user changed and the other program did not touch them, so
    // the post goes through. Writing the whole row would have put the old title back.
    ASSERT_TRUE(rs.post());
    EXPECT_EQ(db.rows(QStringLiteral("select article_title, user_notes from vek_idx where pk_vek_idx = 1")),
              QStringList{QStringLiteral("Retitled elsewhere|my note")});

    rs.edit();
    // The post of the notes has not taken over the file's title. The set still compares with the
    // title it read at the opening, finds another one in the file and refuses.
    rs.setValue(QStringLiteral("article_title"), QStringLiteral("Mine"));
    EXPECT_FALSE(rs.post());
    const QString changed = QStringLiteral(
        "The index entry was changed by another program since it was read, so nothing was written. Your "
        "values are still shown; Refresh drops them and shows the index entry as the file holds it now.");
    EXPECT_EQ(set.refusals, QStringList{changed});
    EXPECT_EQ(rs.asString(QStringLiteral("article_title")), QStringLiteral("Mine"));
    // The refusal must not count as having seen the new title, or a repeated click on Post would
    // overwrite it.
    EXPECT_FALSE(rs.post()) << "a second Post does not write over the other program's change";
    EXPECT_EQ(db.scalar(QStringLiteral("select article_title from vek_idx where pk_vek_idx = 1")),
              QStringLiteral("Retitled elsewhere"));
    // Refreshing gives up "Mine" and takes the file's title, which then serves for later
    // comparisons.
    rs.refresh();
    EXPECT_EQ(rs.state(), RecordSetState::Browse);
    EXPECT_EQ(rs.asString(QStringLiteral("article_title")), QStringLiteral("Retitled elsewhere"));

    // A delete of a row another program changed since it was read deletes nothing either.
    db.exec(QStringLiteral("update vek_idx set page = 77 where pk_vek_idx = 2"));
    // From entry 1 to entry 2, whose page in the set is still the one from before the change to
    // 77.
    rs.next();
    // For a delete a difference in any column that changed since the reading matters, here the
    // page, since the whole row would go.
    EXPECT_FALSE(rs.deleteRecord());
    EXPECT_EQ(
        set.refusals.last(),
        QStringLiteral("The index entry was changed by another program since it was read, so it was not "
                       "deleted. Refresh shows the index entry as the file holds it now."));
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("4"));
    // The refresh keeps the cursor on entry 2 and shows page 77. The row in the set and the one in
    // the file agree again, so the next delete is carried out.
    rs.refresh();
    EXPECT_EQ(rs.asString(QStringLiteral("page")), QStringLiteral("77"));
    EXPECT_TRUE(rs.deleteRecord());
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from vek_idx")), QStringLiteral("3"));
}

// Bytes that a QString cannot carry: a leading byte-order mark and invalid UTF-8, kept when another column
// of the row is changed.
TEST(RecordSetImmediateWrite, AValueNotEditedKeepsItsBytes)
{
    TestDb db(
        sampleRows() << QStringLiteral("insert into authors values (3, cast(x'EFBBBF4A2E20536D697468' as "
                                       "text), cast(x'61FF62' as text))"));
    // The bytes are compared as hex texts, because a comparison of the shown texts would not
    // notice a lost mark or a replaced byte.
    const QString bytes =
        QStringLiteral("select hex(author_name), hex(notes) from authors where pk_authors = 3");
    const QStringList before = db.rows(bytes);
    ImmediateSet set(db, QStringLiteral("authors"), QStringLiteral("pk_authors"),
                     QStringLiteral("select * from authors where pk_authors = 3"));
    set.rs->edit();
    // Every value set from here on ends up equal to what the set shows. No column may count as
    // changed, or the shown text would be written over bytes it cannot represent.
    set.rs->setValue(0, QStringLiteral("3"));        // the same key, as text
    set.rs->setValue(1, set.rs->asString(1));        // the name as shown, without its mark
    set.rs->setValue(2, set.rs->asString(2) + u'x'); // then the notes changed, and changed back
    set.rs->setValue(2, set.rs->asString(2).chopped(1));
    ASSERT_TRUE(set.rs->post());
    EXPECT_EQ(db.rows(bytes), before);
    // The delete compares the file's row with the row as read. A comparison through QString would
    // not match the stored bytes, and the row would be reported as changed.
    EXPECT_TRUE(set.rs->deleteRecord()) << "the row is found by the bytes it holds";
}

// The limit counts characters as SQLite's length() does, not the UTF-16 units that QString::size()
// returns.
TEST(RecordSetImmediateWrite, TextsAreStoredAsTypedAndLimitedInCharacters)
{
    TestDb db(sampleRows());
    ImmediateSet set(db, QStringLiteral("cross_issue_date"), QStringLiteral("volume, issue"));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x82"); // a steam locomotive, two UTF-16 units
    set.rs->edit();
    // 254 letters and the emoji make 255 characters, though the QString has a size of 256. The
    // text just fits and must be accepted.
    set.rs->setValue(QStringLiteral("date"), QString(254, u'd') + emoji);
    ASSERT_TRUE(set.rs->post()) << set.rs->lastError().toStdString();
    // SQLite counts 255, and the last character is still whole with its four UTF-8 bytes.
    EXPECT_EQ(db.scalar(QStringLiteral("select length(date) || ' ' || hex(substr(date, 255)) from "
                                       "cross_issue_date where volume = 1 and issue = 1")),
              QStringLiteral("255 F09F9A82"));
    set.rs->edit();
    // One letter more gives 256 characters, one above the limit. The message counts characters too
    // and says 256, not 257.
    set.rs->setValue(QStringLiteral("date"), QString(255, u'd') + emoji);
    EXPECT_FALSE(set.rs->post());
    EXPECT_EQ(set.refusals.last(),
              QStringLiteral("The field \"date\" takes at most 255 characters: the text has 256."));
}

// Every post used to leave a copy of the row behind: 1,000 edits of a 4-row table grew it to 131 KB.
TEST(RecordSetStorage, ReplacedRowsAreReclaimedWhenWritten)
{
    TestDb db(sampleRows());
    // One cycle replaces the page of the current row and writes it. An ASSERT inside the lambda
    // leaves the lambda alone, so the checks after the call still run.
    const auto editPage = [](RecordSet& rs, int cycles) {
        for (int i = 0; i < cycles; ++i) {
            rs.edit();
            rs.setValue(QStringLiteral("page"), QString::number(i));
            ASSERT_TRUE(rs.post());
            ASSERT_TRUE(rs.applyUpdates());
        }
    };
    // Fifty cycles leave some 1,700 bytes of old copies behind unless they are reclaimed.
    ImmediateSet immediate(db, QStringLiteral("vek_idx"), QStringLiteral("pk_vek_idx"));
    // The limit is relative to the size after opening, so it does not depend on how many bytes a
    // row takes.
    const size_t before = immediate.rs->memoryUsed();
    editPage(*immediate.rs, 50);
    EXPECT_LT(immediate.rs->memoryUsed(), 4 * before);
    // Reclaiming must not damage what is in use: the edited row shows the page of the last cycle,
    // 49, and the last row, which was not edited, still gives its title.
    EXPECT_EQ(immediate.rs->asString(QStringLiteral("page")), QStringLiteral("49"));
    EXPECT_EQ(immediate.rs->valueAt(3, 8), QStringLiteral("O'Brien's lathe clock"));
    EXPECT_EQ(db.scalar(QStringLiteral("select page from vek_idx where pk_vek_idx = 1")),
              QStringLiteral("49"));

    // The same for rows without a file, with 1,000 cycles on 4 equal rows. No key is set, and an
    // in-memory set accepts edits without one.
    RecordSet memory;
    memory.openInMemory(
        {{QStringLiteral("page"), FieldKind::Integer}, {QStringLiteral("title")}},
        std::vector<std::vector<QString>>(4, {QStringLiteral("1"), QStringLiteral("A title")}));
    const size_t held = memory.memoryUsed();
    editPage(memory, 1000);
    EXPECT_LT(memory.memoryUsed(), 4 * held);
}
