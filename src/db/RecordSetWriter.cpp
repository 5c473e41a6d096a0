/*
 * Writes one posted or deleted row in a JournalledWrite of its own. writePost() and writeDelete()
 * only add the file to a DbError; post() and remove() do the work. For a row already in the file
 * they check the key, open the transaction, refuse a key that index entries use, and run one
 * statement whose where clause carries values as read. The number of rows it changed decides what
 * follows: more than one is an error, and none leads to a second query by key. An exception on the
 * way skips the commit.
 */
#include "db/RecordSetWriter.h"

#include "common/Helpers.h"
#include "common/WholeNumber.h"
#include "db/ChangeJournal.h"
#include "db/IndexLinks.h"

#include <QStringList>

#include <string_view>
#include <utility>

namespace {

// The condition that a column still holds the text read: compared as the text SQLite gives for it, with
// NULL and '' alike, as the record set reads them.
QString holds(const QString& column)
{
    // The coalesce is needed because a comparison with NULL is never true: a column holding NULL
    // would not match the empty text it was read as.
    return QStringLiteral("coalesce(cast(%1 as text), '') = ?").arg(quoteIdent(column));
}

// Binds params in order: a QByteArray as exactly its bytes ('' included), an empty or invalid value as
// NULL, whole numbers as integers, any other value as its text.
void bindAll(SqliteStmt& st, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int index = i + 1;
        // Tested before the null case: holds() compares with '', and an empty QByteArray bound as
        // NULL would match no row.
        if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            st.bindText(index, std::string_view(bytes.constData(), size_t(bytes.size())));
        } else if (!v.isValid() || v.isNull() ||
                   (v.typeId() == QMetaType::QString && v.toString().isEmpty())) {
            st.bindNull(index);
        } else {
            st.bindValue(index, v);
        }
    }
}

// The error e, naming the file of db when it names none.
DbError namingFile(const DbError& e, const SqliteDb& db)
{
    DbError named(e);
    if (named.where().isEmpty())
        named.setWhere(db.path());
    return named;
}

// Runs one statement with params; returns the rows it changed.
int run(SqliteDb& db, const QString& sql, const QVariantList& params)
{
    SqliteStmt st(db, sql);
    bindAll(st, params);
    st.step();
    return db.changes();
}

} // namespace

// The key columns are indexes into fields. m_numbersKey is worked out from the members, since the
// parameters have been moved from by then; this relies on m_fields and m_keyCols being declared
// before it. The size test must come before front(), which an empty key does not allow.
RecordSetWriter::RecordSetWriter(QString table, std::vector<FieldDef> fields, std::vector<int> keyCols,
                                 bool numbersKey)
    : m_table(std::move(table)), m_fields(std::move(fields)), m_keyCols(std::move(keyCols)),
      m_numbersKey(numbersKey && m_keyCols.size() == 1 &&
                   m_fields[size_t(m_keyCols.front())].kind == FieldKind::Integer)
{
}

void RecordSetWriter::checkValues(const std::vector<QString>& values) const
{
    for (size_t i = 0; i < values.size() && i < m_fields.size(); ++i) {
        const FieldDef& f = m_fields[i];
        const QString& v = values[i];
        if (f.kind == FieldKind::Integer && !v.isEmpty() && !readInteger(v, Blanks::Refused))
            throw ValueError(
                QStringLiteral("The field \"%1\" takes a whole number: \"%2\" is not one.").arg(f.name, v));
        // A size of 0 or less sets no limit. With a size of 5, "abcdef" counts 6 and is refused.
        if (f.kind == FieldKind::VarChar && f.size > 0 && codePoints(v) > f.size)
            throw ValueError(QStringLiteral("The field \"%1\" takes at most %2 characters: the text has %3.")
                                 .arg(f.name)
                                 .arg(f.size)
                                 .arg(codePoints(v)));
    }
}

