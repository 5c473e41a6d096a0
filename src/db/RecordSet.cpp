#include "db/RecordSet.h"

#include "common/AppError.h"
#include "common/WholeNumber.h"

#include <algorithm>

RecordSet::RecordSet(QObject* parent) : QObject(parent) {}

RecordSet::~RecordSet()
{
    // The owner is being destroyed too: its handlers must not run any more; pending changes are still
    // written.
    m_afterPost = nullptr;
    m_afterDelete = nullptr;
    m_onRefused = nullptr;
    try {
        close();
    } catch (const AppError& e) {
        qWarning("%s: changes could not be written back: %s", qPrintable(objectName()), qPrintable(e.text()));
    } catch (...) {
        qWarning("%s: changes could not be written back", qPrintable(objectName()));
    }
}

void RecordSet::setFileName(const QString& path)
{
    if (isActive())
        throw DbError(QStringLiteral("%1: the file name cannot change while the record set is open.")
                          .arg(objectName()));
    m_fileName = path;
    m_db.reset();
}

void RecordSet::setSql(const QString& sql, const QVariantList& params)
{
    m_sql = sql;
    m_params = params;
}

void RecordSet::connectToFile()
{
    if (m_db && m_db->isOpen())
        return;
    auto db = std::make_unique<SqliteDb>();
    db->open(m_fileName);
    m_db = std::move(db);
}

void RecordSet::open()
{
    if (isActive())
        return;
    readAll(); // an error of the file itself names the file (SqliteDb::error)
    opened();
}

void RecordSet::openInMemory(std::vector<FieldDef> fields, const RowSource& next)
{
    close();
    m_db.reset();
    m_fields = std::move(fields);
    m_store.setColumnCount(m_fields.size());
    std::vector<QByteArray> cells;
    std::vector<const char*> texts(m_fields.size());
    std::vector<size_t> sizes(m_fields.size());
    while (next(cells)) {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            texts[i] = i < cells.size() ? cells[i].constData() : nullptr;
            sizes[i] = i < cells.size() ? size_t(cells[i].size()) : 0;
        }
        m_store.appendRead(texts.data(), sizes.data());
        cells.clear();
    }
    resolveKey();
    startCounter();
    opened();
}

void RecordSet::openInMemory(std::vector<FieldDef> fields, const std::vector<std::vector<QString>>& rows)
{
    size_t at = 0;
    openInMemory(std::move(fields), [&](std::vector<QByteArray>& cells) {
        if (at == rows.size())
            return false;
        for (const QString& v : rows[at])
            cells.push_back(v.toUtf8());
        ++at;
        return true;
    });
}

void RecordSet::opened()
{
    m_store.finishReading();
    m_writer.setTarget(m_db.get(), m_tableName, &m_fields, &m_keyCols);
    m_cursor = m_store.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_store.empty();
    m_state = RecordSetState::Browse;
    emit activeChanged(true);
    emit rowsReset();
    emit stateChanged();
    emit currentChanged();
}

void RecordSet::readAll()
{
    connectToFile();
    const QString sql = m_sql.isEmpty() ? QStringLiteral("select * from ") + quoteIdent(m_tableName) : m_sql;
    SqliteStmt stmt(*m_db, sql);
    stmt.bind(m_params);
    sqlite3_stmt* st = stmt.handle();
    const int cols = sqlite3_column_count(st);
    m_fields.clear();
    m_fields.reserve(size_t(cols));
    for (int i = 0; i < cols; ++i)
        m_fields.push_back(fieldDefFromDeclType(QString::fromUtf8(sqlite3_column_name(st, i)),
                                                QString::fromUtf8(sqlite3_column_decltype(st, i))));
    m_store.setColumnCount(m_fields.size());
    try {
        readRows(stmt);
        resolveKey();
        startCounter();
    } catch (...) {
        clearRows();
        throw;
    }
}

