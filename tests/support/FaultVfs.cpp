/*
 * Puts a layer between SQLite and its default VFS that can make chosen calls fail and passes the
 * others on. vfsOpen fills in a FaultFile, noting its FaultVfs and whether the file is watched;
 * SQLite then goes through faultMethods, whose functions ask opFault and writeFault before they
 * touch the real file. The settings live in the FaultVfs object, so operation faults and the write
 * limit also reach files that are already open. The watch list and the read-only switch are
 * consulted only while a file is being opened.
 */
#include "support/FaultVfs.h"

#include <QByteArray>
#include <QFile>
#include <cstring>

namespace {

// An open file of the fault VFS: our header, followed in the same allocation by the wrapped VFS's file.
struct FaultFile {
    // Must stay the first member: SQLite knows only the sqlite3_file pointer, and ff casts it back
    // to a FaultFile.
    sqlite3_file base;
    FaultVfs* owner;
    bool watched;
    // Points just behind this header into the block SQLite allocated, so it is never freed here.
    sqlite3_file* real;
};

FaultFile* ff(sqlite3_file* f)
{
    return reinterpret_cast<FaultFile*>(f);
}

sqlite3_file* real(sqlite3_file* f)
{
    return ff(f)->real;
}

// The fault for this operation on this file, or SQLITE_OK.
int fault(sqlite3_file* f, FaultVfs::Op op)
{
    return ff(f)->watched ? ff(f)->owner->opFault(op) : SQLITE_OK;
}

// Has no fault of its own, so the real file is closed whatever faults are set.
int fileClose(sqlite3_file* f)
{
    return real(f)->pMethods->xClose(real(f));
}

int fileRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    if (const int rc = fault(f, FaultVfs::Read))
        return rc;
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}

int fileWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    // Comes before the space check, so an error set with failOn(Write) wins and uses up none of
    // the write limit.
    if (const int rc = fault(f, FaultVfs::Write))
        return rc;
    if (ff(f)->watched) {
        // As on a real disk, only the bytes that make the file grow need free space.
        sqlite3_int64 size = 0;
        // Asks the real file directly, so a FileSize fault is neither triggered nor counted by a
        // write.
        real(f)->pMethods->xFileSize(real(f), &size);
        // With a file of 4096 bytes, writing 4096 bytes at offset 2048 grows it by 2048, while the
        // same write at offset 0 grows it by 0 and passes even on a full disk.
        const sqlite3_int64 growth = offset + amount > size ? offset + amount - size : 0;
        if (const int rc = ff(f)->owner->writeFault(growth))
            return rc;
    }
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}

int fileTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int rc = fault(f, FaultVfs::Truncate))
        return rc;
    return real(f)->pMethods->xTruncate(real(f), size);
}

int fileSync(sqlite3_file* f, int flags)
{
    if (const int rc = fault(f, FaultVfs::Sync))
        return rc;
    return real(f)->pMethods->xSync(real(f), flags);
}

int fileSize(sqlite3_file* f, sqlite3_int64* size)
{
    if (const int rc = fault(f, FaultVfs::FileSize))
        return rc;
    return real(f)->pMethods->xFileSize(real(f), size);
}

int fileLock(sqlite3_file* f, int level)
{
    if (const int rc = fault(f, FaultVfs::Lock))
        return rc;
    return real(f)->pMethods->xLock(real(f), level);
}

int fileUnlock(sqlite3_file* f, int level)
{
    return real(f)->pMethods->xUnlock(real(f), level);
}

int fileCheckReservedLock(sqlite3_file* f, int* out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}

int fileControl(sqlite3_file* f, int op, void* arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}

int fileSectorSize(sqlite3_file* f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}

int fileDeviceCharacteristics(sqlite3_file* f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// The shared-memory methods exist from version 2 of sqlite3_io_methods on. faultMethods always
// claims version 3, so the wrapped file's own version has to be checked before they are called.
bool hasShm(sqlite3_file* f)
{
    return real(f)->pMethods->iVersion >= 2;
}

int fileShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** out)
{
    return hasShm(f) ? real(f)->pMethods->xShmMap(real(f), page, pageSize, extend, out) : SQLITE_IOERR;
}

int fileShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return hasShm(f) ? real(f)->pMethods->xShmLock(real(f), offset, n, flags) : SQLITE_IOERR;
}