void RecordSetWriter::checkKey(const std::vector<QString>& keyValues, bool inserting) const
{
    if (m_keyCols.empty() && !inserting)
        throw ValueError(QStringLiteral("The record set on \"%1\" has no key, so changed and deleted rows "
                                        "cannot be written back.")
                             .arg(m_table));
    // A single integer key of a new row may be left to SQLite, which numbers it.
    const bool numbered =
        inserting && m_keyCols.size() == 1 && m_fields[size_t(m_keyCols.front())].kind == FieldKind::Integer;
    if (numbered)
        return;
    for (int col : m_keyCols) {
        // Blanks alone count as empty, and one empty part is enough to refuse a key of several
        // columns.
        if (keyValues[size_t(col)].trimmed().isEmpty())
            throw ValueError(QStringLiteral("The field \"%1\" is part of the key and cannot be empty.")
                                 .arg(m_fields[size_t(col)].name));
    }
}

QVariant RecordSetWriter::sqlValue(int col, const QString& value) const
{
    if (value.isEmpty())
        return QVariant();
    // Text in an integer column that is not a whole number stays text, so a row whose key was
    // stored that way can still be looked for: "12" becomes the integer 12, "x1" is bound as it
    // is.
    if (m_fields[size_t(col)].kind == FieldKind::Integer) {
        if (const std::optional<qint64> n = readInteger(value))
            return QVariant(*n);
    }
    return QVariant(value);
}

QVariantList RecordSetWriter::readKey(const std::vector<QByteArray>& read) const
{
    QVariantList key;
    for (int col : m_keyCols)
        key << sqlValue(col, QString::fromUtf8(read[size_t(col)]));
    return key;
}

void RecordSetWriter::raise(const SqliteDb& db, const QString& text) const
{
    DbError e(text);
    e.setWhere(db.path());
    throw e;
}

// Called inside the transaction and before the write, with the key as read, because that is the
// key the file still holds. A table without a link, or a key with another number of columns than
// the link, is not checked.
void RecordSetWriter::refuseIfInUse(SqliteDb& db, const QVariantList& key, bool deleting) const
{
    const IndexLink* link = indexLinkOf(m_table);
    if (!link || key.size() != int(link->keyColumns.size()))
        return;
    const qint64 count = entriesUsing(db, *link, key);
    if (count > 0)
        throw WriteConflict(inUseText(db, *link, key, count, deleting));
}

// Called by post() only when m_numbersKey holds, so there is exactly one key column. The result is
// text, as the posted values are, and sqlValue() makes it an integer again. SQLite sorts text
// above numbers: with keys 3, 7 and 'x' the first query gives 'x', the second 7, and the new key
// is "8".
QString RecordSetWriter::nextKey(SqliteDb& db) const
{
    const QString column = quoteIdent(m_fields[size_t(m_keyCols.front())].name);
    const QString table = quoteIdent(m_table);
    // max() of an INTEGER PRIMARY KEY is one look at the end of the table; a key column that holds some
    // text needs the integers picked out.
    for (const QString& sql :
         {QStringLiteral("select max(%1) from %2").arg(column, table),
          QStringLiteral("select max(%1) from %2 where typeof(%1) = 'integer'").arg(column, table)}) {
        SqliteStmt st(db, sql);
        // max() over no rows still gives one row, holding NULL, so an empty table starts at 1.
        if (!st.step() || st.isNull(0))
            return QStringLiteral("1");
        if (st.columnType(0) == SQLITE_INTEGER)
            return QString::number(st.columnInt64(0) + 1);
    }
    return QStringLiteral("1");
}