void RecordSet::readRows(SqliteStmt& stmt)
{
    sqlite3_stmt* st = stmt.handle();
    const size_t cols = m_fields.size();
    std::vector<const char*> texts(cols);
    std::vector<size_t> sizes(cols);
    while (stmt.step()) {
        for (size_t i = 0; i < cols; ++i) {
            texts[i] = reinterpret_cast<const char*>(sqlite3_column_text(st, int(i)));
            sizes[i] = texts[i] ? size_t(sqlite3_column_bytes(st, int(i))) : 0;
        }
        m_store.appendRead(texts.data(), sizes.data());
    }
}

void RecordSet::resolveKey()
{
    m_keyCols.clear();
    const QStringList names = m_primaryKey.split(u',', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const int col = fieldIndex(name.trimmed());
        if (col < 0) {
            // A key that is only partly in the result would write to the wrong rows: no key at all.
            m_keyCols.clear();
            return;
        }
        m_keyCols.push_back(col);
    }
}

void RecordSet::startCounter()
{
    m_counting = m_autoIncrement && m_keyCols.size() == 1 && field(m_keyCols[0]).kind == FieldKind::Integer;
    if (!m_counting)
        return;
    const int key = m_keyCols[0];
    qint64 largest = 0;
    bool fromTable = false;
    if (m_db && !m_tableName.isEmpty()) {
        try {
            SqliteStmt max(*m_db, QStringLiteral("select max(%1) from %2")
                                      .arg(quoteIdent(field(key).name), quoteIdent(m_tableName)));
            if (max.step())
                largest = sqlite3_column_int64(max.handle(), 0);
            fromTable = true;
        } catch (const DbError&) {
            fromTable = false;
        }
    }
    if (!fromTable) {
        for (int row = 0; row < m_store.size(); ++row) {
            if (const std::optional<qint64> v =
                    readInteger(m_store.cell(m_store.row(row).values, size_t(key))))
                largest = std::max(largest, *v);
        }
    }
    m_counter = largest + 1;
}

void RecordSet::clearRows()
{
    m_store.clear();
    m_writer.reset();
    m_buffer.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    m_modified = false;
}

void RecordSet::close()
{
    if (!isActive())
        return;
    if (m_saveOnClose) {
        // What cannot be written stays: the set remains open with its changes.
        if (!applyUpdates())
            throw DbError(m_lastError);
    } else if (isEditing()) {
        cancel();
    }
    clearRows();
    m_fields.clear();
    m_keyCols.clear();
    m_state = RecordSetState::Inactive;
    emit activeChanged(false);
    emit rowsReset();
    emit stateChanged();
    emit currentChanged();
}

void RecordSet::checkActive() const
{
    if (!isActive())
        throw DbError(QStringLiteral("%1: the record set is not open.").arg(objectName()));
}

bool RecordSet::finishEditing()
{
    if (!isEditing())
        return true;
    emit updateRecordRequested();
    if (m_modified)
        return post();
    cancel();
    return true;
}

void RecordSet::setCursor(int row)
{
    m_cursor = row;
    emit currentChanged();
}

void RecordSet::setState(RecordSetState s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged();
}

void RecordSet::first()
{
    checkActive();
    if (!finishEditing())
        return;
    m_bof = true;
    m_eof = m_store.empty();
    setCursor(m_store.empty() ? -1 : 0);
}

void RecordSet::last()
{
    checkActive();
    if (!finishEditing())
        return;
    m_eof = true;
    m_bof = m_store.empty();
    setCursor(m_store.size() - 1);
}

void RecordSet::next()
{
    checkActive();
    if (!finishEditing())
        return;
    if (m_cursor + 1 < m_store.size()) {
        m_bof = m_eof = false;
        setCursor(m_cursor + 1);
    } else {
        m_eof = true;
        emit currentChanged();
    }
}

