#include "query/SearchIndex.h"

#include "common/AppError.h"
#include "db/Sqlite.h"
#include "db/SqliteExtras.h"
#include "query/FindQuery.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantList>

#include <algorithm>
#include <limits>

namespace {

// Each statement that reads the file is its own short read transaction, so that another program's write
// never waits long for the index: the build reads as many rows at a time as take about this long.
constexpr qint64 stepTargetNs = 4'000'000;
constexpr int minStep = 200, maxStep = 50000;
// Keys re-read by one statement of the catch-up, and rows of the file compared by one.
constexpr int keysPerStatement = 2000;
constexpr int rowsPerComparison = 4000;

const char* const schema[] = {
    "attach database ':memory:' as find",
    // The texts as folded by find_fold, split at blanks; prefix indexes of one and two letters make a short
    // last word as fast as a long one.
    ("create virtual table find.find_text using fts5(article_title, notes, user_notes, author_name, subject, "
     "numbers, tokenize = 'ascii', prefix = '1 2')"),
    // What each article was when the index read it, to find the rows another program changed.
    // What each article was when the index read it (to find the rows another program changed), and its
    // numbers as the grid sorts them.
    "create table find.find_row (pk integer primary key, h integer, volume, issue, year, page)",
    "create table find.find_author (pk integer primary key, name text)",
    "create table find.find_subject (pk integer primary key, subject text)",
    "create table find.find_issue (volume, issue, year)",
    // The rows read from the file by one statement, indexed after that statement's read has ended.
    ("create table find.stage (pk integer primary key, article_title, notes, user_notes, author_name, "
     "subject, line, volume, issue, year, page, h)"),
};

// The columns of v_vek_idx that the stage holds, with the fingerprint of the article's row of vek_idx.
const QString stageColumns = QStringLiteral(
    "insert into find.stage select pk_vek_idx, article_title, notes, user_notes, author_name, subject, line, "
    "volume, issue, year, page, find_hash(line, volume, issue, page, cod_author, cod_subject, article_title, "
    "notes, user_notes) from main.v_vek_idx ");

// A number field as the token of the index, when it holds a whole number.
QString numberTokenSql(const char* column, char field)
{
    return QStringLiteral("iif(typeof(%1) = 'integer', char(57344) || '%2' || %1 || ' ', '')")
        .arg(QLatin1String(column), QString(QLatin1Char(field)));
}

const QString indexStage =
    QStringLiteral(
        "insert into find.find_text (rowid, article_title, notes, user_notes, author_name, subject, "
        "numbers) select pk, find_fold(article_title), find_fold(notes), find_fold(user_notes), "
        "find_fold(author_name), find_fold(subject), ") +
    numberTokenSql("line", 'l') + QStringLiteral(" || ") + numberTokenSql("volume", 'v') +
    QStringLiteral(" || ") + numberTokenSql("issue", 'i') + QStringLiteral(" || ") +
    numberTokenSql("year", 'y') +
    QStringLiteral(
        " || iif(typeof(year) = 'integer' and year >= 0, char(57344) || 'd' || (year / 10) || ' ', "
        "'') || char(57344) || 'all' from find.stage");

const char* const copyIssues =
    "insert into find.find_issue select volume, issue, year from main.cross_issue_date";

void run(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    SqliteStmt st(db, sql);
    st.bind(params);
    while (st.step()) {
    }
}

std::vector<qint64> column(SqliteDb& db, const QString& sql, const QVariantList& params = {})
{
    SqliteStmt st(db, sql);
    st.bind(params);
    std::vector<qint64> values;
    while (st.step())
        values.push_back(st.columnInt64(0));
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

QString jsonList(std::vector<qint64>::const_iterator from, std::vector<qint64>::const_iterator to)
{
    QJsonArray array;
    for (auto it = from; it != to; ++it)
        array.append(*it);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString jsonList(const std::vector<qint64>& values)
{
    return jsonList(values.begin(), values.end());
}

void sortUnique(std::vector<qint64>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace

SearchIndex::SearchIndex(QObject* parent) : QObject(parent), m_lockWaitMs(kBusyTimeoutMs) {}

SearchIndex::~SearchIndex()
{
    close();
}

void SearchIndex::open(const QString& path, Build build)
{
    close();
    auto reader = std::make_unique<SqliteDb>();
    reader->open(path);
    auto index = std::make_unique<SqliteDb>();
    index->open(path);
    registerRowHash(*index, "find_hash");
    registerTextFunction(*index, "find_fold", foldUtf8);
    registerKeyCollector(*index, "find_keys");
    setStoppableLockWait(*index, m_lockWaitMs, m_stop);
    m_reader = std::move(reader);
    m_index = std::move(index);
    m_path = path;
    m_stop = false;
    m_state = State::NotBuilt;
    m_buildWanted = build == Build::Background;
    m_feed = std::make_unique<ChangeFeed>(path);
    // Noted on the writer's thread while its commit ends; taken in by the index's thread.
    connect(
        m_feed.get(), &ChangeFeed::committed, this, [this](const TableChanges& c) { noteChanges(c); },
        Qt::DirectConnection);
    m_worker = std::thread([this] { work(); });
}

void SearchIndex::startBuild()
{
    const std::lock_guard lock(m_mutex);
    if (!m_worker.joinable() || m_state != State::NotBuilt)
        return;
    m_buildWanted = true;
    m_wake.notify_all();
}

void SearchIndex::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_index)
            m_index->interrupt();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    m_feed.reset();
    m_index.reset();
    m_reader.reset();
    const std::lock_guard lock(m_mutex);
    m_state = State::NotBuilt;
    m_buildWanted = false;
    m_catchUpWanted = false;
    m_requests.clear();
    m_buildError.clear();
    m_noted = {};
    m_progress.notify_all();
}

bool SearchIndex::isReady() const
{
    const std::lock_guard lock(m_mutex);
    return m_state == State::Ready;
}

void SearchIndex::waitForBuild()
{
    startBuild();
    std::unique_lock lock(m_mutex);
    m_progress.wait(lock, [this] {
        return !m_worker.joinable() || m_stop ||
               (!m_buildWanted && (m_state == State::Ready || m_state == State::Failed));
    });
}

QString SearchIndex::buildError() const
{
    const std::lock_guard lock(m_mutex);
    return m_buildError;
}

quint64 SearchIndex::requestSearch(const QString& text, FindSort sort)
{
    const std::lock_guard lock(m_mutex);
    m_requests.push_back({++m_lastTicket, text, sort, nullptr});
    m_wake.notify_all();
    return m_lastTicket;
}

std::vector<qint64> SearchIndex::search(const QString& text, FindSort sort)
{
    auto waited = std::make_shared<std::optional<FindAnswer>>();
    std::unique_lock lock(m_mutex);
    if (!m_worker.joinable())
        throw DbError(QStringLiteral("The search is not open."));
    m_requests.push_back({++m_lastTicket, text, sort, waited});
    m_wake.notify_all();
    m_progress.wait(lock, [&] { return waited->has_value() || m_stop; });
    if (!waited->has_value())
        throw DbError(QStringLiteral("The search was closed."));
    if (!(*waited)->error.isEmpty())
        throw DbError((*waited)->error);
    return std::move((*waited)->keys);
}

void SearchIndex::followChanges()
{
    const std::lock_guard lock(m_mutex);
    m_catchUpWanted = true;
    m_wake.notify_all();
}

void SearchIndex::noteChanges(const TableChanges& changes)
{
    const std::lock_guard lock(m_mutex);
    m_noted.merge(changes);
    m_catchUpWanted = true;
    m_wake.notify_all();
}

void SearchIndex::work()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_buildWanted || (!m_requests.empty() && m_state != State::Ready)) {
            m_buildWanted = false;
            m_state = State::Building;
            m_buildError.clear();
            lock.unlock();
            QString error;
            try {
                runBuild();
            } catch (const AppError& e) {
                error = e.text();
            }
            lock.lock();
            if (m_stop)
                break;
            m_state = error.isEmpty() ? State::Ready : State::Failed;
            m_buildError = error;
            m_progress.notify_all();
            if (!error.isEmpty()) {
                // The searches that waited for the build are told why there is no answer; the next one
                // tries the build again.
                const std::deque<Request> waiting = std::exchange(m_requests, {});
                lock.unlock();
                for (const Request& r : waiting)
                    deliver(r, {{}, error});
                lock.lock();
            }
            lock.unlock();
            emit buildFinished();
            lock.lock();
            continue;
        }
        if (!m_requests.empty()) {
            const std::deque<Request> requests = std::exchange(m_requests, {});
            lock.unlock();
            QString error;
            bool ownChanges = false;
            try {
                ownChanges = catchUp();
            } catch (const AppError& e) {
                error = e.text();
            }
            // Told before the answers, so that whoever waited for an answer finds the news queued.
            if (ownChanges)
                emit articlesChanged();
            // Of the searches the window asked for, only the newest is still wanted.
            const auto newest =
                std::find_if(requests.rbegin(), requests.rend(), [](const Request& r) { return !r.waited; });
            for (const Request& r : requests) {
                if (!r.waited && &r != &*newest)
                    continue;
                FindAnswer a;
                a.error = error;
                if (error.isEmpty()) {
                    try {
                        a = answer(r.text, r.sort);
                    } catch (const AppError& e) {
                        a.error = e.text();
                    }
                }
                deliver(r, std::move(a));
            }
            lock.lock();
            continue;
        }
        if (m_catchUpWanted && m_state == State::Ready) {
            m_catchUpWanted = false;
            lock.unlock();
            bool changed = false;
            try {
                changed = catchUp();
            } catch (const AppError&) {
                // The next search tries again and tells the error.
                const std::lock_guard relock(m_mutex);
                m_catchUpWanted = false;
            }
            if (changed)
                emit articlesChanged();
            lock.lock();
            continue;
        }
        m_wake.wait(lock);
    }
    m_progress.notify_all();
}

