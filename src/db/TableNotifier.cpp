/*
 * Keeps one notifier per database file in a static map and emits its signal for written tables.
 */
#include "db/TableNotifier.h"

#include <QFileInfo>

#include <map>
#include <memory>

TableNotifier& TableNotifier::of(const QString& path)
{
    static std::map<QString, std::unique_ptr<TableNotifier>> notifiers;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, hence the absolute path.
    const QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    std::unique_ptr<TableNotifier>& n = notifiers[key];
    if (!n)
        n.reset(new TableNotifier);
    return *n;
}

void TableNotifier::announce(const QString& table, const QObject* writer)
{
    // Receivers must compare with lower-case table names.
    emit tableChanged(table.toLower(), writer);
}
