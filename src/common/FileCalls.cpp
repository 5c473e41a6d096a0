/*
 * Appends bytes to a file through a replaceable set of system calls. appendWhole() fetches the set
 * in use once, then opens, writes until nothing is left and closes. The fstat that learns the old
 * size goes straight to the system, not through the set.
 */
#include "common/FileCalls.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileCalls* testCalls = nullptr;

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int FileCalls::openForAppend(const QByteArray& path)
{
    return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

qint64 FileCalls::write(int fd, const char* data, qint64 size)
{
    return ::write(fd, data, size_t(size));
}

int FileCalls::truncate(int fd, qint64 size)
{
    return ::ftruncate(fd, off_t(size));
}

int FileCalls::close(int fd)
{
    return ::close(fd);
}

FileCalls& FileCalls::current()
{
    static FileCalls system;
    return testCalls ? *testCalls : system;
}

void FileCalls::setForTesting(FileCalls* calls)
{
    testCalls = calls;
}

AppendOutcome appendWhole(const QString& path, const QByteArray& bytes)
{
    FileCalls& calls = FileCalls::current();
    const int fd = calls.openForAppend(QFile::encodeName(path));
    if (fd < 0)
        return {AppendOutcome::Open, reason(errno)};
    struct stat info {};
    // -1 marks an unknown size, for which the cut back below is skipped.
    const qint64 before = ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = calls.write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // errno is copied first, since truncate and close may overwrite it.
            const int error = n < 0 ? errno : ENOSPC; // a write of nothing: the device took no more
            if (before >= 0)
                calls.truncate(fd, before);
            calls.close(fd);
            return {AppendOutcome::Write, reason(error)};
        }
        // A write may take less than asked: 60 of 100 bytes leave 40 for the next round.
        done += n;
    }
    if (calls.close(fd) != 0)
        return {AppendOutcome::Write, reason(errno)};
    return {};
}
