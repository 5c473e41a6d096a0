#include "query/SearchIndex.h"

#include "common/AppError.h"
#include "db/Sqlite.h"
#include "query/FindQuery.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

namespace {

// How many articles one step of the build reads: each step is a transaction of its own, so that the
// program's writers never wait long for the builder.
constexpr int buildStep = 20000;

const char* const schema[] = {
    "attach database ':memory:' as find",
    ("create virtual table find.find_text using fts5(article_title, notes, user_notes, author_name, subject, "
     "numbers, tokenize = 'unicode61 remove_diacritics 2')"),
    // What each article was when the index read it, to find the rows another program changed.
    "create table find.find_row (pk integer primary key, h integer)",
    "create table find.find_author (pk integer primary key, name text)",
    "create table find.find_subject (pk integer primary key, subject text)",
    "create table find.find_issue (volume, issue, year)",
};

// The indexed values of the articles of v_vek_idx chosen by the condition (on its column pk_vek_idx).
QString indexArticles(const char* condition)
{
    return QStringLiteral(
               "insert into find.find_text (rowid, article_title, notes, user_notes, author_name, "
               "subject, numbers) select pk_vek_idx, article_title, notes, user_notes, author_name, "
               "subject, coalesce(line, '') || ' ' || coalesce(volume, '') || ' ' || "
               "coalesce(issue, '') || ' ' || coalesce(year, '') from main.v_vek_idx where ") +
           QLatin1String(condition);
}

// The fingerprints of the rows of vek_idx chosen by the condition (on its rowid).
QString fingerprintArticles(const char* condition)
{
    return QStringLiteral(
               "insert into find.find_row select rowid, find_hash(line, volume, issue, page, "
               "cod_author, cod_subject, article_title, notes, user_notes) from main.vek_idx where ") +
           QLatin1String(condition);
}

const char* const copyIssues =
    "insert into find.find_issue select volume, issue, year from main.cross_issue_date";

// A fingerprint of a row: a hash of the type and value of every argument. It is only ever compared within
// one run of the program.
void findHash(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    size_t h = 0;
    auto mix = [&h](size_t v) { h = (h ^ v) * 1099511628211ull + 0x9e3779b97f4a7c15ull; };
    for (int i = 0; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        mix(size_t(type));
        if (type == SQLITE_INTEGER) {
            mix(size_t(sqlite3_value_int64(argv[i])));
        } else if (type != SQLITE_NULL) {
            const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[i]));
            mix(std::hash<std::string_view>{}(std::string_view(bytes, size_t(sqlite3_value_bytes(argv[i])))));
        }
    }
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(h));
}