void RecordSet::prior()
{
    checkActive();
    if (!finishEditing())
        return;
    if (m_cursor > 0) {
        m_bof = m_eof = false;
        setCursor(m_cursor - 1);
    } else {
        m_bof = true;
        emit currentChanged();
    }
}

void RecordSet::moveTo(int row)
{
    checkActive();
    // A view that follows the rows may ask to move while a row is being inserted or removed.
    if (m_changing || m_store.empty() || row == m_cursor)
        return;
    // Leaving an untouched new row drops it: a target below it moves up by one.
    const int insertedAt = m_state == RecordSetState::Insert ? m_cursor : -1;
    const int before = m_store.size();
    if (!finishEditing())
        return;
    if (m_store.size() < before && row > insertedAt)
        --row;
    if (m_store.empty())
        return;
    row = std::clamp(row, 0, m_store.size() - 1);
    m_bof = m_eof = false;
    setCursor(row);
}

void RecordSet::insert()
{
    checkActive();
    if (!finishEditing())
        return;
    const int pos = std::max(m_cursor, 0);
    m_changing = true;
    emit rowAboutToBeInserted(pos);
    m_store.insertEmpty(pos);
    m_buffer.assign(m_fields.size(), QString());
    if (m_counting)
        m_buffer[size_t(m_keyCols[0])] = QString::number(m_counter);
    m_modified = false;
    m_cursor = pos;
    m_bof = m_eof = false;
    m_state = RecordSetState::Insert;
    m_changing = false;
    emit rowInserted(pos);
    emit stateChanged();
    emit currentChanged();
}

void RecordSet::edit()
{
    checkActive();
    if (isEditing())
        return;
    if (m_store.empty()) {
        insert();
        return;
    }
    m_buffer = m_store.values(m_store.row(m_cursor).values);
    m_modified = false;
    setState(RecordSetState::Edit);
}

template <typename F> void RecordSet::signalled(F&& write)
{
    emit writeStarted();
    struct Finished {
        RecordSet* rs;
        ~Finished() { emit rs->writeFinished(); }
    } finished{this};
    write();
}

bool RecordSet::refused(const AppError& e)
{
    m_lastError = e.text();
    if (!m_onRefused)
        throw;
    m_onRefused(e);
    return false;
}

bool RecordSet::post()
{
    if (!isEditing())
        return true;
    emit updateRecordRequested();
    const bool added = m_state == RecordSetState::Insert;
    const bool writing = m_immediate && m_db;
    try {
        m_writer.checkValues(m_buffer);
        if (writing)
            signalled([this] { writeRow(m_buffer); });
    } catch (const AppError& e) {
        return refused(e);
    }
    recordPosted(m_cursor, added);
    if (added && m_counting)
        ++m_counter;
    m_buffer.clear();
    m_modified = false;
    m_state = RecordSetState::Browse;
    emit rowChanged(m_cursor);
    emit stateChanged();
    emit currentChanged();
    if (writing)
        emit changesWritten(added);
    if (m_afterPost)
        m_afterPost(*this);
    return true;
}

void RecordSet::writeRow(const std::vector<QString>& values)
{
    if (m_state == RecordSetState::Insert)
        m_writer.insertRow(values);
    else
        m_writer.updateRow(values, m_store.values(m_store.row(m_cursor).values));
}

void RecordSet::recordPosted(int pos, bool added)
{
    const RowStore::Row row = m_store.row(pos);
    const RowStore::Offset now = m_store.setValues(pos, m_buffer);
    if (!m_db || m_immediate) {
        // Nothing waits to be written: the old copy is not needed any more.
        m_store.release(row.values);
        afterWrite();
        return;
    }
    if (RecordSetWriter::Change* c = m_writer.pendingOf(row.id)) {
        // Posted again before it was written: only the newest values are kept.
        m_store.release(c->after);
        c->after = now;
        return;
    }
    m_writer.addPending(
        {added ? RecordSetWriter::Change::Kind::Added : RecordSetWriter::Change::Kind::Changed, row.id,
         added ? RowStore::kNone : row.values, now, pos});
}