void SearchIndex::deliver(const Request& request, FindAnswer answer)
{
    if (request.waited) {
        const std::lock_guard lock(m_mutex);
        *request.waited = std::move(answer);
        m_progress.notify_all();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, ticket = request.ticket, a = std::move(answer)] { emit searched(ticket, a); },
        Qt::QueuedConnection);
}

void SearchIndex::runBuild()
{
    SqliteDb& db = *m_index;
    // A build tried again starts afresh.
    try {
        db.exec(QStringLiteral("detach database find"));
    } catch (const AppError&) {
    }
    for (const char* statement : schema)
        db.exec(QString::fromLatin1(statement));
    // Read before the rows, so that any write made while the build reads shows as a new version.
    m_version = dataVersion(db);
    {
        const std::lock_guard lock(m_mutex);
        m_noted = {};
    }
    fill();
    readYears();
    readInitials({});
}

void SearchIndex::fill()
{
    SqliteDb& db = *m_index;
    db.exec(QStringLiteral("insert into find.find_author select pk_authors, author_name from main.authors"));
    db.exec(QStringLiteral("insert into find.find_subject select pk_subjects, subject from main.subjects"));
    db.exec(QString::fromLatin1(copyIssues));
    const qint64 total = scalar(db, QStringLiteral("select count(*) from main.vek_idx"));
    emit buildProgress(0, total);
    const QString step = stageColumns + QStringLiteral("where pk_vek_idx > ?1 order by pk_vek_idx limit ?2");
    qint64 done = 0;
    qint64 last = std::numeric_limits<qint64>::min();
    while (!m_stop) {
        const qint64 rows = stageAndIndex(step, {last, m_step});
        if (rows == 0)
            break;
        done += rows;
        last = scalar(db, QStringLiteral("select max(pk) from find.find_row"));
        emit buildProgress(std::min(done, total), total);
    }
}