void registerHash(SqliteDb& db)
{
    const int rc = sqlite3_create_function_v2(db.handle(), "find_hash", -1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                              findHash, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(db.errorText(rc));
}

// Runs a statement to its end.
void run(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    SqliteStmt st(db, sql);
    st.bind(params);
    while (st.step()) {
    }
}

// The first column of every row, as integers.
std::vector<qint64> column(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    SqliteStmt st(db, sql);
    st.bind(params);
    std::vector<qint64> values;
    while (st.step())
        values.push_back(sqlite3_column_int64(st.handle(), 0));
    return values;
}

qint64 scalar(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    const std::vector<qint64> values = column(db, sql, params);
    return values.empty() ? 0 : values.front();
}

qint64 dataVersion(SqliteDb& db)
{
    return scalar(db, QStringLiteral("pragma main.data_version"));
}

// The articles added, changed or deleted since the index read them: the rows of the file and those of the
// index, both in key order, are compared side by side in one pass.
std::vector<qint64> changedArticles(SqliteDb& db)
{
    SqliteStmt now(
        db, QStringLiteral("select rowid, find_hash(line, volume, issue, page, cod_author, cod_subject, "
                           "article_title, notes, user_notes) from main.vek_idx order by rowid"));
    SqliteStmt was(db, QStringLiteral("select pk, h from find.find_row order by pk"));
    std::vector<qint64> changed;
    bool inFile = now.step();
    bool inIndex = was.step();
    auto key = [](SqliteStmt& st) { return sqlite3_column_int64(st.handle(), 0); };
    auto hash = [](SqliteStmt& st) { return sqlite3_column_int64(st.handle(), 1); };
    while (inFile || inIndex) {
        if (inFile && (!inIndex || key(now) < key(was))) {
            changed.push_back(key(now)); // added
            inFile = now.step();
        } else if (!inFile || key(was) < key(now)) {
            changed.push_back(key(was)); // deleted
            inIndex = was.step();
        } else {
            if (hash(now) != hash(was))
                changed.push_back(key(now));
            inFile = now.step();
            inIndex = was.step();
        }
    }
    return changed;
}

QString jsonList(const std::vector<qint64>& values)
{
    QJsonArray array;
    for (const qint64 v : values)
        array.append(v);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void sortUnique(std::vector<qint64>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

QString text(sqlite3_stmt* st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                             sqlite3_column_bytes(st, col));
}

} // namespace

SearchIndex::SearchIndex(QObject* parent) : QObject(parent)
{
    // Noted on the writer's thread while its commit ends; taken in when followChanges() runs.
    m_feed = connect(
        &ChangeFeed::instance(), &ChangeFeed::committed, this,
        [this](const TableChanges& changes) { noteChanges(changes); }, Qt::DirectConnection);
}

SearchIndex::~SearchIndex()
{
    disconnect(m_feed);
    close();
}

void SearchIndex::open(const QString& path, Build build)
{
    close();
    auto reader = std::make_unique<SqliteDb>();
    reader->open(path);
    m_reader = std::move(reader);
    m_path = path;
    m_stop = false;
    if (build == Build::Background)
        startBuild();
}

void SearchIndex::startBuild()
{
    if (!m_reader || m_buildStarted)
        return;
    m_buildStarted = true;
    m_builder = std::thread([this, path = m_path] { build(path); });
}

void SearchIndex::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_building)
            sqlite3_interrupt(m_building);
    }
    if (m_builder.joinable())
        m_builder.join();
    m_index.reset();
    m_built.reset();
    m_reader.reset();
    m_buildStarted = false;
    m_buildError.clear();
    m_noted = {};
}

void SearchIndex::build(const QString& path)
{
    auto db = std::make_unique<SqliteDb>();
    QString error;
    qint64 version = 0;
    try {
        db->open(path);
        {
            const std::lock_guard lock(m_mutex);
            m_building = db->handle();
        }
        version = fill(*db);
    } catch (const AppError& e) {
        error = e.text();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_building = nullptr;
        if (!m_stop) {
            if (error.isEmpty()) {
                m_built = std::move(db);
                m_builtVersion = version;
            } else {
                m_buildError = error;
            }
        }
    }
    // Closed only now that close() can no longer interrupt it.
    db.reset();
    if (!m_stop)
        emit buildFinished();
}

qint64 SearchIndex::fill(SqliteDb& db)
{
    registerHash(db);
    for (const char* statement : schema)
        db.exec(QString::fromLatin1(statement));
    const qint64 version = dataVersion(db);
    {
        SqliteTransaction t(db);
        db.exec(
            QStringLiteral("insert into find.find_author select pk_authors, author_name from main.authors"));
        db.exec(
            QStringLiteral("insert into find.find_subject select pk_subjects, subject from main.subjects"));
        db.exec(QString::fromLatin1(copyIssues));
        t.commit();
    }
    const qint64 total = scalar(db, QStringLiteral("select count(*) from main.vek_idx"));
    emit buildProgress(0, total);
    const QString stepEnd =
        QStringLiteral("select rowid from main.vek_idx where rowid > ?1 order by rowid limit 1 offset %1")
            .arg(buildStep - 1);
    const QString indexStep = indexArticles("pk_vek_idx > ?1 and pk_vek_idx <= ?2");
    const QString fingerprintStep = fingerprintArticles("rowid > ?1 and rowid <= ?2");
    qint64 done = 0;
    qint64 last = std::numeric_limits<qint64>::min();
    while (!m_stop) {
        SqliteTransaction t(db);
        const std::vector<qint64> end = column(db, stepEnd, {last});
        const qint64 upTo = end.empty() ? std::numeric_limits<qint64>::max() : end.front();
        run(db, indexStep, {last, upTo});
        done += sqlite3_changes(db.handle());
        run(db, fingerprintStep, {last, upTo});
        t.commit();
        emit buildProgress(std::min(done, total), total);
        if (end.empty())
            break;
        last = upTo;
    }
    return version;
}

