/*
 * Checks the SQLite layer: how values are bound and read, how transactions end, how the program's
 * own LIKE matches, and what an error says and whether it names the file. The tests open a
 * SqliteDb on the file of a TestDb and read the outcome on the same connection, or through the
 * TestDb to see what reached the file. For LIKE, likeMatches() is held against a plain in-memory
 * connection that still has SQLite's built-in version. Tests of failures put a FaultVfs under the
 * file, which has to exist before the connection is opened.
 */
#include "db/Sqlite.h"

#include "db/SqliteLike.h"
#include "db/SqliteLockScope.h"
#include "support/Errors.h"
#include "support/FaultVfs.h"
#include "support/TestDb.h"

#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The first column of the first row of sql on conn, with the parameters bound, as text.
QString scalar(SqliteDb& conn, const QString& sql, const QVariantList& params = {})
{
    SqliteStmt stmt(conn, sql);
    stmt.bind(params);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. The
    // text is read up to its first NUL, so a caller that cares about a NUL has to select hex().
    EXPECT_TRUE(stmt.step());
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt.handle(), 0)));
}

// The DbError that f raises; fails the test when it raises none.
DbError dbErrorOf(const std::function<void()>& f)
{
    // Only a DbError is caught; any other exception goes on to GoogleTest and fails the test
    // there.
    try {
        f();
    } catch (const DbError& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return DbError(QString());
}

TEST(SqliteBind, ATextWithANulKeepsEveryByte)
{
    TestDb db;
    SqliteDb conn;
    conn.open(db.path());
    // e is 65, the NUL is 00 and each z is 7A, so a binding that stopped at the NUL would give
    // only 65.
    const QString value = QStringLiteral("e") + QChar(0) + QStringLiteral("zzz");
    EXPECT_EQ(scalar(conn, QStringLiteral("select hex(?)"), {value}), QStringLiteral("65007A7A7A"));
}

// typeAndHex is SQLite's typeof(), a bar and the value: hex for a text, otherwise the value as
// SQLite writes it. The text abc gives text|616263, and NULL gives null| with nothing after the
// bar.
struct BindCase {
    const char* name;
    QVariant value;
    SqliteStmt::EmptyText empty;
    const char* typeAndHex;
};

TEST(SqliteBind, EachKindOfValueKeepsItsType)
{
    TestDb db;
    SqliteDb conn;
    conn.open(db.path());
    using E = SqliteStmt::EmptyText;
    // The choice for empty texts does not touch the other kinds: an invalid QVariant is NULL even
    // with AsText. 1 << 40 does not fit in 32 bits, so it shows that the full 64 bits are bound.
    const BindCase cases[] = {
        {"invalid", QVariant(), E::AsText, "null|"},
        {"empty text as NULL", QString(), E::AsNull, "null|"},
        {"empty text kept", QStringLiteral(""), E::AsText, "text|"},
        {"integer", qint64(1) << 40, E::AsNull, "integer|1099511627776"},
        {"int", 7, E::AsNull, "integer|7"},
        {"double", 2.5, E::AsNull, "real|2.5"},
        {"text", QStringLiteral("abc"), E::AsNull, "text|616263"},
    };
    for (const BindCase& c : cases) {
        // ?1 names the same parameter at each place, so one bound value serves the whole
        // expression. ifnull() is needed because joining a NULL with || would make the entire
        // result NULL.
        SqliteStmt st(conn, QStringLiteral("select typeof(?1) || '|' || case typeof(?1) when 'text' then "
                                           "hex(?1) else ifnull(?1, '') end"));
        st.bind({c.value}, c.empty);
        ASSERT_TRUE(st.step()) << c.name;
        EXPECT_EQ(st.columnText(0), QString::fromLatin1(c.typeAndHex)) << c.name;
    }
}

TEST(SqliteBind, SingleBindsResetAndClearBindings)
{
    TestDb db;
    SqliteDb conn;
    conn.open(db.path());
    SqliteStmt st(conn, QStringLiteral("select typeof(?1), typeof(?2), ?3, ?4 || ?5"));
    st.bindText(1, QString());
    st.bindNull(2);
    st.bindInt64(3, -5);
    const std::string stays = "stat";
    st.bindStaticText(4, stays);
    // The length is given because a string_view made from the bare literal would end at the NUL.
    // Joined to "stat" it makes 8 bytes, with the NUL as the seventh.
    st.bindText(5, std::string_view("ic\0x", 4));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), QStringLiteral("text")) << "the empty text is not NULL";
    EXPECT_EQ(st.columnText(1), QStringLiteral("null"));
    EXPECT_EQ(st.columnInt64(2), -5);
    EXPECT_EQ(st.columnTextView(3), std::string_view("static\0x", 8));
    // The select yields a single row, so the second step reports the end.
    EXPECT_FALSE(st.step());
    // A reset statement runs again with its bindings; cleared bindings are NULL.
    st.reset();
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnInt64(2), -5);
    st.reset();
    st.clearBindings();
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnText(0), QStringLiteral("null"));
    EXPECT_TRUE(st.isNull(2));
    // A NULL column differs from an empty text: the QString is null, and the view has no data
    // pointer.
    EXPECT_TRUE(st.columnText(2).isNull());
    EXPECT_EQ(st.columnTextView(2).data(), nullptr);
}

