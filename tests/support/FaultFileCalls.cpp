/*
 * Fails opening, writing or closing with a chosen errno and leaves calls without a fault to the
 * base class.
 */
#include "support/FaultFileCalls.h"

#include <algorithm>

int FaultFileCalls::openForAppend(const QByteArray& path)
{
    if (m_openError) {
        errno = m_openError;
        return -1;
    }
    return FileCalls::openForAppend(path);
}

qint64 FaultFileCalls::write(int fd, const char* data, qint64 size)
{
    if (m_writeBudget < 0)
        return FileCalls::write(fd, data, size);
    if (m_writeBudget == 0) {
        errno = m_writeError;
        return -1;
    }
    // A write that crosses the limit is cut short: with 10 bytes left, a write of 30 stores 10,
    // and the next call fails.
    const qint64 n = FileCalls::write(fd, data, std::min(size, m_writeBudget));
    if (n > 0)
        m_writeBudget -= n;
    return n;
}

int FaultFileCalls::close(int fd)
{
    const int rc = FileCalls::close(fd);
    if (m_closeError) {
        errno = m_closeError;
        return -1;
    }
    return rc;
}