void SearchIndex::adoptBuild()
{
    if (m_index)
        return;
    const std::lock_guard lock(m_mutex);
    if (!m_built)
        return;
    m_index = std::move(m_built);
    m_version = m_builtVersion;
    m_freshBuild = true;
}

bool SearchIndex::isReady()
{
    adoptBuild();
    return m_index != nullptr;
}

void SearchIndex::waitForBuild()
{
    startBuild();
    if (m_builder.joinable())
        m_builder.join();
    adoptBuild();
}

QString SearchIndex::buildError()
{
    const std::lock_guard lock(m_mutex);
    return m_buildError;
}

void SearchIndex::noteChanges(const TableChanges& changes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_noted.merge(changes);
    }
    QMetaObject::invokeMethod(this, &SearchIndex::articlesChanged, Qt::QueuedConnection);
}

void SearchIndex::followChanges()
{
    if (!isReady())
        return;
    TableChanges changes;
    {
        const std::lock_guard lock(m_mutex);
        std::swap(changes, m_noted);
    }
    const qint64 version = dataVersion(*m_index);
    // A new data version with none of our own writes noted, or one that may hold writes made while the index
    // was being built, means another program changed the file: the rows that differ are found by comparing.
    // Otherwise the version moved by our own writes, which are noted row by row.
    if (version != m_version && (changes.empty() || m_freshBuild))
        changes = changedSinceBuild();
    if (!changes.empty())
        applyChanges(changes);
    m_version = version;
    m_freshBuild = false;
}

TableChanges SearchIndex::changedSinceBuild()
{
    SqliteDb& db = *m_index;
    TableChanges c;
    c.authors =
        column(db, QStringLiteral("select a.pk_authors from main.authors a left join find.find_author f "
                                  "on f.pk = a.pk_authors where f.pk is null or f.name is not a.author_name "
                                  "union all select f.pk from find.find_author f where not exists "
                                  "(select 1 from main.authors a where a.pk_authors = f.pk)"));
    c.subjects =
        column(db, QStringLiteral("select s.pk_subjects from main.subjects s left join find.find_subject f "
                                  "on f.pk = s.pk_subjects where f.pk is null or f.subject is not s.subject "
                                  "union all select f.pk from find.find_subject f where not exists "
                                  "(select 1 from main.subjects s where s.pk_subjects = f.pk)"));
    c.calendar = true;
    c.articles = changedArticles(db);
    return c;
}

