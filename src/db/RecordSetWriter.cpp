#include "db/RecordSetWriter.h"

#include "common/WholeNumber.h"
#include "db/FieldDef.h"

#include <QStringList>

#include <algorithm>

void RecordSetWriter::setTarget(SqliteDb* db, const QString& table, const std::vector<FieldDef>* fields,
                                const std::vector<int>* keyCols)
{
    for (auto& st : m_statements)
        st.reset();
    m_db = db;
    m_table = table;
    m_fields = fields;
    m_keyCols = keyCols;
}

void RecordSetWriter::reset()
{
    for (auto& st : m_statements)
        st.reset();
    m_pending.clear();
}

void RecordSetWriter::checkValues(const std::vector<QString>& values) const
{
    for (size_t i = 0; i < values.size() && i < m_fields->size(); ++i) {
        const FieldDef& f = (*m_fields)[i];
        const QString& v = values[i];
        if (f.kind == FieldKind::Integer && !v.isEmpty() && !readInteger(v, Blanks::Refused))
            throw ValueError(
                QStringLiteral("The field \"%1\" takes a whole number: \"%2\" is not one.").arg(f.name, v));
        if (f.kind == FieldKind::VarChar && f.size > 0 && v.size() > f.size)
            throw ValueError(QStringLiteral("The field \"%1\" takes at most %2 characters: the text has %3.")
                                 .arg(f.name)
                                 .arg(f.size)
                                 .arg(v.size()));
    }
}

void RecordSetWriter::checkKey(const std::vector<QString>& values, Op op) const
{
    // A single integer key of a new row may be left to SQLite, which numbers it.
    const bool numbered = op == Op::Insert && m_keyCols->size() == 1 &&
                          (*m_fields)[size_t(m_keyCols->front())].kind == FieldKind::Integer;
    if (numbered)
        return;
    for (int col : *m_keyCols) {
        if (values[size_t(col)].trimmed().isEmpty())
            throw ValueError(QStringLiteral("The field \"%1\" is part of the key and cannot be empty.")
                                 .arg((*m_fields)[size_t(col)].name));
    }
}

QVariant RecordSetWriter::sqlValue(int col, const QString& value) const
{
    if (value.isEmpty())
        return QVariant();
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if ((*m_fields)[size_t(col)].kind == FieldKind::Integer && ok)
        return QVariant(n);
    return QVariant(value);
}

void RecordSetWriter::raise(const QString& text) const
{
    DbError e(text);
    e.setWhere(m_db->path());
    throw e;
}

SqliteStmt& RecordSetWriter::statement(Op op)
{
    auto& st = m_statements[int(op)];
    if (st)
        return *st;
    const QString table = quoteIdent(m_table);
    QStringList names, marks, sets, keys;
    for (const FieldDef& f : *m_fields) {
        names << quoteIdent(f.name);
        marks << QStringLiteral("?");
        sets << quoteIdent(f.name) + QStringLiteral(" = ?");
    }
    for (int col : *m_keyCols)
        keys << quoteIdent((*m_fields)[size_t(col)].name) + QStringLiteral(" = ?");
    const QString where = QStringLiteral(" where ") + keys.join(QStringLiteral(" and "));
    QString sql;
    switch (op) {
    case Op::Insert:
        sql = QStringLiteral("insert into ") + table + QStringLiteral(" (") +
              names.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
              marks.join(QStringLiteral(", ")) + u')';
        break;
    case Op::Update:
        sql = QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(QStringLiteral(", ")) +
              where;
        break;
    case Op::Delete:
        sql = QStringLiteral("delete from ") + table + where;
        break;
    }
    st.emplace(*m_db, sql);
    return *st;
}

void RecordSetWriter::write(Op op, const std::vector<QString>* values, const std::vector<QString>* before)
{
    if (op != Op::Insert && m_keyCols->empty())
        throw ValueError(QStringLiteral("The record set on \"%1\" has no key, so changed and deleted rows "
                                        "cannot be written back.")
                             .arg(m_table));
    if (values)
        checkValues(*values);
    checkKey(before ? *before : *values, op);
    QVariantList params;
    if (values) {
        for (size_t i = 0; i < values->size(); ++i)
            params << sqlValue(int(i), (*values)[i]);
    }
    if (before) {
        for (int col : *m_keyCols)
            params << sqlValue(col, (*before)[size_t(col)]);
    }
    SqliteStmt& st = statement(op);
    sqlite3_reset(st.handle());
    sqlite3_clear_bindings(st.handle());
    try {
        st.bind(params);
        st.step();
    } catch (const DbError& e) {
        sqlite3_reset(st.handle());
        raise(e.text());
    }
    sqlite3_reset(st.handle());
    const int changed = sqlite3_changes(m_db->handle());
    if (op != Op::Insert && changed != 1)
        raise(QStringLiteral("The key of the row matches %1 rows of the table \"%2\" instead of one, so "
                             "nothing was written.")
                  .arg(changed)
                  .arg(m_table));
}

void RecordSetWriter::insertRow(const std::vector<QString>& values)
{
    SqliteTransaction tx(*m_db);
    write(Op::Insert, &values, nullptr);
    tx.commit();
}

void RecordSetWriter::updateRow(const std::vector<QString>& values, const std::vector<QString>& before)
{
    SqliteTransaction tx(*m_db);
    write(Op::Update, &values, &before);
    tx.commit();
}

void RecordSetWriter::deleteRow(const std::vector<QString>& before)
{
    SqliteTransaction tx(*m_db);
    write(Op::Delete, nullptr, &before);
    tx.commit();
}

RecordSetWriter::Change* RecordSetWriter::pendingOf(RowStore::RowId id)
{
    const auto it =
        std::find_if(m_pending.begin(), m_pending.end(), [id](const Change& c) { return c.id == id; });
    return it == m_pending.end() ? nullptr : &*it;
}

void RecordSetWriter::removePending(RowStore::RowId id)
{
    std::erase_if(m_pending, [id](const Change& c) { return c.id == id; });
}

void RecordSetWriter::writePending(const RowStore& store)
{
    SqliteTransaction tx(*m_db);
    // Deletions first, then changes, then new rows: a new row may take a key that a deleted or changed
    // row gave up.
    for (const Change::Kind kind : {Change::Kind::Deleted, Change::Kind::Changed, Change::Kind::Added}) {
        for (const Change& c : m_pending) {
            if (c.kind != kind)
                continue;
            const std::vector<QString> before = store.values(c.before);
            const std::vector<QString> after = store.values(c.after);
            switch (kind) {
            case Change::Kind::Deleted:
                write(Op::Delete, nullptr, &before);
                break;
            case Change::Kind::Changed:
                write(Op::Update, &after, &before);
                break;
            case Change::Kind::Added:
                write(Op::Insert, &after, nullptr);
                break;
            }
        }
    }
    tx.commit();
}