void RecordSet::afterWrite()
{
    if (!m_writer.hasPending())
        m_store.compact();
}

void RecordSet::cancel()
{
    if (m_state == RecordSetState::Insert) {
        const int pos = m_cursor;
        m_changing = true;
        emit rowAboutToBeRemoved(pos);
        m_store.erase(pos);
        m_buffer.clear();
        m_modified = false;
        m_state = RecordSetState::Browse;
        m_cursor = std::min(pos, m_store.size() - 1);
        m_eof = m_bof = m_store.empty();
        m_changing = false;
        emit rowRemoved(pos);
        emit stateChanged();
        emit currentChanged();
    } else if (m_state == RecordSetState::Edit) {
        m_buffer.clear();
        m_modified = false;
        m_state = RecordSetState::Browse;
        emit rowChanged(m_cursor);
        emit stateChanged();
        emit currentChanged();
    }
}

bool RecordSet::deleteRecord()
{
    checkActive();
    if (m_state == RecordSetState::Insert) {
        cancel();
        return true;
    }
    if (m_state == RecordSetState::Edit)
        cancel();
    if (m_store.empty())
        return true;
    const int pos = m_cursor;
    const RowStore::Row row = m_store.row(pos);
    const bool writing = m_immediate && m_db;
    if (writing) {
        try {
            signalled([&] { m_writer.deleteRow(m_store.values(row.values)); });
        } catch (const AppError& e) {
            return refused(e);
        }
    }
    if (m_counting) {
        if (readInteger(m_store.cell(row.values, size_t(m_keyCols[0]))) == m_counter - 1)
            --m_counter;
    }
    RecordSetWriter::Change* c = m_writer.pendingOf(row.id);
    if (!m_db || writing) {
        m_store.release(row.values);
    } else if (c && c->kind == RecordSetWriter::Change::Kind::Added) {
        m_store.release(c->after);
        m_writer.removePending(row.id);
    } else if (c) {
        m_store.release(c->after);
        *c = {RecordSetWriter::Change::Kind::Deleted, row.id, c->before, RowStore::kNone, pos};
    } else {
        m_writer.addPending(
            {RecordSetWriter::Change::Kind::Deleted, row.id, row.values, RowStore::kNone, pos});
    }
    m_changing = true;
    emit rowAboutToBeRemoved(pos);
    m_store.erase(pos);
    m_cursor = std::min(pos, m_store.size() - 1);
    m_eof = m_store.empty() || m_cursor == m_store.size() - 1;
    m_bof = m_store.empty() || m_cursor == 0;
    m_changing = false;
    emit rowRemoved(pos);
    emit currentChanged();
    if (writing) {
        afterWrite();
        emit changesWritten(true);
    }
    if (m_afterDelete)
        m_afterDelete(*this);
    return true;
}

bool RecordSet::applyUpdates()
{
    m_lastError.clear();
    if (!isActive())
        return true;
    try {
        if (!finishEditing())
            return false;
    } catch (const AppError& e) {
        m_lastError = e.text();
        return false;
    }
    if (!m_writer.hasPending())
        return true;
    if (!m_db) {
        m_writer.clearPending();
        return true;
    }
    try {
        signalled([this] { m_writer.writePending(m_store); });
    } catch (const AppError& e) {
        m_lastError = e.text();
        return false;
    }
    bool addedOrRemoved = false;
    for (const RecordSetWriter::Change& c : m_writer.pending()) {
        m_store.release(c.before);
        addedOrRemoved = addedOrRemoved || c.kind != RecordSetWriter::Change::Kind::Changed;
    }
    m_writer.clearPending();
    afterWrite();
    emit changesWritten(addedOrRemoved);
    return true;
}

