// vek_generate --articles N --seed S --out PATH
// Writes a new index database at PATH, built from the project's schema and filled with an invented
// index of N articles of a model-engineering magazine. The same seed always gives the same file.
// An existing PATH is never touched; the file is written as PATH.tmp and renamed when complete.

#include "gen_index.h"
#include "gen_schema_sql.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

struct Options {
    std::int64_t articles = 0;
    std::uint64_t seed = 0;
    std::string out;
};

constexpr const char* kUsage = "usage: vek_generate --articles N --seed S --out PATH";

template <typename T> bool parseNumber(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads the three options; false, with a message on stderr, when they are incomplete or malformed.
bool parseOptions(int argc, char** argv, Options& options)
{
    bool haveArticles = false, haveSeed = false;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "vek_generate: %s needs a value\n", argv[i]);
            return false;
        }
        const std::string_view value = argv[i + 1];
        if (name == "--articles" && parseNumber(value, options.articles) && options.articles >= 1 &&
            options.articles <= kGenMaxArticles)
            haveArticles = true;
        else if (name == "--seed" && parseNumber(value, options.seed))
            haveSeed = true;
        else if (name == "--out" && !value.empty())
            options.out = value;
        else {
            std::fprintf(stderr, "vek_generate: invalid option %s %s (articles: 1 to %lld)\n", argv[i],
                         argv[i + 1], static_cast<long long>(kGenMaxArticles));
            return false;
        }
    }
    if (!haveArticles || !haveSeed || options.out.empty()) {
        std::fprintf(stderr, "vek_generate: --articles, --seed and --out are all needed\n");
        return false;
    }
    return true;
}

class Database {
public:
    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open still allocates a handle, and the destructor does not run for a constructor
            // that throws.
            const std::string message = "cannot create " + path + ": " + sqlite3_errmsg(m_db);
            sqlite3_close_v2(m_db);
            throw std::runtime_error(message);
        }
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return m_db; }

    void exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql);
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::runtime_error(what + ": " + sqlite3_errmsg(m_db));
    }

private:
    sqlite3* m_db = nullptr;
};

// A prepared insert that is bound, run and reset once per row; an empty text is stored as NULL.
class Insert {
public:
    Insert(Database& db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) !=
            SQLITE_OK)
            db.fail(sql);
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    Insert& bind(std::int64_t value)
    {
        sqlite3_bind_int64(m_stmt, ++m_index, value);
        return *this;
    }
    Insert& bind(const std::string& text)
    {
        if (text.empty())
            sqlite3_bind_null(m_stmt, ++m_index);
        else
            sqlite3_bind_text(m_stmt, ++m_index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        return *this;
    }
    void run()
    {
        if (sqlite3_step(m_stmt) != SQLITE_DONE)
            m_db.fail(sqlite3_sql(m_stmt));
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_index = 0;
    }

private:
    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_index = 0;
};

class DatabaseSink : public GenSink {
public:
    explicit DatabaseSink(Database& db)
        : m_authors(db, "INSERT INTO authors (pk_authors, author_name, notes) VALUES (?, ?, ?)"),
          m_subjects(db, "INSERT INTO subjects (pk_subjects, subject, notes) VALUES (?, ?, NULL)"),
          m_issues(db,
                   "INSERT INTO cross_issue_date (volume, year, issue, date, notes) VALUES (?, ?, ?, ?, ?)"),
          m_articles(db,
                     "INSERT INTO vek_idx (pk_vek_idx, line, volume, issue, page, part, cod_subject, "
                     "cod_author, article_title, notes, user_notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }

    void author(int pk, const std::string& name, const std::string& notes) override
    {
        m_authors.bind(pk).bind(name).bind(notes).run();
    }
    void subject(int pk, const std::string& subject) override { m_subjects.bind(pk).bind(subject).run(); }
    void issue(const GenIssue& i) override
    {
        m_issues.bind(i.volume).bind(i.year).bind(i.issue).bind(i.date).bind(i.notes).run();
    }
    void article(const GenArticle& a) override
    {
        m_articles.bind(a.line).bind(a.line).bind(a.volume).bind(a.issue).bind(a.page).bind(a.part);
        m_articles.bind(a.subject).bind(a.author).bind(a.title).bind(a.notes).bind(a.userNotes).run();
    }

private:
    Insert m_authors;
    Insert m_subjects;
    Insert m_issues;
    Insert m_articles;
};

GenCounts writeDatabase(const std::string& path, const Options& options)
{
    Database db(path);
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    db.exec(kSchemaSql);
    // The guard trigger looks issues up by number alone; an index keeps that quick while the
    // articles go in. It is not part of the delivered file.
    db.exec("CREATE INDEX gen_issue_lookup ON cross_issue_date (issue);");
    db.exec("BEGIN;");
    GenCounts counts;
    {
        DatabaseSink sink(db);
        counts = genIndex(options.articles, options.seed, sink);
    }
    db.exec("COMMIT;");
    db.exec("DROP INDEX gen_issue_lookup;");
    db.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out(options.out);
    const fs::path tmp(options.out + ".tmp");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(out, ec))) {
        std::fprintf(stderr, "vek_generate: %s exists already and is left as it is\n", options.out.c_str());
        return 1;
    }
    try {
        if (fs::is_regular_file(fs::symlink_status(tmp))) // left over from an interrupted run
            fs::remove(tmp);
        const GenCounts counts = writeDatabase(tmp.string(), options);
        if (fs::exists(fs::symlink_status(out, ec)))
            throw std::runtime_error(options.out + " appeared while it was being written");
        fs::rename(tmp, out);
        std::printf("%s: %lld articles, %d authors, %d subjects, %d issues\n", options.out.c_str(),
                    static_cast<long long>(counts.articles), counts.authors, counts.subjects, counts.issues);
        return 0;
    } catch (const std::exception& e) {
        if (fs::is_regular_file(fs::symlink_status(tmp, ec)))
            fs::remove(tmp, ec);
        std::fprintf(stderr, "vek_generate: %s\n", e.what());
        return 1;
    }
}
