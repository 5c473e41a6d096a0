#include "query/QueryLog.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace {

QString folded(QString statement)
{
    return statement.replace(QStringLiteral("  "), QStringLiteral(" "));
}

} // namespace

void appendQueryLog(const QString& path, const QDateTime& now, const QString& countSqlForLog,
                    const QString& resultSqlForLog)
{
    const QLocale locale = QLocale::system();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
                          locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("  ") +
                          QStringLiteral("-*").repeated(64);
    const QString crlf = QStringLiteral("\r\n");
    const QByteArray bytes =
        (stamp + crlf + folded(countSqlForLog) + crlf + folded(resultSqlForLog) + crlf).toUtf8();

    QFile file(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw AppError(
            QStringLiteral("The query log \"%1\" cannot be opened: %2").arg(shown, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(
            QStringLiteral("The query log \"%1\" cannot be written: %2").arg(shown, file.errorString()));
}
