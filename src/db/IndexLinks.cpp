/*
 * Counts the vek_idx entries that refer to a row of authors, subjects or cross_issue_date, and
 * words the messages for a refused change on either side. A fixed list of links drives the first
 * half: indexLinkOf picks the link by table name, entriesUsing counts through its vek_idx columns,
 * and inUseText turns a count into a sentence. In the other direction, isGuardRefusal recognises a
 * refused vek_idx write by its error text, and guardRefusalText looks up which values are at
 * fault.
 */
#include "db/IndexLinks.h"

#include <QStringList>

namespace {

// The key columns and entry columns of a link run in parallel, so one key list binds to both:
// volume first, then issue. A null name column means that the row is described by its key alone.
const std::vector<IndexLink>& links()
{
    static const std::vector<IndexLink> all = {
        {"authors", "author", {"pk_authors"}, {"cod_author"}, "author_name", "code"},
        {"subjects", "subject", {"pk_subjects"}, {"cod_subject"}, "subject", "code"},
        {"cross_issue_date",
         "calendar row",
         {"volume", "issue"},
         {"volume", "issue"},
         nullptr,
         "volume and issue"},
    };
    return all;
}

QString keyText(const QVariantList& key)
{
    QStringList parts;
    for (const QVariant& v : key)
        parts << v.toString();
    return parts.join(QStringLiteral(", "));
}

// Gives one placeholder per column, so the bound values must match in number and order: "volume =
// ? and issue = ?".
QString whereKey(const std::vector<const char*>& columns)
{
    QStringList parts;
    for (const char* c : columns)
        parts << QLatin1String(c) + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" and "));
}

// The first column of the first row of sql run with params, or a null value.
QVariant scalar(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    SqliteStmt st(db, sql);
    st.bind(params);
    if (!st.step() || st.isNull(0))
        return {};
    return st.columnType(0) == SQLITE_INTEGER ? QVariant(st.columnInt64(0)) : QVariant(st.columnText(0));
}

bool exists(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    // Null can only mean no row here, because the queries passed in select the constant 1.
    return !scalar(db, sql, params).isNull();
}

} // namespace

// The pointer is into the static list, so it stays valid; a table without a link, vek_idx among
// them, gives null.
const IndexLink* indexLinkOf(const QString& table)
{
    for (const IndexLink& link : links()) {
        if (table.compare(QLatin1String(link.table), Qt::CaseInsensitive) == 0)
            return &link;
    }
    return nullptr;
}

QString rowNoun(const QString& table)
{
    if (table.compare(QLatin1String("vek_idx"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("index entry");
    if (const IndexLink* link = indexLinkOf(table))
        return QLatin1String(link->noun);
    return QStringLiteral("row");
}

qint64 entriesUsing(SqliteDb& db, const IndexLink& link, const QVariantList& key)
{
    // No index serves cod_author or cod_subject, and none is added to the user's file: this is one scan of
    // vek_idx, which SQLite runs in well under a tenth of a second for a million entries.
    const QVariant n =
        scalar(db, QStringLiteral("select count(*) from vek_idx where ") + whereKey(link.entryColumns), key);
    return n.toLongLong();
}

// A row whose name is empty or not found is described by its key, such as "The author with the
// code 7".
QString inUseText(SqliteDb& db, const IndexLink& link, const QVariantList& key, qint64 count, bool deleting)
{
    QString name;
    if (link.nameColumn) {
        name = scalar(db,
                      QStringLiteral("select %1 from %2 where ")
                              .arg(QLatin1String(link.nameColumn), QLatin1String(link.table)) +
                          whereKey(link.keyColumns),
                      key)
                   .toString();
    }
    const QString noun = QLatin1String(link.noun);
    QString row;
    if (!name.isEmpty())
        row = QStringLiteral("The %1 \"%2\"").arg(noun, name);
    else if (key.size() == 2)
        row = QStringLiteral("The %1 of volume %2, issue %3").arg(noun, key[0].toString(), key[1].toString());
    else
        row = QStringLiteral("The %1 with the %2 %3").arg(noun, QLatin1String(link.keyNoun), keyText(key));
    const QString entries =
        count == 1 ? QStringLiteral("1 index entry") : QStringLiteral("%1 index entries").arg(count);
    if (deleting)
        return QStringLiteral("%1 is used by %2 and cannot be deleted.").arg(row, entries);
    // Passing the values in one arg() call keeps a "%2" inside a name as plain text; chained calls
    // would substitute into it.
    return QStringLiteral("%1 is used by %2, so its %3 cannot be changed.")
        .arg(row, entries, QLatin1String(link.keyNoun));
}

bool isGuardRefusal(const QString& table, const QString& error)
{
    // The match on the guard's name is case-sensitive, so this text must stay as the error spells
    // it.
    return table.compare(QLatin1String("vek_idx"), Qt::CaseInsensitive) == 0 &&
           error.contains(QLatin1String("fki_vek_idx2authors"));
}

// Gathers every fault, so an entry with no author code and an unknown subject gets two sentences;
// the result is empty when all values are present and found.
QString guardRefusalText(SqliteDb& db, const std::function<QVariant(const char* column)>& valueOf)
{
    QStringList faults;
    const struct {
        const char* column;
        const char* noun;
        const char* table;
        const char* key;
    } codes[] = {
        {"cod_author", "author", "authors", "pk_authors"},
        {"cod_subject", "subject", "subjects", "pk_subjects"},
    };
    for (const auto& c : codes) {
        const QVariant code = valueOf(c.column);
        if (code.isNull())
            faults << QStringLiteral("The index entry has no %1 code.").arg(QLatin1String(c.noun));
        else if (!exists(db,
                         QStringLiteral("select 1 from %1 where %2 = ?")
                             .arg(QLatin1String(c.table), QLatin1String(c.key)),
                         {code}))
            faults << QStringLiteral("The %1 code %2 is not in the %3 table.")
                          .arg(QLatin1String(c.noun), code.toString(), QLatin1String(c.table));
    }
    const QVariant volume = valueOf("volume"), issue = valueOf("issue");
    if (volume.isNull())
        faults << QStringLiteral("The index entry has no volume.");
    if (issue.isNull())
        faults << QStringLiteral("The index entry has no issue.");
    // The pair is looked up only when both values are present, so a missing volume is reported
    // once; both must match in one row.
    if (!volume.isNull() && !issue.isNull() &&
        !exists(db, QStringLiteral("select 1 from cross_issue_date where volume = ? and issue = ?"),
                {volume, issue}))
        faults << QStringLiteral("The volume %1 and issue %2 are not in the cross_issue_date table.")
                      .arg(volume.toString(), issue.toString());
    return faults.join(u' ');
}