void RecordSet::cancelUpdates()
{
    if (!isActive())
        return;
    if (isEditing())
        cancel();
    const std::vector<RecordSetWriter::Change> changes = m_writer.pending();
    m_writer.clearPending();
    using Kind = RecordSetWriter::Change::Kind;
    for (const RecordSetWriter::Change& c : changes) {
        if (c.kind == Kind::Deleted)
            continue;
        const int pos = m_store.find(c.id);
        m_store.release(c.after);
        if (c.kind == Kind::Added)
            m_store.erase(pos);
        else
            m_store.setOffset(pos, c.before);
    }
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        if (it->kind == Kind::Deleted)
            m_store.insertRow(std::min(it->position, m_store.size()), {it->before, it->id});
    }
    afterWrite();
    if (m_counting)
        startCounter();
    m_cursor = m_store.empty() ? -1 : std::clamp(m_cursor, 0, m_store.size() - 1);
    m_bof = m_eof = m_store.empty();
    emit rowsReset();
    emit currentChanged();
}

int RecordSet::execSql(const QString& sql, const QVariantList& params)
{
    connectToFile();
    SqliteStmt stmt(*m_db, sql);
    stmt.bind(params);
    const int rc = stmt.stepRaw();
    m_lastError = rc == SQLITE_DONE || rc == SQLITE_ROW ? QString() : m_db->errorText(rc);
    return rc;
}

void RecordSet::refresh()
{
    checkActive();
    if (!finishEditing())
        return;
    emit rowsReset();
    emit currentChanged();
}

RecordSet::Bookmark RecordSet::bookmark() const
{
    return m_cursor >= 0 ? m_store.row(m_cursor).id : 0;
}

void RecordSet::gotoBookmark(Bookmark b)
{
    checkActive();
    if (!finishEditing())
        return;
    const int pos = m_store.find(b);
    if (pos < 0)
        return;
    m_bof = m_eof = false;
    setCursor(pos);
}

int RecordSet::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int RecordSet::fieldIndexOrThrow(const QString& name) const
{
    const int col = fieldIndex(name);
    if (col < 0)
        throw DbError(QStringLiteral("%1: field \"%2\" not found").arg(objectName(), name));
    return col;
}

QString RecordSet::asString(int col) const
{
    if (col < 0 || col >= fieldCount())
        throw DbError(QStringLiteral("%1: no field number %2").arg(objectName()).arg(col));
    if (m_cursor < 0)
        return {};
    return valueAt(m_cursor, col);
}

qint64 RecordSet::asInteger(int col) const
{
    const QString text = asString(col);
    return text.isEmpty() ? 0 : toInteger(text);
}

QVariant RecordSet::asVariant(int col) const
{
    const QString text = asString(col);
    if (text.isEmpty())
        return QVariant();
    if (field(col).kind == FieldKind::Integer) {
        if (const std::optional<qint64> n = readInteger(text))
            return QVariant(*n);
    }
    return QVariant(text);
}

void RecordSet::setValue(int col, const QString& value)
{
    if (!isEditing())
        throw DbError(QStringLiteral("%1: the record set is not in edit or insert state.").arg(objectName()));
    if (col < 0 || col >= fieldCount())
        throw DbError(QStringLiteral("%1: no field number %2").arg(objectName()).arg(col));
    if (m_buffer[size_t(col)] == value)
        return;
    m_buffer[size_t(col)] = value;
    m_modified = true;
    emit fieldChanged(col);
    emit rowChanged(m_cursor);
}

QString RecordSet::valueAt(int row, int col) const
{
    if (row == m_cursor && isEditing())
        return m_buffer[size_t(col)];
    return m_store.cell(m_store.row(row).values, size_t(col));
}

int RecordSet::locate(int col, const QString& value) const
{
    for (int row = 0; row < m_store.size(); ++row) {
        if (valueAt(row, col) == value)
            return row;
    }
    return -1;
}

size_t RecordSet::memoryUsed() const
{
    return m_store.memoryUsed() + m_writer.pending().capacity() * sizeof(RecordSetWriter::Change);
}