qint64 SearchIndex::stageAndIndex(const QString& stage, const QVariantList& params)
{
    SqliteDb& db = *m_index;
    QElapsedTimer timer;
    timer.start();
    run(db, stage, params);
    const qint64 rows = db.changes();
    // The next read takes about as long as the target.
    const qint64 ns = std::max<qint64>(timer.nsecsElapsed(), 1);
    if (rows >= m_step)
        m_step = int(std::clamp<qint64>(m_step * stepTargetNs / ns, minStep, maxStep));
    if (rows == 0)
        return 0;
    SqliteTransaction t(db);
    db.exec(indexStage);
    db.exec(
        QStringLiteral("insert into find.find_row select pk, h, volume, issue, year, page from find.stage"));
    db.exec(QStringLiteral("delete from find.stage"));
    t.commit();
    return rows;
}

void SearchIndex::readYears()
{
    m_years =
        column(*m_index, QStringLiteral("select distinct year from find.find_issue where typeof(year) = "
                                        "'integer' order by year"));
}

bool SearchIndex::catchUp()
{
    TableChanges changes;
    {
        const std::lock_guard lock(m_mutex);
        std::swap(changes, m_noted);
        m_catchUpWanted = false;
    }
    const bool own = !changes.empty();
    // Read before the file is compared: a write made meanwhile shows as a newer version next time.
    const qint64 version = dataVersion(*m_index);
    // A new data version may hold another program's writes beside the program's own noted ones: the rows
    // that differ from the file are found by comparing, whatever was noted.
    if (version != m_version) {
        const std::vector<qint64> changed = changedArticles();
        changes.articles.insert(changes.articles.end(), changed.begin(), changed.end());
        const auto differing = [this](const char* table, const char* key, const char* value, const char* copy,
                                      const char* copyKey, const char* copyValue) {
            return column(
                *m_index,
                QStringLiteral("select t.%2 from main.%1 t left join find.%4 f on f.%5 = t.%2 where "
                               "f.%5 is null or f.%6 is not t.%3 union all select f.%5 from find.%4 f "
                               "where not exists (select 1 from main.%1 t where t.%2 = f.%5)")
                    .arg(QLatin1String(table), QLatin1String(key), QLatin1String(value), QLatin1String(copy),
                         QLatin1String(copyKey), QLatin1String(copyValue)));
        };
        const std::vector<qint64> authors =
            differing("authors", "pk_authors", "author_name", "find_author", "pk", "name");
        const std::vector<qint64> subjects =
            differing("subjects", "pk_subjects", "subject", "find_subject", "pk", "subject");
        changes.authors.insert(changes.authors.end(), authors.begin(), authors.end());
        changes.subjects.insert(changes.subjects.end(), subjects.begin(), subjects.end());
        changes.calendar = true;
    }
    if (!changes.empty())
        applyChanges(changes);
    m_version = version;
    return own;
}

