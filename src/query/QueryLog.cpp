#include "query/QueryLog.h"

#include "common/AppError.h"
#include "common/FileCalls.h"

#include <QDir>
#include <QLocale>

#include <utility>

namespace {

// The statement as logged: blanks folded, and one line whatever the criteria hold: a backslash written as
// "\\", a line feed as "\n", a carriage return as "\r" and a NUL (which a text file would not show) as
// "\0", so that every entry keeps its lines and each written text reads back as one typed text.
QString logged(QString statement)
{
    statement.replace(QStringLiteral("  "), QStringLiteral(" "));
    QString out;
    out.reserve(statement.size());
    for (const QChar c : std::as_const(statement)) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        default:
            out += c;
        }
    }
    return out;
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