// Names every column, so an empty value is written as NULL instead of being left out for the
// column's default. values must hold one entry for each field.
void RecordSetWriter::insert(SqliteDb& db, const std::vector<QString>& values) const
{
    QStringList names, marks;
    QVariantList params;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        names << quoteIdent(m_fields[i].name);
        marks << QStringLiteral("?");
        params << sqlValue(int(i), values[i]);
    }
    const QString sql =
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(quoteIdent(m_table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    try {
        run(db, sql, params);
    } catch (const DbError& e) {
        if (!isGuardRefusal(m_table, e.text()))
            throw DbError(e);
        // The trigger rolled the transaction back; the file tells which link of the entry is missing.
        const QString named = guardRefusalText(db, [&](const char* column) {
            // Column names are compared without regard to case, as SQLite does. A column the
            // record set lacks gives an invalid value.
            for (size_t i = 0; i < m_fields.size(); ++i) {
                if (m_fields[i].name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                    return sqlValue(int(i), values[i]);
            }
            return QVariant();
        });
        throw WriteConflict((named.isEmpty() ? QString() : named + u'\n') +
                            QStringLiteral("Technical error message: ") + e.text());
    }
}

// The placeholders are positional, so the values to set are collected apart from those of the
// where clause and bound first. For a row with key 7 whose title goes from A to B, the values are
// bound as B, 7, A: the new title, the key, and the title that must still be there.
void RecordSetWriter::update(SqliteDb& db, const PostedRow& row) const
{
    QStringList sets, where;
    QVariantList setParams, whereParams;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (!row.changed[i])
            continue;
        sets << quoteIdent(m_fields[i].name) + QStringLiteral(" = ?");
        setParams << sqlValue(int(i), row.values[i]);
    }
    if (sets.isEmpty())
        return;
    for (int col : m_keyCols)
        where << quoteIdent(m_fields[size_t(col)].name) + QStringLiteral(" = ?");
    whereParams << readKey(row.read);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (!row.changed[i] || std::find(m_keyCols.begin(), m_keyCols.end(), int(i)) != m_keyCols.end())
            continue;
        where << holds(m_fields[i].name);
        // The bytes are compared as read, not decoded and encoded again, so text that is not valid
        // UTF-8 still matches itself.
        whereParams << QVariant(row.read[i].isNull() ? QByteArray("") : row.read[i]);
    }
    const QString sql =
        QStringLiteral("update %1 set %2 where %3")
            .arg(quoteIdent(m_table), sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" and ")));
    const int changed = run(db, sql, setParams + whereParams);
    if (changed == 1)
        return;
    // The statement has already changed those rows; the exception leaves post() before its commit,
    // which keeps them out of the file.
    if (changed > 1)
        raise(db, QStringLiteral("The key of the row matches %1 rows of the table \"%2\" instead of one, so "
                                 "nothing was written.")
                      .arg(changed)
                      .arg(m_table));
    // No row matched. Looking for the key alone tells the two causes apart: no such row means it
    // was deleted, a row means that one of the changed columns holds something else now.
    QStringList keyWhere;
    for (int col : m_keyCols)
        keyWhere << quoteIdent(m_fields[size_t(col)].name) + QStringLiteral(" = ?");
    SqliteStmt st(db, QStringLiteral("select count(*) from %1 where %2")
                          .arg(quoteIdent(m_table), keyWhere.join(QStringLiteral(" and "))));
    bindAll(st, readKey(row.read));
    st.step();
    const QString noun = rowNoun(m_table);
    if (st.columnInt64(0) == 0)
        throw ChangedElsewhere(QStringLiteral("The %1 was deleted by another program since it was read, so "
                                              "nothing was written.")
                                   .arg(noun));
    throw ChangedElsewhere(
        QStringLiteral("The %1 was changed by another program since it was read, so nothing "
                       "was written. Your values are still shown; Refresh drops them and "
                       "shows the %1 as the file holds it now.")
            .arg(noun));
}

// Unchanged columns keep the bytes read, since decoding and encoding them again could alter them,
// for example by dropping a byte-order mark. An added row has no bytes read and starts from empty
// ones.
std::vector<QByteArray> RecordSetWriter::storedBytes(const PostedRow& row)
{
    std::vector<QByteArray> bytes = row.added ? std::vector<QByteArray>(row.values.size()) : row.read;
    for (size_t i = 0; i < row.values.size(); ++i) {
        if (row.added || row.changed[i])
            bytes[i] = row.values[i].toUtf8();
    }
    return bytes;
}

std::vector<QByteArray> RecordSetWriter::writePost(SqliteDb& db, const PostedRow& row) const
{
    try {
        return post(db, row);
    } catch (const DbError& e) {
        // What SQLite refuses is told with the file it concerns.
        throw namingFile(e, db);
    }
}

