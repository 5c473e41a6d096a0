#pragma once
#include "db/ChangeFeed.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SqliteDb;

// What the Find window shows of one article.
struct FoundArticle {
    bool exists = false; // false for an article deleted since it was found
    qint64 key = 0;
    QString line, volume, issue, year, month, page, author, subject, title, notes, userNotes;
};

// The order of an answer: by a column of the Find window's grid (0 volume, 1 issue, 2 year, 3 page,
// 4 author, 5 subject, 6 title, 7 notes, 8 user notes), or by key for -1.
struct FindSort {
    int column = -1;
    bool descending = false;
};

// The answer to one search.
struct FindAnswer {
    std::vector<qint64> keys; // pk_vek_idx of the articles found, in the order asked for
    QString error;            // why there is no answer (the index could not be built or brought up to date)
};

// The full-text search over the articles of an index database: an FTS5 table over the folded titles, notes,
// user notes, author names and subjects of v_vek_idx, plus tokens for the line, volume, issue and year of
// each article, with prefix indexes so that a word of one or two letters is found as fast as a longer one.
// It lives in memory, in a database attached to a connection of its own, so the user's file gains nothing.
// Everything it does with the index runs on a thread of its own: the build, which reads the file in short
// steps so that another program's write never waits long; the catch-up, which compares the file with the
// index whenever SQLite's data version moved and re-reads the rows that differ with a few statements over
// all of their keys; and the searches, which wait for the index to be ready, so that an answer is always
// the index's. A build that fails is tried again at the next search.
class SearchIndex : public QObject {
    Q_OBJECT
public:
    explicit SearchIndex(QObject* parent = nullptr);
    ~SearchIndex() override;

    enum class Build { Background, OnFirstSearch };
    // Opens the database file for the shown values (raises when it cannot be read) and starts the thread of
    // the index; with Build::Background the build starts at once, else at startBuild() or the first search.
    void open(const QString& path, Build build = Build::Background);
    // Starts the build when it has not started yet.
    void startBuild();
    // Stops a build still running and closes every connection.
    void close();
    bool isOpen() const { return m_reader != nullptr; }
    // Whether the index is built and searches are answered at once.
    bool isReady() const;
    // Starts the build if need be and waits for it to end (tests and benchmarks).
    void waitForBuild();
    // The error that stopped the last build, or empty.
    QString buildError() const;

    // Asks for a search; the answer comes through searched() with the ticket returned.
    quint64 requestSearch(const QString& text, FindSort sort = {});
    // Searches and waits for the answer (tests and benchmarks); raises DbError when there is none.
    std::vector<qint64> search(const QString& text, FindSort sort = {});
    // Brings the index up to date with the file in the background.
    void followChanges();
    // The values shown for one article, read from the file now.
    FoundArticle article(qint64 key);
    // The connection of the shown values, for reading found articles in bulk (GUI thread).
    SqliteDb& reader() const { return *m_reader; }
    // Sets how long a connection of the index waits for a lock another program holds (tests).
    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }

signals:
    // How many of the articles the build has read.
    void buildProgress(qint64 done, qint64 total);
    // The build has ended, ready or failed.
    void buildFinished();
    // The program's own connections wrote rows that the index holds: a search asked again shows them.
    void articlesChanged();
    // The answer to the search with this ticket.
    void searched(quint64 ticket, const FindAnswer& answer);

private:
    struct Request {
        quint64 ticket;
        QString text;
        FindSort sort;
        std::shared_ptr<std::optional<FindAnswer>> waited; // for search(), which waits for it
    };
    enum class State { NotBuilt, Building, Ready, Failed };

    void work();
    void runBuild();
    void fill();
    qint64 stageAndIndex(const QString& stage, const QVariantList& params);
    void readYears();
    // Reads the first letters of the articles' words: of every article, or of the changed ones.
    void readInitials(const std::vector<qint64>& changed);
    bool catchUp();
    std::vector<qint64> changedArticles();
    void applyChanges(const TableChanges& changes);
    FindAnswer answer(const QString& text, const FindSort& sort);
    // Sorts keys by a column, stably: numbers as numbers, texts as the search folds them.
    void sortKeys(std::vector<qint64>& keys, const FindSort& sort);
    void deliver(const Request& request, FindAnswer answer);
    void noteChanges(const TableChanges& changes);

    std::unique_ptr<SqliteDb> m_reader; // the file, for the shown values (GUI thread)
    QString m_path;
    int m_lockWaitMs;
    std::unique_ptr<ChangeFeed> m_feed;

    // The worker's own once started: the file with the index attached, the data version it reflects, the
    // known years.
    std::unique_ptr<SqliteDb> m_index;
    qint64 m_version = 0;
    std::vector<qint64> m_years;
    struct Initials {
        qint64 key;
        quint64 bits; // a-z as bits 0-25, 0-9 as 26-35: a word of the article's texts starts with it
    };
    std::vector<Initials> m_initials; // every article, in key order
    int m_step = 2000;                // rows read from the file in one statement

    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;         // guards everything below
    std::condition_variable m_wake;     // the worker has work
    std::condition_variable m_progress; // the state changed
    State m_state = State::NotBuilt;
    bool m_buildWanted = false;
    bool m_catchUpWanted = false;
    std::deque<Request> m_requests;
    quint64 m_lastTicket = 0;
    QString m_buildError;
    TableChanges m_noted;
};
