#pragma once
#include <QString>
#include <QStringList>
#include <sqlite3.h>

// A fault-injecting SQLite VFS for tests. It wraps the default VFS and, while it lives, is the default
// itself, so every connection the code under test opens by file name goes through it. Faults apply to
// the watched database files and their journals (every file when none is watched):
//
//     FaultVfs vfs;                    // registered as "vek_fault" and made the default
//     vfs.watch(db.path());            // the database file and its "-journal"/"-wal" files
//     vfs.failWritesAfter(4096);       // SQLITE_FULL once the files grew by 4096 more bytes
//     vfs.failWritesAfter(0);          // ... or at the first write
//     vfs.setReadOnly(true);           // opened read-only, as a file without write permission
//     vfs.failOn(FaultVfs::Sync);      // SQLITE_IOERR on every sync
//     vfs.setInstantSleep(true);       // waits for a lock take no time, sleptMicroseconds() adds them up
//     vfs.clear();                     // no more faults
//
// Close every connection opened through it before it is destroyed; destruction makes the previous
// default VFS the default again.
class FaultVfs {
public:
    enum Op { Read, Write, Sync, Truncate, FileSize, Lock, OpCount };
    static constexpr const char* vfsName = "vek_fault";

    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Faults apply to this database file and to the files SQLite names after it.
    void watch(const QString& databasePath);
    // Writes that make a file grow fail with SQLITE_FULL once the files grew by this many more bytes
    // (0: at the first such write); overwriting bytes already there still works. Negative: no limit.
    void failWritesAfter(qint64 bytes);
    // A watched main database file is opened read-only, and its journal cannot be created.
    void setReadOnly(bool on);
    // Every call of this operation on a watched file returns rc (an I/O error unless told otherwise;
    // Lock fails with SQLITE_BUSY as if another program held the file).
    void failOn(Op op, int rc = 0);
    // SQLite's waits (for a lock held elsewhere) return at once as if they had slept; a test can then
    // hold a lock past the busy timeout without waiting, and see how long the code would have waited.
    void setInstantSleep(bool on) { m_instantSleep = on; }
    qint64 sleptMicroseconds() const { return m_slept; }
    // Switches every fault off.
    void clear();

    // How many calls were made to fail so far.
    int faultsInjected() const { return m_injected; }

    // Used by the VFS callbacks.
    bool isWatched(const char* fileName) const;
    int writeFault(qint64 growth);
    int opFault(Op op);
    int sleep(int microseconds);
    bool readOnly() const { return m_readOnly; }
    sqlite3_vfs* base() const { return m_base; }

private:
    sqlite3_vfs m_vfs{};
    sqlite3_vfs* m_base = nullptr;
    QStringList m_watched;
    qint64 m_writeBudget = -1;
    bool m_readOnly = false;
    int m_opRc[OpCount] = {};
    int m_injected = 0;
    bool m_instantSleep = false;
    qint64 m_slept = 0;
};