std::vector<qint64> SearchIndex::changedArticles()
{
    SqliteDb& db = *m_index;
    // Compared in ranges of keys, each range one statement and so one short read of the file; the last range
    // takes every key above the index's highest.
    const QString compare = QStringLiteral(
        "select v.rowid from main.vek_idx v left join find.find_row f on f.pk = v.rowid where v.rowid > ?1 "
        "and v.rowid <= ?2 and (f.pk is null or f.h <> find_hash(v.line, v.volume, v.issue, v.page, "
        "v.cod_author, v.cod_subject, v.article_title, v.notes, v.user_notes)) union all select f.pk from "
        "find.find_row f where f.pk > ?1 and f.pk <= ?2 and not exists (select 1 from main.vek_idx v where "
        "v.rowid = f.pk)");
    const QString rangeEnd =
        QStringLiteral("select pk from find.find_row where pk > ?1 order by pk limit 1 offset %1")
            .arg(rowsPerComparison - 1);
    std::vector<qint64> changed;
    qint64 last = std::numeric_limits<qint64>::min();
    for (;;) {
        if (m_stop)
            throw DbError(QStringLiteral("The search was closed."));
        const std::vector<qint64> end = column(db, rangeEnd, {last});
        const qint64 upTo = end.empty() ? std::numeric_limits<qint64>::max() : end.front();
        const std::vector<qint64> more = column(db, compare, {last, upTo});
        changed.insert(changed.end(), more.begin(), more.end());
        if (end.empty())
            return changed;
        last = upTo;
    }
}

