#pragma once
#include <QSet>
#include <QString>

// While a lock scope lives, a database file that stayed locked past the busy timeout is waited for only
// once: every later connection to it tries once without waiting and fails at once with the same error.
// Start-up opens many record sets on one file, so a file another program holds costs one wait, not one
// per record set. Scopes do not nest.
class SqliteLockScope {
public:
    SqliteLockScope();
    ~SqliteLockScope();
    SqliteLockScope(const SqliteLockScope&) = delete;
    SqliteLockScope& operator=(const SqliteLockScope&) = delete;

    // Whether a connection to the file at this absolute path should wait for its lock.
    static bool waitFor(const QString& path);
    // Records that the file stayed locked past the wait.
    static void noteLocked(const QString& path);

private:
    QSet<QString> m_locked;
};
