#pragma once
#include "common/FileCalls.h"

#include <cerrno>

// File calls that fail as a full disk or a read-only file does, in place of the system's while they live:
//
//     FaultFileCalls calls;
//     calls.failWritesAfter(10);        // 10 more bytes are written, then ENOSPC
//     calls.failOpen(EROFS);            // opening fails as on a read-only file system
//     calls.failClose(EIO);             // closing reports a lost write
class FaultFileCalls : public FileCalls {
public:
    FaultFileCalls() { FileCalls::setForTesting(this); }
    ~FaultFileCalls() override { FileCalls::setForTesting(nullptr); }
    FaultFileCalls(const FaultFileCalls&) = delete;
    FaultFileCalls& operator=(const FaultFileCalls&) = delete;

    void failWritesAfter(qint64 bytes, int error = ENOSPC)
    {
        m_writeBudget = bytes;
        m_writeError = error;
    }
    void failOpen(int error) { m_openError = error; }
    // Closing fails (the file is closed all the same), as on a file system that reports a lost write then.
    void failClose(int error) { m_closeError = error; }

    int openForAppend(const QByteArray& path) override;
    qint64 write(int fd, const char* data, qint64 size) override;
    int close(int fd) override;

private:
    qint64 m_writeBudget = -1;
    int m_writeError = ENOSPC;
    int m_openError = 0;
    int m_closeError = 0;
};