void SearchIndex::applyChanges(const TableChanges& changes)
{
    SqliteDb& db = *m_index;
    std::vector<qint64> articles = changes.articles;

    // Authors and subjects whose name changed, came or went: their articles show another text now.
    struct Names {
        const std::vector<sqlite3_int64>& keys;
        const char *table, *key, *value, *copy, *articleColumn;
    };
    const Names names[] = {
        {changes.authors, "authors", "pk_authors", "author_name", "find_author", "cod_author"},
        {changes.subjects, "subjects", "pk_subjects", "subject", "find_subject", "cod_subject"},
    };
    for (const Names& n : names) {
        if (n.keys.empty())
            continue;
        std::vector<qint64> keys(n.keys.begin(), n.keys.end());
        sortUnique(keys);
        const QString json = jsonList(keys);
        const QString table = QLatin1String(n.table), key = QLatin1String(n.key),
                      value = QLatin1String(n.value), copy = QLatin1String(n.copy);
        const std::vector<qint64> more = column(
            db,
            QStringLiteral("select v.rowid from main.vek_idx v where v.%1 in (select j.value from "
                           "json_each(?1) j where not exists (select 1 from main.%2 t join find.%3 f on "
                           "f.pk = t.%4 where t.%4 = j.value and f.%6 is t.%5))")
                .arg(QLatin1String(n.articleColumn), table, copy, key, value,
                     copy == QLatin1String("find_author") ? QStringLiteral("name") : value),
            {json});
        articles.insert(articles.end(), more.begin(), more.end());
        SqliteTransaction t(db);
        run(db, QStringLiteral("delete from find.%1 where pk in (select value from json_each(?1))").arg(copy),
            {json});
        run(db,
            QStringLiteral("insert into find.%1 select %2, %3 from main.%4 where %2 in (select value from "
                           "json_each(?1))")
                .arg(copy, key, value, table),
            {json});
        t.commit();
    }

    // Issues whose year changed, came or went.
    if (changes.calendar) {
        const std::vector<qint64> more = column(
            db,
            QStringLiteral(
                "select v.rowid from main.vek_idx v join (select volume, issue from (select volume, issue, "
                "year from main.cross_issue_date except select volume, issue, year from find.find_issue) "
                "union select volume, issue from (select volume, issue, year from find.find_issue except "
                "select volume, issue, year from main.cross_issue_date)) c on v.volume = c.volume and "
                "v.issue = c.issue"));
        articles.insert(articles.end(), more.begin(), more.end());
        SqliteTransaction t(db);
        db.exec(QStringLiteral("delete from find.find_issue"));
        db.exec(QString::fromLatin1(copyIssues));
        t.commit();
        readYears();
    }

    // Every article concerned read again, a few thousand keys per statement; one that went is only removed.
    sortUnique(articles);
    const QString stage =
        stageColumns + QStringLiteral("where pk_vek_idx in (select value from json_each(?1))");
    for (size_t from = 0; from < articles.size(); from += keysPerStatement) {
        const auto first = articles.begin() + qsizetype(from);
        const auto last = articles.begin() + qsizetype(std::min(articles.size(), from + keysPerStatement));
        const QString json = jsonList(first, last);
        {
            SqliteTransaction t(db);
            run(db,
                QStringLiteral("delete from find.find_text where rowid in (select value from json_each(?1))"),
                {json});
            run(db, QStringLiteral("delete from find.find_row where pk in (select value from json_each(?1))"),
                {json});
            t.commit();
        }
        stageAndIndex(stage, {json});
    }
    if (!articles.empty())
        readInitials(articles);
}

