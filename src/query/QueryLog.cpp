#include "query/QueryLog.h"

#include "common/AppError.h"
#include "common/FileCalls.h"

#include <QDir>
#include <QLocale>

namespace {

// The statement as logged: blanks folded, and a NUL (which a text file would not show) as "\0".
QString logged(QString statement)
{
    return statement.replace(QStringLiteral("  "), QStringLiteral(" "))
        .replace(QChar(0), QStringLiteral("\\0"));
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
        (stamp + crlf + logged(countSqlForLog) + crlf + logged(resultSqlForLog) + crlf).toUtf8();

    const QString shown = QDir::toNativeSeparators(path);
    const AppendOutcome outcome = appendWhole(path, bytes);
    if (outcome.stage == AppendOutcome::Open)
        throw AppError(
            QStringLiteral("The query log \"%1\" cannot be opened: %2").arg(shown, outcome.reason));
    if (outcome.stage == AppendOutcome::Write)
        throw AppError(
            QStringLiteral("The query log \"%1\" cannot be written: %2").arg(shown, outcome.reason));
}
