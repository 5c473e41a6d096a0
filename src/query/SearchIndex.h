#pragma once
#include "db/ChangeFeed.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SqliteDb;
struct LikeCondition;

// What the Find window shows of one article.
struct FoundArticle {
    bool exists = false; // false for an article deleted since it was found
    QString line, volume, issue, year, page, author, subject, title;
};

// The full-text search over the articles of an index database: an FTS5 table (unicode61 tokenizer,
// diacritics removed) over the titles, notes, user notes, author names and subjects of v_vek_idx, plus the
// line, volume, issue and year of each article. It lives in memory, in a database attached to a connection
// of its own, so the user's file gains nothing. It is built on a thread of its own; until it is ready,
// searches are answered with LIKE over the same texts. It follows the writes of the program's own
// connections as they are committed, and any other change of the file (seen through SQLite's data version)
// at the next search, re-reading only the rows that changed.
class SearchIndex : public QObject {
    Q_OBJECT
public:
    explicit SearchIndex(QObject* parent = nullptr);
    ~SearchIndex() override;

    enum class Build { Background, None };
    // Opens the database file for the searches (raises when it cannot be read) and starts the build on a
    // thread of its own; with Build::None every search is answered with LIKE (the measure of the index).
    void open(const QString& path, Build build = Build::Background);
    // Starts the build when it has not started yet (after open with Build::None).
    void startBuild();
    // Stops a build still running and closes every connection.
    void close();
    bool isOpen() const { return m_reader != nullptr; }
    // Whether searches use the full-text index.
    bool isReady();
    // Starts the build if need be and waits for it to end (tests and benchmarks).
    void waitForBuild();
    // The error that stopped the build, or empty.
    QString buildError();

    // The keys (pk_vek_idx) of the articles matching every term of text (see parseFindText), in key order.
    // The index is brought up to date first.
    std::vector<qint64> search(const QString& text);
    // Applies the changes written since the last look: the program's own, and any other program's.
    void followChanges();
    // The values shown for one article.
    FoundArticle article(qint64 key);

signals:
    // How many of the articles the build has read.
    void buildProgress(qint64 done, qint64 total);
    // The build has ended, ready or failed.
    void buildFinished();
    // The program's own connections wrote rows that the index holds; followChanges() takes them in.
    void articlesChanged();

private:
    void build(const QString& path);
    // Fills the index on the builder's connection; returns the data version of the file it read.
    qint64 fill(SqliteDb& db);
    void adoptBuild();
    void noteChanges(const TableChanges& changes);
    TableChanges changedSinceBuild();
    void applyChanges(const TableChanges& changes);
    std::vector<qint64> searchText(const QString& query);
    std::vector<qint64> searchLike(const LikeCondition& condition);

    std::unique_ptr<SqliteDb> m_reader; // the file, for LIKE and for the shown values
    std::unique_ptr<SqliteDb> m_index;  // the file with the full-text index attached, once built
    qint64 m_version = 0;               // the file's data version that the index reflects
    bool m_freshBuild = false;          // adopted since the last look at the data version

    QString m_path;
    bool m_buildStarted = false;
    std::thread m_builder;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards what the builder hands over and the noted changes
    std::unique_ptr<SqliteDb> m_built;
    sqlite3* m_building = nullptr;
    qint64 m_builtVersion = 0;
    QString m_buildError;
    TableChanges m_noted;
    QMetaObject::Connection m_feed;
};
