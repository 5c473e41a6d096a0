#pragma once
#include <QByteArray>
#include <QString>

// The system calls with which a log entry is appended to its file. Tests put their own in place to fail
// as a full disk or a read-only file would; each call behaves like its POSIX namesake (-1 and errno on
// failure).
class FileCalls {
public:
    virtual ~FileCalls() = default;
    // Opens the file for appending, creating it when it does not exist.
    virtual int openForAppend(const QByteArray& path);
    virtual qint64 write(int fd, const char* data, qint64 size);
    virtual int truncate(int fd, qint64 size);
    virtual int close(int fd);

    // The calls in use: the system's unless a test set others.
    static FileCalls& current();
    // Puts calls in place (nullptr: the system's again); the caller keeps them alive meanwhile.
    static void setForTesting(FileCalls* calls);
};

// The outcome of appendWhole(): where it failed, if it did, and the system's reason.
struct AppendOutcome {
    enum Stage { Done, Open, Write } stage = Done;
    QString reason; // e.g. "No space left on device"
};

// Appends bytes to the file at path in one piece: when any part cannot be written, the file is cut back to
// its size before the call, so that no part of the bytes stays in it. The file is closed on return.
AppendOutcome appendWhole(const QString& path, const QByteArray& bytes);