void fileShmBarrier(sqlite3_file* f)
{
    if (hasShm(f))
        real(f)->pMethods->xShmBarrier(real(f));
}

int fileShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return hasShm(f) ? real(f)->pMethods->xShmUnmap(real(f), deleteFlag) : SQLITE_OK;
}

// Memory-mapped reads would bypass xRead, so the fault VFS offers none.
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out)
{
    *out = nullptr;
    // SQLITE_OK with a null page tells SQLite to fall back to xRead, where the Read fault applies.
    return SQLITE_OK;
}

// Nothing to release, since fileFetch never hands out a page.
int fileUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 is what
// makes SQLite look at the last two.
const sqlite3_io_methods faultMethods = {
    3,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    fileShmMap,
    fileShmLock,
    fileShmBarrier,
    fileShmUnmap,
    fileFetch,
    fileUnfetch,
};

FaultVfs* owner(sqlite3_vfs* vfs)
{
    return static_cast<FaultVfs*>(vfs->pAppData);
}

sqlite3_vfs* baseOf(sqlite3_vfs* vfs)
{
    return owner(vfs)->base();
}

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    FaultFile* f = ff(file);
    // SQLite closes a file after a failed open only if its methods are set, so they stay null
    // until the real open has succeeded.
    f->base.pMethods = nullptr;
    f->owner = owner(vfs);
    f->watched = f->owner->isWatched(name);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    if (f->watched && f->owner->readOnly()) {
        // Journals and other files beside the main database are refused outright; the main
        // database is opened with its write and create flags replaced by the read-only one.
        if (!(flags & SQLITE_OPEN_MAIN_DB))
            return SQLITE_CANTOPEN;
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    int realFlags = 0;
    const int rc = baseOf(vfs)->xOpen(baseOf(vfs), name, f->real, flags, &realFlags);
    if (outFlags)
        *outFlags = realFlags;
    // After a failure SQLite will not call fileClose, so a real file that set its methods all the
    // same is closed here.
    if (rc == SQLITE_OK)
        f->base.pMethods = &faultMethods;
    else if (f->real->pMethods)
        f->real->pMethods->xClose(f->real);
    return rc;
}

} // namespace

// The default VFS is looked up before this one is registered; afterwards the lookup would find
// this object and it would wrap itself.
FaultVfs::FaultVfs() : m_base(sqlite3_vfs_find(nullptr))
{
    // The version offered is never above the wrapped one's, because the callbacks added in
    // versions 2 and 3 forward to members an older VFS does not have.
    m_vfs.iVersion = m_base->iVersion < 3 ? m_base->iVersion : 3;
    // SQLite allocates this many bytes per open file: the FaultFile header and, right behind it,
    // room for the wrapped VFS's file.
    m_vfs.szOsFile = int(sizeof(FaultFile)) + m_base->szOsFile;
    m_vfs.mxPathname = m_base->mxPathname;
    m_vfs.zName = vfsName;
    // The way back from a C callback to this object, read by owner. SQLite also keeps the address
    // of m_vfs, so the object must stay where it is while registered.
    m_vfs.pAppData = this;
    m_vfs.xOpen = vfsOpen;
    m_vfs.xDelete = [](sqlite3_vfs* v, const char* n, int sync) {
        return baseOf(v)->xDelete(baseOf(v), n, sync);
    };
    m_vfs.xAccess = [](sqlite3_vfs* v, const char* n, int flags, int* out) {
        return baseOf(v)->xAccess(baseOf(v), n, flags, out);
    };
    m_vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
        return baseOf(v)->xFullPathname(baseOf(v), n, size, out);
    };
    m_vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return baseOf(v)->xDlOpen(baseOf(v), n); };
    m_vfs.xDlError = [](sqlite3_vfs* v, int n, char* out) { baseOf(v)->xDlError(baseOf(v), n, out); };
    m_vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) { return baseOf(v)->xDlSym(baseOf(v), h, s); };
    m_vfs.xDlClose = [](sqlite3_vfs* v, void* h) { baseOf(v)->xDlClose(baseOf(v), h); };
    m_vfs.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
        return baseOf(v)->xRandomness(baseOf(v), n, out);
    };
    m_vfs.xSleep = [](sqlite3_vfs* v, int us) { return owner(v)->sleep(us); };
    m_vfs.xCurrentTime = [](sqlite3_vfs* v, double* out) { return baseOf(v)->xCurrentTime(baseOf(v), out); };
    m_vfs.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
        return baseOf(v)->xGetLastError(baseOf(v), n, out);
    };
    if (m_vfs.iVersion >= 2)
        m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
            return baseOf(v)->xCurrentTimeInt64(baseOf(v), out);
        };
    if (m_vfs.iVersion >= 3) {
        m_vfs.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr p) {
            return baseOf(v)->xSetSystemCall(baseOf(v), n, p);
        };
        m_vfs.xGetSystemCall = [](sqlite3_vfs* v, const char* n) {
            return baseOf(v)->xGetSystemCall(baseOf(v), n);
        };
        m_vfs.xNextSystemCall = [](sqlite3_vfs* v, const char* n) {
            return baseOf(v)->xNextSystemCall(baseOf(v), n);
        };
    }
    sqlite3_vfs_register(&m_vfs, 1);
}