namespace {

// The bit of a word's first letter or digit, or -1.
int initialBit(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    if (c >= '0' && c <= '9')
        return 26 + (c - '0');
    return -1;
}

// The first letters of the words of folded texts, as bits.
quint64 initialsOf(const SqliteStmt& st, int from, int to)
{
    quint64 bits = 0;
    for (int c = from; c < to; ++c) {
        const std::string_view t = st.columnTextView(c);
        for (size_t i = 0; i < t.size(); ++i) {
            if (i > 0 && t[i - 1] != ' ')
                continue;
            const int b = initialBit(static_cast<unsigned char>(t[i]));
            if (b >= 0)
                bits |= quint64(1) << b;
        }
    }
    return bits;
}

} // namespace

void SearchIndex::readInitials(const std::vector<qint64>& changed)
{
    const QString columns = QStringLiteral("select id, c0, c1, c2, c3, c4 from find.find_text_content");
    if (changed.empty()) {
        m_initials.clear();
        SqliteStmt st(*m_index, columns + QStringLiteral(" order by id"));
        while (st.step())
            m_initials.push_back({st.columnInt64(0), initialsOf(st, 1, 6)});
        return;
    }
    // The changed articles as they are now (none for one that went), merged with the others in key order.
    std::vector<Initials> now;
    SqliteStmt st(*m_index, columns + QStringLiteral(" where id = ?1"));
    for (const qint64 key : changed) {
        st.reset();
        st.bindInt64(1, key);
        if (st.step())
            now.push_back({key, initialsOf(st, 1, 6)});
    }
    std::vector<Initials> merged;
    merged.reserve(m_initials.size() + now.size());
    auto n = now.begin();
    for (const Initials& old : m_initials) {
        while (n != now.end() && n->key < old.key)
            merged.push_back(*n++);
        if (!std::binary_search(changed.begin(), changed.end(), old.key))
            merged.push_back(old);
    }
    merged.insert(merged.end(), n, now.end());
    m_initials = std::move(merged);
}

FindAnswer SearchIndex::answer(const QString& text, const FindSort& sort)
{
    FindAnswer a;
    const std::vector<FindTerm> terms = parseFindText(text);
    // Words of one letter or digit alone, the first thing every typed word is: the first letters of every
    // article answer them at once, where the full-text index would list most of the articles one by one.
    quint64 wanted = 0;
    for (const FindTerm& t : terms) {
        const bool initial = t.kind == FindTerm::Kind::Text && t.field.isEmpty() && !t.excluded &&
                             !t.orWithNext && t.prefix && t.words.size() == 1 &&
                             t.words.front().size() == 1 && t.words.front().front().unicode() < 0x80;
        const int bit = initial ? initialBit(uchar(t.words.front().front().unicode())) : -1;
        if (bit < 0) {
            wanted = 0;
            break;
        }
        wanted |= quint64(1) << bit;
    }
    if (wanted != 0) {
        for (const Initials& i : m_initials)
            if ((i.bits & wanted) == wanted)
                a.keys.push_back(i.key);
        if (sort.column >= 0)
            sortKeys(a.keys, sort);
        return a;
    }
    const QString query = ftsQuery(terms, m_years);
    if (query.isEmpty())
        return a;
    // The keys come back as one blob: a million of them take one step, not a million.
    SqliteStmt st(*m_index,
                  QStringLiteral("select find_keys(rowid) from find.find_text where find_text match ?1"));
    st.bind({query});
    if (st.step())
        a.keys = collectedKeys(st, 0);
    if (!std::is_sorted(a.keys.begin(), a.keys.end()))
        std::sort(a.keys.begin(), a.keys.end());
    if (sort.column >= 0)
        sortKeys(a.keys, sort);
    return a;
}