TEST(SqliteColumns, TypedAccessNamesAndDeclaredTypes)
{
    TestDb db({QStringLiteral("insert into authors (pk_authors, author_name) values (3, 'Ann')")});
    SqliteDb conn;
    conn.open(db.path());
    // One column for each of SQLite's storage classes: integer, text, real, blob and NULL.
    SqliteStmt st(conn, QStringLiteral("select pk_authors, author_name, 1.5, x'00ff', null from authors"));
    ASSERT_EQ(st.columnCount(), 5);
    EXPECT_EQ(st.columnName(1), QStringLiteral("author_name"));
    EXPECT_FALSE(st.columnDeclType(0).isEmpty());
    EXPECT_TRUE(st.columnDeclType(2).isEmpty()) << "an expression has no declared type";
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnType(0), SQLITE_INTEGER);
    EXPECT_EQ(st.columnValue(0), QVariant(qint64(3)));
    EXPECT_EQ(st.columnValue(1), QVariant(QStringLiteral("Ann")));
    EXPECT_EQ(st.columnDouble(2), 1.5);
    // The size is passed because the first byte is zero and would otherwise end the array at once.
    EXPECT_EQ(st.columnValue(3), QVariant(QByteArray("\0\xff", 2)));
    EXPECT_FALSE(st.columnValue(4).isValid());
}

// Whether another connection of the file can take the write lock now.
bool anotherCanWrite(const TestDb& db)
{
    SqliteDb other;
    other.open(db.path());
    // Without a wait the answer comes at once; with a timeout each refused lock would hold up the
    // test.
    other.setBusyTimeout(0);
    // begin immediate takes the write lock without writing anything, and execRaw() hands back the
    // result code, so a refusal is an answer here and not an error. The rollback gives the lock
    // back.
    if (other.execRaw("begin immediate") != SQLITE_OK)
        return false;
    other.execRaw("rollback");
    return true;
}