FaultVfs::~FaultVfs()
{
    // Registering the wrapped VFS again does not add it twice; it only makes it the default.
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_base, 1);
}

// Call this before the connection is opened, since a file's watched flag is set once in vfsOpen.
// The full path is needed because isWatched compares plain text, and a relative path would not
// match.
void FaultVfs::watch(const QString& databasePath)
{
    // The name SQLite gives the file is its full path name as the wrapped VFS makes it.
    QByteArray full(m_base->mxPathname + 1, '\0');
    const QByteArray given = QFile::encodeName(databasePath);
    if (m_base->xFullPathname(m_base, given.constData(), int(full.size()), full.data()) == SQLITE_OK)
        m_watched << QString::fromUtf8(full.constData());
    else
        m_watched << databasePath;
}

void FaultVfs::failWritesAfter(qint64 bytes)
{
    m_writeBudget = bytes;
}

void FaultVfs::setReadOnly(bool on)
{
    m_readOnly = on;
}

// An rc of 0 picks the usual error for the operation, so passing SQLITE_OK does not switch a fault
// off; clear does.
void FaultVfs::failOn(Op op, int rc)
{
    if (rc == 0)
        rc = op == Lock ? SQLITE_BUSY : SQLITE_IOERR;
    m_opRc[op] = rc;
}

// The watch list, the counters and instant sleep stay as they are, and a file already opened
// read-only remains so.
void FaultVfs::clear()
{
    m_writeBudget = -1;
    m_readOnly = false;
    std::fill(std::begin(m_opRc), std::end(m_opRc), 0);
}

bool FaultVfs::isWatched(const char* fileName) const
{
    if (m_watched.isEmpty())
        return true;
    // SQLite passes no name for temporary files; they count as watched only while the watch list
    // is empty.
    if (!fileName)
        return false;
    const QString name = QString::fromUtf8(fileName);
    // Watching /t/a.db also covers /t/a.db-journal and /t/a.db-wal, but not /t/a.db2.
    for (const QString& w : m_watched)
        if (name == w || name.startsWith(w + QLatin1Char('-')))
            return true;
    return false;
}

int FaultVfs::writeFault(qint64 growth)
{
    if (m_writeBudget < 0)
        return SQLITE_OK;
    // A write that does not fit fails as a whole and uses up the rest. From 4096, a growth of 1024
    // leaves 3072; a growth of 4096 then fails and sets 0, after which even one more byte fails
    // while overwriting still passes.
    if (growth > m_writeBudget) {
        m_writeBudget = 0;
        ++m_injected;
        return SQLITE_FULL;
    }
    m_writeBudget -= growth;
    return SQLITE_OK;
}

int FaultVfs::opFault(Op op)
{
    if (m_opRc[op] == SQLITE_OK)
        return SQLITE_OK;
    // Counts faults from failOn; writeFault counts its own, and opens refused in read-only mode
    // are not counted.
    ++m_injected;
    return m_opRc[op];
}

int FaultVfs::sleep(int microseconds)
{
    // Adds the time asked for, in both modes. Returning the same number in instant mode makes
    // SQLite believe it has waited, so its busy timeout still runs out.
    m_slept += microseconds;
    return m_instantSleep ? microseconds : m_base->xSleep(m_base, microseconds);
}