void SearchIndex::sortKeys(std::vector<qint64>& keys, const FindSort& sort)
{
    // The numbers come from the index's own copy of the rows, the texts from its folded texts, so that the
    // file is not read and the order ignores case and accents as the search does.
    static const char* const sources[] = {
        "select pk, volume from find.find_row",      "select pk, issue from find.find_row",
        "select pk, year from find.find_row",        "select pk, page from find.find_row",
        "select id, c3 from find.find_text_content", "select id, c4 from find.find_text_content",
        "select id, c0 from find.find_text_content", "select id, c1 from find.find_text_content",
        "select id, c2 from find.find_text_content",
    };
    if (sort.column >= int(std::size(sources)) || keys.empty())
        return;
    // Each value as its type's rank (SQLite's order: NULL, numbers, text), a number or the first eight
    // bytes of the text in an integer that compares as the bytes do, and the rest of the text in one arena.
    struct Value {
        int rank = 0;
        quint64 head = 0;
        quint32 offset = 0, size = 0;
    };
    std::vector<Value> values(keys.size());
    std::string arena;
    // Few keys are looked up one by one; many are met in one pass over the rows, both in key order.
    const QString all = QString::fromLatin1(sources[sort.column]);
    const QString key = all.contains(QLatin1String("find_row")) ? QStringLiteral("pk") : QStringLiteral("id");
    const bool fewKeys = keys.size() < 20000;
    SqliteStmt st(*m_index, fewKeys ? all + QStringLiteral(" where %1 = ?1").arg(key)
                                    : all + QStringLiteral(" order by %1").arg(key));
    auto read = [&st, &arena](Value& v) {
        const int type = st.columnType(1);
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            v.rank = 1;
            v.head = quint64(st.columnInt64(1)) ^ (quint64(1) << 63); // signed order as unsigned
        } else if (type != SQLITE_NULL) {
            v.rank = 2;
            const std::string_view t = st.columnTextView(1);
            for (size_t i = 0; i < 8; ++i)
                v.head = (v.head << 8) | (i < t.size() ? quint64(static_cast<unsigned char>(t[i])) : 0);
            if (t.size() > 8) {
                v.offset = quint32(arena.size());
                v.size = quint32(t.size() - 8);
                arena.append(t.substr(8));
            }
        }
    };
    if (fewKeys) {
        for (size_t i = 0; i < keys.size(); ++i) {
            st.reset();
            st.bindInt64(1, keys[i]);
            if (st.step())
                read(values[i]);
        }
    } else {
        size_t i = 0;
        while (i < keys.size() && st.step()) {
            const qint64 k = st.columnInt64(0);
            while (i < keys.size() && keys[i] < k)
                ++i;
            if (i < keys.size() && keys[i] == k)
                read(values[i++]);
        }
    }
    // Sorted in place with the position as the last key, which makes the order stable either way.
    struct Entry {
        Value v;
        quint32 position;
    };
    std::vector<Entry> entries(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        entries[i] = {values[i], quint32(i)};
    values = {};
    const std::string_view text(arena);
    const auto compare = [&text](const Value& a, const Value& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank ? -1 : 1;
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        return text.substr(a.offset, a.size).compare(text.substr(b.offset, b.size));
    };
    const int direction = sort.descending ? -1 : 1;
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = compare(a.v, b.v) * direction;
        return c != 0 ? c < 0 : a.position < b.position;
    });
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].position;
    std::vector<qint64> sorted(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = keys[order[i]];
    keys = std::move(sorted);
}

FoundArticle SearchIndex::article(qint64 key)
{
    FoundArticle a;
    if (!m_reader)
        return a;
    SqliteStmt st(*m_reader,
                  QStringLiteral("select line, volume, issue, year, month, page, author_name, subject, "
                                 "article_title, notes, user_notes from v_vek_idx where pk_vek_idx = ?1"));
    st.bind({key});
    if (!st.step())
        return a;
    a.exists = true;
    a.key = key;
    QString* fields[] = {&a.line,   &a.volume,  &a.issue, &a.year,  &a.month,    &a.page,
                         &a.author, &a.subject, &a.title, &a.notes, &a.userNotes};
    for (int i = 0; i < int(std::size(fields)); ++i)
        *fields[i] = st.columnText(i);
    return a;
}