std::vector<QByteArray> RecordSetWriter::post(SqliteDb& db, const PostedRow& row) const
{
    checkValues(row.values);
    if (row.added) {
        JournalledWrite tx(db);
        // The key is filled in on a copy, and that copy is checked, inserted, described and
        // returned, so the caller learns the new key.
        PostedRow stored = row;
        if (m_numbersKey && stored.values[size_t(m_keyCols.front())].isEmpty())
            stored.values[size_t(m_keyCols.front())] = nextKey(db);
        checkKey(stored.values, true);
        insert(db, stored.values);
        tx.commit(windowOfTable(m_table), describe(RowWrite::Added, stored.values),
                  JournalledWrite::Entry::Always);
        return storedBytes(stored);
    }
    std::vector<QString> readText(row.read.size());
    for (size_t i = 0; i < row.read.size(); ++i)
        readText[i] = QString::fromUtf8(row.read[i]);
    // The key as read finds the row, so it is checked even when the user left it alone; the posted
    // key is checked only when its text differs.
    checkKey(readText, false);
    bool keyChanged = false;
    for (int col : m_keyCols)
        keyChanged =
            keyChanged || (row.changed[size_t(col)] && row.values[size_t(col)] != readText[size_t(col)]);
    if (keyChanged)
        checkKey(row.values, false);
    JournalledWrite tx(db);
    if (keyChanged)
        refuseIfInUse(db, readKey(row.read), false);
    update(db, row);
    tx.commit(windowOfTable(m_table), describe(RowWrite::Edited, row.values), JournalledWrite::Entry::Always);
    return storedBytes(row);
}

void RecordSetWriter::writeDelete(SqliteDb& db, const std::vector<QByteArray>& read) const
{
    try {
        remove(db, read);
    } catch (const DbError& e) {
        throw namingFile(e, db);
    }
}

void RecordSetWriter::remove(SqliteDb& db, const std::vector<QByteArray>& read) const
{
    std::vector<QString> readText(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        readText[i] = QString::fromUtf8(read[i]);
    checkKey(readText, false);
    JournalledWrite tx(db);
    const QVariantList key = readKey(read);
    refuseIfInUse(db, key, true);
    // keyWhere stays apart from the full condition, because the search after a failed delete needs
    // the key alone. where begins with it, so params must begin with the key values in the same
    // order.
    QStringList keyWhere, where;
    for (int col : m_keyCols)
        keyWhere << quoteIdent(m_fields[size_t(col)].name) + QStringLiteral(" = ?");
    where = keyWhere;
    QVariantList params = key;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (std::find(m_keyCols.begin(), m_keyCols.end(), int(i)) != m_keyCols.end())
            continue;
        where << holds(m_fields[i].name);
        params << QVariant(read[i].isNull() ? QByteArray("") : read[i]);
    }
    const int changed = run(db,
                            QStringLiteral("delete from %1 where %2")
                                .arg(quoteIdent(m_table), where.join(QStringLiteral(" and "))),
                            params);
    if (changed > 1)
        raise(db, QStringLiteral("The key of the row matches %1 rows of the table \"%2\" instead of one, so "
                                 "nothing was written.")
                      .arg(changed)
                      .arg(m_table));
    // If the key is still there, the row differs in some column and the delete is refused. If not,
    // the row is gone already, which counts as success, and the code goes on to the commit.
    if (changed == 0) {
        SqliteStmt st(db, QStringLiteral("select count(*) from %1 where %2")
                              .arg(quoteIdent(m_table), keyWhere.join(QStringLiteral(" and "))));
        bindAll(st, key);
        st.step();
        if (st.columnInt64(0) > 0)
            throw ChangedElsewhere(
                QStringLiteral("The %1 was changed by another program since it was read, so it "
                               "was not deleted. Refresh shows the %1 as the file holds it now.")
                    .arg(rowNoun(m_table)));
    }
    // A row that another program deleted already leaves nothing to journal.
    tx.commit(windowOfTable(m_table), describe(RowWrite::Deleted, readText),
              changed ? JournalledWrite::Entry::Always : JournalledWrite::Entry::IfRecorded);
}

// The parts follow the order of the key columns: a key of 12 and 3 is passed on as "12, 3".
QString RecordSetWriter::describe(RowWrite kind, const std::vector<QString>& values) const
{
    QStringList key;
    for (int col : m_keyCols)
        key << values[size_t(col)];
    return describeRowWrite(kind, m_table, m_fields, values, key.join(QStringLiteral(", ")));
}