TEST(SqliteTransaction, RollsBackUnlessCommitted)
{
    TestDb db;
    SqliteDb conn;
    conn.open(db.path());
    const QString insert = QStringLiteral("insert into authors (author_name) values ('x')");
    {
        // Left without a commit, so the end of the scope has to undo the insert and return the
        // connection to autocommit.
        SqliteTransaction t(conn);
        conn.exec(insert);
        EXPECT_TRUE(t.isActive());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from authors")), QStringLiteral("0"));
    EXPECT_TRUE(conn.inAutocommit());
    {
        SqliteTransaction t(conn);
        conn.exec(insert);
        EXPECT_EQ(conn.changes(), 1);
        t.commit();
        EXPECT_FALSE(t.isActive());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from authors")), QStringLiteral("1"));
    {
        // One row is there from the block before. The first insert is undone and the second is
        // kept, which makes 2; a second rollback at the end of the scope would leave 1.
        SqliteTransaction t(conn);
        conn.exec(insert);
        t.rollback();
        EXPECT_FALSE(t.isActive());
        // What was rolled back is not rolled back again: this write is outside the transaction.
        conn.exec(insert);
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from authors")), QStringLiteral("2"));
}

TEST(SqliteTransaction, DeferredWaitsForItsFirstWriteImmediateLocksAtOnce)
{
    TestDb db;
    SqliteDb conn;
    conn.open(db.path());
    {
        // A plain begin takes no lock yet, so the other connection can still write until the
        // insert asks for the write lock.
        const SqliteTransaction deferred(conn);
        EXPECT_TRUE(anotherCanWrite(db));
        conn.exec(QStringLiteral("insert into authors (author_name) values ('x')"));
        EXPECT_FALSE(anotherCanWrite(db));
    }
    {
        const SqliteTransaction immediate(conn, SqliteTransaction::Behaviour::Immediate);
        EXPECT_FALSE(anotherCanWrite(db));
    }
    // Both transactions ended with their scopes, and their locks went with them.
    EXPECT_TRUE(anotherCanWrite(db));
}

TEST(SqliteTransaction, ATransactionThatSqliteEndedIsLeftAlone)
{
    TestDb db;
    FaultVfs vfs;
    vfs.watch(db.path());
    SqliteDb conn;
    conn.open(db.path());
    {
        SqliteTransaction t(conn);
        conn.exec(QStringLiteral("insert into authors (author_name) values ('x')"));
        // Set after the insert, so that the insert succeeds and the commit is the step that fails.
        vfs.failWritesAfter(0);
        EXPECT_THROW(t.commit(), DbError);
        // Lifted while t still exists, so its destructor runs on a file that can be written again.
        vfs.clear();
        // The destructor rolls back (or finds nothing to roll back) without raising.
    }
    EXPECT_TRUE(conn.inAutocommit());
    conn.exec(QStringLiteral("insert into authors (author_name) values ('y')"));
    // Only y is there: the failed commit left nothing of x behind, and the connection could still
    // be used.
    EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(author_name) from authors")),
              QStringLiteral("y"));
}

// SQLite's own LIKE, on a connection of its own.
class SqlitesOwnLike {
public:
    SqlitesOwnLike()
    {
        sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(m_db, "select ? like ?", -1, &m_stmt, nullptr);
    }
    // The statement has to be finalized first: sqlite3_close() refuses to close a connection that
    // still has one.
    ~SqlitesOwnLike()
    {
        sqlite3_finalize(m_stmt);
        sqlite3_close(m_db);
    }
    // Takes the pattern first, like likeMatches(), while the SQL has the text on the left, so the
    // text is parameter 1 and the pattern parameter 2.
    bool operator()(const QByteArray& pattern, const QByteArray& text)
    {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(m_stmt);
        sqlite3_bind_text(m_stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(m_stmt, 2, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_step(m_stmt);
        return sqlite3_column_int(m_stmt, 0) != 0;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

struct LikeCase {
    const char* pattern;
    const char* text;
    bool matches;
};

TEST(SqliteLike, ContainsPatternWithANulFindsOnlyTextsHoldingIt)
{
    TestDb db({QStringLiteral("insert into subjects (subject) values ('engine'), ('e'), ('zzz')")});
    SqliteDb conn;
    conn.open(db.path());
    const QString nul = QString(QChar(0));
    // A match that stopped at the NUL would see only %e and would count engine and e; none of the
    // three rows holds the whole sequence.
    const QString pattern = QStringLiteral("%e") + nul + QStringLiteral("zzz%");
    EXPECT_EQ(scalar(conn, QStringLiteral("select count(*) from subjects where subject like ?"), {pattern}),
              QStringLiteral("0"));
    // The blob 65 00 cast to text is an e followed by a NUL, so the new row holds exactly the
    // sequence searched for.
    conn.exec(QStringLiteral("insert into subjects (subject) values (cast(x'6500' as text) || 'zzz')"));
    EXPECT_EQ(scalar(conn, QStringLiteral("select count(*) from subjects where subject like ?"), {pattern}),
              QStringLiteral("1"));
    // Capitals make no difference, so engine, e and the row with the NUL count, and zzz does not.
    EXPECT_EQ(scalar(conn, QStringLiteral("select count(*) from subjects where subject like ?"),
                     {QStringLiteral("%E%")}),
              QStringLiteral("3"));
    EXPECT_EQ(scalar(conn, QStringLiteral("select ifnull(null like '%', 'null')")), QStringLiteral("null"));
}

TEST(SqliteLike, AgreesWithSqlitesOwnLikeOnTextsWithoutNul)
{
    // The less obvious rules: _ takes one character and not one byte, so it matches é; only ASCII
    // letters are equal across case, so É and é differ; _%_ needs at least two characters.
    const LikeCase cases[] = {
        {"%", "", true},        {"", "", true},           {"_", "", false},     {"a", "A", true},
        {"%b%", "ABC", true},   {"a_c", "abc", true},     {"a_c", "ac", false}, {"_", "é", true},
        {"É", "é", false},      {"%%a", "ba", true},      {"a%", "ab", true},   {"%a", "ab", false},
        {"%a%b", "xaxb", true}, {"%ab%ab", "abab", true}, {"_%_", "a", false},  {"%_%", "ß", true},
    };
    SqlitesOwnLike builtIn;
    for (const LikeCase& c : cases) {
        const QByteArray p(c.pattern), t(c.text);
        EXPECT_EQ(likeMatches(p.constData(), size_t(p.size()), t.constData(), size_t(t.size())), c.matches)
            << c.pattern << " / " << c.text;
        // SQLite is held to the same table, which proves the expected values themselves.
        EXPECT_EQ(builtIn(p, t), c.matches) << c.pattern << " / " << c.text;
    }
    // Random patterns and texts over a small alphabet with the wildcards, capitals, two-byte letters and
    // bytes that are no valid UTF-8.
    const QByteArrayList alphabet = {"a",        "A", "b",    "%",    "_",   "\xc3\xa9",
                                     "\xc3\x89", "'", "\xff", "\x80", "\xc3"};
    // A fixed seed gives the same sequence in each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    auto randomText = [&](int maxLen) {
        QByteArray s;
        // bounded() leaves out its upper limit, so the + 1 allows 0 to maxLen pieces. A piece may
        // have two bytes, so the length in bytes can be greater.
        for (int n = int(rng.bounded(maxLen + 1)); n > 0; --n)
            s += alphabet[int(rng.bounded(alphabet.size()))];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        // The wildcards are replaced in the text only, so they stand just in the patterns.
        const QByteArray p = randomText(6), t = randomText(8).replace('%', 'b').replace('_', 'a');
        ASSERT_EQ(likeMatches(p.constData(), size_t(p.size()), t.constData(), size_t(t.size())),
                  builtIn(p, t))
            << p.constData() << " / " << t.constData();
    }
}

// LIKE ... ESCAPE is ours too: it agrees with SQLite's own where there is no NUL, and keeps a NUL where
// SQLite's own stops at it.
TEST(SqliteLike, WithAnEscapeAgreesWithSqlitesOwnAndKeepsANul)
{
    sqlite3* plain = nullptr;
    sqlite3_open_v2(":memory:", &plain, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* builtIn = nullptr;
    sqlite3_prepare_v2(plain, "select ?1 like ?2 escape ?3", -1, &builtIn, nullptr);
    auto own = [&](const QByteArray& p, const QByteArray& t, const QByteArray& e) {
        sqlite3_reset(builtIn);
        sqlite3_bind_text(builtIn, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(builtIn, 2, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(builtIn, 3, e.constData(), int(e.size()), SQLITE_TRANSIENT);
        sqlite3_step(builtIn);
        return sqlite3_column_int(builtIn, 0) != 0;
    };
    // There is no column for the expected result: SQLite's own answer is the measure. The cases
    // include an escape at the very end of the pattern, an escaped escape, and a letter or the
    // two-byte é as the escape. With x as the escape, xxa stands for the text xa.
    const char* const cases[][3] = {
        {"50\\%", "50%", "\\"},   {"50\\%", "500", "\\"}, {"%\\_%", "a_b", "\\"},   {"%\\_%", "ab", "\\"},
        {"a\\\\b", "a\\b", "\\"}, {"a\\", "a", "\\"},     {"%a\\", "xa", "\\"},     {"x%x", "x%", "x"},
        {"xxa", "xa", "x"},       {"%é%%", "café%", "é"}, {"é_", "_", "é"},         {"%%", "", "\\"},
        {"\\%%", "%abc", "\\"},   {"%\\%", "abc%", "\\"}, {"a%\\%b", "aX%b", "\\"}, {"_\\_", "a_", "\\"},
    };
    for (const auto& [pattern, text, escape] : cases) {
        const QByteArray p(pattern), t(text), e(escape);
        EXPECT_EQ(likeMatches(p.constData(), size_t(p.size()), t.constData(), size_t(t.size()), e.constData(),
                              size_t(e.size())),
                  own(p, t, e))
            << pattern << " / " << text << " escape " << escape;
    }
    // The statement goes before its connection, as sqlite3_close() requires.
    sqlite3_finalize(builtIn);
    sqlite3_close(plain);

    // The bytes are a, 5, b, NUL, _ and z. The pattern below asks for b, NUL, a literal _ and z,
    // so only this row matches. Cut off at the NUL the pattern would be %b, which a5b matches too.
    TestDb db(
        {QStringLiteral("insert into subjects (subject) values (cast(x'613562005f7a' as text)), ('a5b')")});
    SqliteDb conn;
    conn.open(db.path());
    const QString nul = QString(QChar(0));
    EXPECT_EQ(scalar(conn, QStringLiteral("select count(*) from subjects where subject like ? escape '!'"),
                     {QStringLiteral("%b") + nul + QStringLiteral("!_z")}),
              QStringLiteral("1"))
        << "the NUL and what follows it count";
    // Differs from the search before only after the NUL, so a count of 0 shows that those
    // characters are compared.
    EXPECT_EQ(scalar(conn, QStringLiteral("select count(*) from subjects where subject like ? escape '!'"),
                     {QStringLiteral("%b") + nul + QStringLiteral("!_y")}),
              QStringLiteral("0"));
    // An escape has to be a single character; two are an error, not a failed match.
    EXPECT_THROW(scalar(conn, QStringLiteral("select 'a' like 'a' escape 'xy'")), DbError);
}

// Found by fuzzing: a lead byte followed by bytes that continue no character is one character to SQLite.
TEST(SqliteLike, BytesThatAreNoValidUtf8AreReadAsSqliteReadsThem)
{
    const QByteArray input = QByteArray::fromBase64("XyX///9fJV8f///D//9fJV8f///DLw==");
    // The first 0x1f byte parts the pattern from the text and belongs to neither.
    const qsizetype split = input.indexOf('\x1f');
    const QByteArray cases[][2] = {
        {input.left(split), input.mid(split + 1)},
        {"_", "\xff\x80\x80"},
        {"\xff", "\xfe"}, // both read as U+FFFD
        {"%\xc3%", "a\xc3\xa9"},
        {"\x80_", "\x80\x80"},
    };
    // The cases list no results; what SQLite answers for the same bytes is what is expected.
    SqlitesOwnLike builtIn;
    for (const auto& [pattern, text] : cases)
        EXPECT_EQ(
            likeMatches(pattern.constData(), size_t(pattern.size()), text.constData(), size_t(text.size())),
            builtIn(pattern, text))
            << pattern.toHex().toStdString() << " / " << text.toHex().toStdString();
}

TEST(SqliteLike, APatternOfManyPercentSignsIsMatchedWithoutBacktrackingWithoutEnd)
{
    // 5000 times %a and then %b, against 20000 letters a: every %a finds its place and only the b
    // is missing. Trying all ways to share the letters among the % signs would not end in any
    // useful time. Returning to the latest % is enough, because giving an earlier one more text
    // leaves less for the rest.
    QByteArray pattern;
    for (int i = 0; i < 5000; ++i)
        pattern += "%a";
    pattern += "%b";
    const QByteArray text(20000, 'a');
    EXPECT_FALSE(
        likeMatches(pattern.constData(), size_t(pattern.size()), text.constData(), size_t(text.size())));
    // With one b at the end the same pattern matches, so the result above is not a blanket
    // refusal. The joined text is a temporary that lives until the call has returned, and it is
    // one byte longer than text.
    EXPECT_TRUE(likeMatches(pattern.constData(), size_t(pattern.size()), (text + 'b').constData(),
                            size_t(text.size() + 1)));
}

// start is compared with the beginning of the error text only; namesFile says whether where() must
// hold the path of the database or be empty.
struct ErrorCase {
    const char* name;
    QString sql;
    const char* start;
    bool namesFile;
};

// The error box adds a "File:" line only for the errors of the file itself; a statement that SQLite
// refuses is the statement's fault.
TEST(SqliteErrors, AStatementErrorNeverBlamesTheFile)
{
    TestDb db;
    SqliteDb conn;
    conn.open(db.path());
    // The pattern of 50001 characters is one over SQLite's default limit of 50000. A missing table
    // or column does name the file, since the tables are part of it; the other three statements
    // would fail on any database.
    const ErrorCase cases[] = {
        {"syntax", QStringLiteral("selec 1"), "SQLITE_ERROR - near \"selec\": syntax error", false},
        {"pattern too long", QStringLiteral("select 'a' like '%1'").arg(QString(50001, u'x')),
         "SQLITE_ERROR - LIKE or GLOB pattern too complex", false},
        {"nesting",
         QStringLiteral("select ") + QStringLiteral("(").repeated(500) + u'1' +
             QStringLiteral(")").repeated(500),
         "SQLITE_ERROR - parser stack overflow", false},
        {"missing table", QStringLiteral("select * from v_none"), "SQLITE_ERROR - no such table: v_none",
         true},
        {"missing column", QStringLiteral("select no_col from authors"),
         "SQLITE_ERROR - no such column: no_col", true},
    };
    for (const ErrorCase& c : cases) {
        // Preparing and stepping both belong inside: a syntax error comes up when the statement is
        // prepared, the pattern that is too long only when it runs.
        const DbError e = dbErrorOf([&] {
            SqliteStmt stmt(conn, c.sql);
            stmt.step();
        });
        EXPECT_TRUE(e.text().startsWith(QLatin1String(c.start))) << c.name << ": " << e.text().toStdString();
        EXPECT_EQ(e.where(), c.namesFile ? db.path() : QString()) << c.name;
    }
}

TEST(SqliteErrors, AFullDiskOrAReadOnlyFileNamesTheFile)
{
    TestDb db;
    FaultVfs vfs;
    vfs.watch(db.path());
    SqliteDb conn;
    conn.open(db.path());
    const QString insert = QStringLiteral("insert into authors (author_name) values ('x')");
    vfs.failWritesAfter(0);
    DbError e = dbErrorOf([&] { conn.exec(insert); });
    EXPECT_EQ(e.text(), QStringLiteral("SQLITE_FULL - database or disk is full"));
    EXPECT_EQ(e.where(), db.path());
    vfs.clear();
    conn.close();
    // Set while the connection is closed, so that the file is already read-only when it is opened
    // again. The opening itself succeeds, and the insert is what fails.
    vfs.setReadOnly(true);
    conn.open(db.path());
    e = dbErrorOf([&] { conn.exec(insert); });
    EXPECT_EQ(e.text(), QStringLiteral("SQLITE_READONLY - attempt to write a readonly database"));
    EXPECT_EQ(e.where(), db.path());
}

TEST(SqliteLock, AFileLockedPastTheTimeoutSaysAnotherProgramHoldsIt)
{
    TestDb db;
    FaultVfs vfs;
    vfs.watch(db.path());
    // Waiting is counted by the VFS without being slept through, so the test can measure the full
    // timeout and still end quickly.
    vfs.setInstantSleep(true);
    vfs.failOn(FaultVfs::Lock);
    // The whole message is compared, so a change of its wording has to be made here too.
    const QString expected =
        QStringLiteral("The database file \"VeK_idx.db\" in the folder \"%1\" is locked: "
                       "another program holds it. Wait until that program is done with it, or "
                       "close it, and try again.")
            .arg(QDir::toNativeSeparators(db.dir()));
    SqliteDb conn;
    {
        const SqliteLockScope scope;
        EXPECT_EQ(errorOf([&] { conn.open(db.path()); }), expected);
        const qint64 once = vfs.sleptMicroseconds();
        // The timeout is in milliseconds and the count in microseconds, so a factor of 1000 would
        // be exact; 900 and 1100 allow a tenth either way. A timeout of 2000 ms would have to give
        // 1800000 to 2200000.
        EXPECT_GE(once, qint64(kBusyTimeoutMs) * 900);
        EXPECT_LE(once, qint64(kBusyTimeoutMs) * 1100);
        // Within the scope the file is tried again, but not waited for.
        EXPECT_EQ(errorOf([&] { conn.open(db.path()); }), expected);
        // An unchanged total shows that the second attempt failed without any wait.
        EXPECT_EQ(vfs.sleptMicroseconds(), once);
        vfs.clear();
        conn.open(db.path());
        EXPECT_TRUE(conn.isOpen()) << "a lock given up is noticed at the next opening";
        conn.close();
    }
    vfs.failOn(FaultVfs::Lock);
    // The count runs on from the earlier attempts, so only its growth belongs to this opening.
    const qint64 before = vfs.sleptMicroseconds();
    EXPECT_EQ(errorOf([&] { conn.open(db.path()); }), expected);
    EXPECT_GE(vfs.sleptMicroseconds() - before, qint64(kBusyTimeoutMs) * 900) << "outside a scope it waits";
}

} // namespace