void SearchIndex::applyChanges(const TableChanges& changes)
{
    SqliteDb& db = *m_index;
    SqliteTransaction t(db);
    std::vector<qint64> articles = changes.articles;

    // Authors and subjects whose name changed or went: their articles show another text now.
    struct Names {
        std::vector<sqlite3_int64> keys;
        const char *copy, *current, *drop, *insert, *articleColumn;
    };
    const Names names[] = {
        {changes.authors, "select name from find.find_author where pk = ?1",
         "select author_name from main.authors where pk_authors = ?1",
         "delete from find.find_author where pk = ?1",
         "insert into find.find_author select pk_authors, author_name from main.authors where pk_authors = "
         "?1",
         "cod_author"},
        {changes.subjects, "select subject from find.find_subject where pk = ?1",
         "select subject from main.subjects where pk_subjects = ?1",
         "delete from find.find_subject where pk = ?1",
         "insert into find.find_subject select pk_subjects, subject from main.subjects where pk_subjects = "
         "?1",
         "cod_subject"},
    };
    for (const Names& n : names) {
        std::vector<qint64> keys(n.keys.begin(), n.keys.end());
        sortUnique(keys);
        std::vector<qint64> renamed;
        for (const qint64 key : keys) {
            SqliteStmt was(db, QString::fromLatin1(n.copy));
            was.bind({key});
            const bool known = was.step();
            const QString before = known ? text(was.handle(), 0) : QString();
            SqliteStmt now(db, QString::fromLatin1(n.current));
            now.bind({key});
            const bool present = now.step();
            if (known && (!present || text(now.handle(), 0) != before))
                renamed.push_back(key);
            run(db, QString::fromLatin1(n.drop), {key});
            run(db, QString::fromLatin1(n.insert), {key});
        }
        if (!renamed.empty()) {
            const std::vector<qint64> more = column(
                db,
                QStringLiteral("select rowid from main.vek_idx where %1 in (select value from json_each(?1))")
                    .arg(QLatin1String(n.articleColumn)),
                {jsonList(renamed)});
            articles.insert(articles.end(), more.begin(), more.end());
        }
    }

    // Issues whose year changed, came or went.
    if (changes.calendar) {
        SqliteStmt st(
            db, QStringLiteral(
                    "select volume, issue from (select volume, issue, year from main.cross_issue_date "
                    "except select volume, issue, year from find.find_issue) union select volume, issue "
                    "from (select volume, issue, year from find.find_issue except select volume, issue, "
                    "year from main.cross_issue_date)"));
        while (st.step()) {
            const std::vector<qint64> more =
                column(db, QStringLiteral("select rowid from main.vek_idx where volume = ?1 and issue = ?2"),
                       {sqlite3_column_int64(st.handle(), 0), sqlite3_column_int64(st.handle(), 1)});
            articles.insert(articles.end(), more.begin(), more.end());
        }
        db.exec(QStringLiteral("delete from find.find_issue"));
        db.exec(QString::fromLatin1(copyIssues));
    }

    sortUnique(articles);
    const QString indexOne = indexArticles("pk_vek_idx = ?1");
    const QString fingerprintOne = fingerprintArticles("rowid = ?1");
    for (const qint64 key : articles) {
        run(db, QStringLiteral("delete from find.find_text where rowid = ?1"), {key});
        run(db, QStringLiteral("delete from find.find_row where pk = ?1"), {key});
        run(db, indexOne, {key});
        run(db, fingerprintOne, {key});
    }
    t.commit();
}

std::vector<qint64> SearchIndex::search(const QString& text)
{
    const std::vector<FindTerm> terms = parseFindText(text);
    if (terms.empty())
        return {};
    followChanges();
    if (m_index)
        return searchText(ftsQuery(terms));
    return searchLike(likeCondition(terms));
}

std::vector<qint64> SearchIndex::searchText(const QString& query)
{
    return column(*m_index,
                  QStringLiteral("select rowid from find.find_text where find_text match ?1 order by rowid"),
                  {query});
}

std::vector<qint64> SearchIndex::searchLike(const LikeCondition& condition)
{
    return column(*m_reader,
                  QStringLiteral("select pk_vek_idx from v_vek_idx where ") + condition.sql +
                      QStringLiteral(" order by pk_vek_idx"),
                  condition.params);
}

FoundArticle SearchIndex::article(qint64 key)
{
    FoundArticle a;
    if (!m_reader)
        return a;
    SqliteStmt st(*m_reader, QStringLiteral("select line, volume, issue, year, page, author_name, subject, "
                                            "article_title from v_vek_idx where pk_vek_idx = ?1"));
    st.bind({key});
    if (!st.step())
        return a;
    sqlite3_stmt* h = st.handle();
    a.exists = true;
    a.line = text(h, 0);
    a.volume = text(h, 1);
    a.issue = text(h, 2);
    a.year = text(h, 3);
    a.page = text(h, 4);
    a.author = text(h, 5);
    a.subject = text(h, 6);
    a.title = text(h, 7);
    return a;
}
