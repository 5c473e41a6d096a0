#include "db/RecordSet.h"

#include "common/AppError.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

QString quoteIdent(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Chunks start small, so that small tables stay small, and double up to a limit.
constexpr size_t kFirstChunkSize = size_t(64) << 10;
constexpr size_t kMaxChunkSize = size_t(4) << 20;

size_t varintSize(uint64_t n)
{
    size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

char* putVarint(char* out, uint64_t n)
{
    while (n >= 0x80) {
        *out++ = char((n & 0x7f) | 0x80);
        n >>= 7;
    }
    *out++ = char(n);
    return out;
}

uint64_t getVarint(const char*& p)
{
    uint64_t n = 0;
    int shift = 0;
    for (;;) {
        const auto byte = static_cast<unsigned char>(*p++);
        n |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
        shift += 7;
    }
}

bool isWholeNumber(const QString& text, qint64* value)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (ok && value)
        *value = v;
    return ok;
}

} // namespace

FieldDef fieldDefFromDeclType(const QString& name, const QString& declType)
{
    FieldDef def;
    def.name = name;
    const QString type = declType.trimmed().toUpper();
    static const QRegularExpression varchar(
        QStringLiteral("^(?:VAR)?CHAR(?:ACTER)?\\s*\\(\\s*(\\d+)\\s*\\)"));
    if (type.contains(QStringLiteral("INT"))) {
        def.kind = FieldKind::Integer;
    } else if (const auto m =
                   type.contains(QStringLiteral("CHAR")) ? varchar.match(type) : QRegularExpressionMatch();
               m.hasMatch()) {
        def.kind = FieldKind::VarChar;
        def.size = m.captured(1).toInt();
    }
    return def;
}

RecordSet::RecordSet(QObject* parent) : QObject(parent) {}

RecordSet::~RecordSet()
{
    // The owner is being destroyed too: its handlers must not run any more; pending changes are still
    // written.
    m_afterPost = nullptr;
    m_afterDelete = nullptr;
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

void RecordSet::connect()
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
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_state = RecordSetState::Browse;
    emit activeChanged(true);
    emit rowsReset();
    emit stateChanged();
    emit currentChanged();
}

void RecordSet::readAll()
{
    connect();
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
        size_t total = 0;
        for (size_t i = 0; i < cols; ++i) {
            texts[i] = reinterpret_cast<const char*>(sqlite3_column_text(st, int(i)));
            sizes[i] = texts[i] ? size_t(sqlite3_column_bytes(st, int(i))) : 0;
            total += varintSize(sizes[i]) + sizes[i];
        }
        char* dest = nullptr;
        const uint64_t offset = reserveRow(total, &dest);
        for (size_t i = 0; i < cols; ++i) {
            dest = putVarint(dest, sizes[i]);
            std::memcpy(dest, texts[i], sizes[i]);
            dest += sizes[i];
        }
        m_rows.push_back({offset, offset});
    }
    // Only the last chunk has room to spare.
    if (!m_chunks.empty())
        m_chunks.back().shrink_to_fit();
    m_rows.shrink_to_fit();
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
    if (!m_tableName.isEmpty()) {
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
        for (const Row& r : m_rows) {
            qint64 v = 0;
            if (isWholeNumber(cellAt(r.cur, key), &v))
                largest = std::max(largest, v);
        }
    }
    m_counter = largest + 1;
}

void RecordSet::clearRows()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_deleted.clear();
    m_buffer.clear();
    m_cursor = -1;
    m_bof = m_eof = true;
    m_modified = false;
    m_dirty = false;
}

void RecordSet::close()
{
    if (!isActive())
        return;
    if (m_saveOnClose) {
        // What cannot be written stays: the set remains open with its changes pending.
        if (!applyUpdates())
            throw DbError(m_lastError);
    } else if (m_state != RecordSetState::Browse) {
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

void RecordSet::checkBrowseMode()
{
    if (m_state != RecordSetState::Edit && m_state != RecordSetState::Insert)
        return;
    emit updateRecordRequested();
    if (m_modified)
        post();
    else
        cancel();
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
    checkBrowseMode();
    m_bof = true;
    m_eof = m_rows.empty();
    setCursor(m_rows.empty() ? -1 : 0);
}

void RecordSet::last()
{
    checkActive();
    checkBrowseMode();
    m_eof = true;
    m_bof = m_rows.empty();
    setCursor(int(m_rows.size()) - 1);
}

void RecordSet::next()
{
    checkActive();
    checkBrowseMode();
    if (m_cursor + 1 < int(m_rows.size())) {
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
    checkBrowseMode();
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
    if (m_rows.empty() || row == m_cursor)
        return;
    // Leaving an untouched new row drops it: a target below it moves up by one.
    const int insertedAt = m_state == RecordSetState::Insert ? m_cursor : -1;
    const size_t before = m_rows.size();
    checkBrowseMode();
    if (m_rows.size() < before && row > insertedAt)
        --row;
    if (m_rows.empty())
        return;
    row = std::clamp(row, 0, int(m_rows.size()) - 1);
    m_bof = m_eof = false;
    setCursor(row);
}

void RecordSet::insert()
{
    checkActive();
    checkBrowseMode();
    const int pos = std::max(m_cursor, 0);
    m_rows.insert(m_rows.begin() + pos, Row{kNone, kNone});
    m_buffer.assign(m_fields.size(), QString());
    if (m_counting)
        m_buffer[size_t(m_keyCols[0])] = QString::number(m_counter);
    m_modified = false;
    m_cursor = pos;
    m_bof = m_eof = false;
    m_state = RecordSetState::Insert;
    emit rowInserted(pos);
    emit stateChanged();
    emit currentChanged();
}

void RecordSet::edit()
{
    checkActive();
    if (m_state == RecordSetState::Edit || m_state == RecordSetState::Insert)
        return;
    if (m_rows.empty()) {
        insert();
        return;
    }
    m_buffer = rowValues(m_rows[size_t(m_cursor)].cur);
    m_modified = false;
    setState(RecordSetState::Edit);
}

void RecordSet::post()
{
    if (m_state != RecordSetState::Edit && m_state != RecordSetState::Insert)
        return;
    emit updateRecordRequested();
    Row& row = m_rows[size_t(m_cursor)];
    row.cur = appendRow(m_buffer);
    if (m_state == RecordSetState::Insert && m_counting)
        ++m_counter;
    m_buffer.clear();
    m_modified = false;
    m_dirty = true;
    m_state = RecordSetState::Browse;
    emit rowChanged(m_cursor);
    emit stateChanged();
    emit currentChanged();
    if (m_afterPost)
        m_afterPost(*this);
}

void RecordSet::cancel()
{
    if (m_state == RecordSetState::Insert) {
        const int pos = m_cursor;
        m_rows.erase(m_rows.begin() + pos);
        m_buffer.clear();
        m_modified = false;
        m_state = RecordSetState::Browse;
        m_cursor = std::min(pos, int(m_rows.size()) - 1);
        m_eof = m_bof = m_rows.empty();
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

void RecordSet::deleteRecord()
{
    checkActive();
    if (m_state == RecordSetState::Insert) {
        cancel();
        return;
    }
    if (m_state == RecordSetState::Edit)
        cancel();
    if (m_rows.empty())
        return;
    const int pos = m_cursor;
    const Row row = m_rows[size_t(pos)];
    if (m_counting) {
        qint64 key = 0;
        if (isWholeNumber(cellAt(row.cur, m_keyCols[0]), &key) && key == m_counter - 1)
            --m_counter;
    }
    if (row.orig != kNone)
        m_deleted.push_back({row.orig, pos});
    m_rows.erase(m_rows.begin() + pos);
    m_dirty = true;
    m_cursor = std::min(pos, int(m_rows.size()) - 1);
    m_eof = m_rows.empty() || m_cursor == int(m_rows.size()) - 1;
    m_bof = m_rows.empty() || m_cursor == 0;
    emit rowRemoved(pos);
    emit currentChanged();
    if (m_afterDelete)
        m_afterDelete(*this);
}

bool RecordSet::hasPendingChanges() const
{
    return m_dirty;
}

QVariant RecordSet::sqlValue(int col, const QString& value) const
{
    if (value.isEmpty())
        return QVariant();
    qint64 n = 0;
    if (field(col).kind == FieldKind::Integer && isWholeNumber(value, &n))
        return QVariant(n);
    return QVariant(value);
}

QString RecordSet::keyWhere() const
{
    QStringList parts;
    for (int col : m_keyCols)
        parts << quoteIdent(field(col).name) + QStringLiteral(" is ?");
    return QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

bool RecordSet::applyUpdates()
{
    m_lastError.clear();
    if (!isActive())
        return true;
    try {
        checkBrowseMode();
    } catch (const AppError& e) {
        m_lastError = e.text();
        return false;
    }
    if (!m_dirty)
        return true;
    bool changedOrDeleted = !m_deleted.empty();
    for (const Row& r : m_rows)
        changedOrDeleted = changedOrDeleted || (r.orig != kNone && r.orig != r.cur);
    if (changedOrDeleted && m_keyCols.empty()) {
        m_lastError =
            QStringLiteral("The record set on \"%1\" has no key, so changed and deleted rows cannot be "
                           "written back.")
                .arg(m_tableName);
        return false;
    }
    try {
        writePending();
    } catch (const AppError& e) {
        m_lastError = e.text();
        return false;
    }
    for (Row& r : m_rows)
        r.orig = r.cur;
    m_deleted.clear();
    m_dirty = false;
    return true;
}

void RecordSet::writePending()
{
    const QString table = quoteIdent(m_tableName);
    QStringList names, marks, sets;
    for (const FieldDef& f : m_fields) {
        names << quoteIdent(f.name);
        marks << QStringLiteral("?");
        sets << quoteIdent(f.name) + QStringLiteral(" = ?");
    }
    const auto keyParams = [this](uint64_t offset) {
        QVariantList params;
        for (int col : m_keyCols)
            params << sqlValue(col, cellAt(offset, col));
        return params;
    };
    const auto rowParams = [this](uint64_t offset) {
        QVariantList params;
        const std::vector<QString> values = rowValues(offset);
        for (size_t i = 0; i < values.size(); ++i)
            params << sqlValue(int(i), values[i]);
        return params;
    };
    const auto run = [this](const QString& sql, const QVariantList& params) {
        SqliteStmt stmt(*m_db, sql);
        stmt.bind(params);
        stmt.step();
    };

    SqliteTransaction tx(*m_db);
    if (!m_deleted.empty()) {
        const QString sql = QStringLiteral("delete from ") + table + keyWhere();
        for (const Deleted& d : m_deleted)
            run(sql, keyParams(d.orig));
    }
    const QString update = QStringLiteral("update ") + table + QStringLiteral(" set ") +
                           sets.join(QStringLiteral(", ")) + keyWhere();
    const QString insertSql = QStringLiteral("insert into ") + table + QStringLiteral(" (") +
                              names.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                              marks.join(QStringLiteral(", ")) + u')';
    for (const Row& r : m_rows) {
        if (r.orig != kNone && r.orig != r.cur)
            run(update, rowParams(r.cur) + keyParams(r.orig));
    }
    for (const Row& r : m_rows) {
        if (r.orig == kNone && r.cur != kNone)
            run(insertSql, rowParams(r.cur));
    }
    tx.commit();
}

void RecordSet::cancelUpdates()
{
    if (!isActive())
        return;
    if (m_state != RecordSetState::Browse)
        cancel();
    std::vector<Row> rows;
    rows.reserve(m_rows.size() + m_deleted.size());
    for (const Row& r : m_rows) {
        if (r.orig != kNone)
            rows.push_back({r.orig, r.orig});
    }
    for (auto it = m_deleted.rbegin(); it != m_deleted.rend(); ++it) {
        const auto pos = std::min(size_t(it->position), rows.size());
        rows.insert(rows.begin() + std::ptrdiff_t(pos), Row{it->orig, it->orig});
    }
    m_rows = std::move(rows);
    m_deleted.clear();
    m_dirty = false;
    if (m_counting && !m_keyCols.empty())
        startCounter();
    m_cursor = m_rows.empty() ? -1 : std::clamp(m_cursor, 0, int(m_rows.size()) - 1);
    m_bof = m_eof = m_rows.empty();
    emit rowsReset();
    emit currentChanged();
}

int RecordSet::execSql(const QString& sql, const QVariantList& params)
{
    connect();
    SqliteStmt stmt(*m_db, sql);
    stmt.bind(params);
    const int rc = stmt.stepRaw();
    m_lastError = rc == SQLITE_DONE || rc == SQLITE_ROW ? QString() : m_db->errorText(rc);
    return rc;
}

void RecordSet::refresh()
{
    checkActive();
    checkBrowseMode();
    emit rowsReset();
    emit currentChanged();
}

RecordSet::Bookmark RecordSet::bookmark() const
{
    return m_cursor;
}

void RecordSet::gotoBookmark(Bookmark b)
{
    checkActive();
    if (b >= 0 && b < qint64(m_rows.size()))
        moveTo(int(b));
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
    qint64 n = 0;
    if (field(col).kind == FieldKind::Integer && isWholeNumber(text, &n))
        return QVariant(n);
    return QVariant(text);
}

void RecordSet::setValue(int col, const QString& value)
{
    if (m_state != RecordSetState::Edit && m_state != RecordSetState::Insert)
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
    if (row == m_cursor && (m_state == RecordSetState::Edit || m_state == RecordSetState::Insert))
        return m_buffer[size_t(col)];
    return cellAt(m_rows[size_t(row)].cur, col);
}

int RecordSet::locate(int col, const QString& value) const
{
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (valueAt(row, col) == value)
            return row;
    }
    return -1;
}

size_t RecordSet::memoryUsed() const
{
    size_t bytes = m_rows.capacity() * sizeof(Row) + m_deleted.capacity() * sizeof(Deleted);
    for (const std::string& chunk : m_chunks)
        bytes += chunk.capacity();
    return bytes;
}

uint64_t RecordSet::reserveRow(size_t bytes, char** dest)
{
    if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().size() < bytes) {
        const size_t doubling = std::min(m_chunks.size(), size_t(6));
        const size_t capacity = std::max(bytes, std::min(kMaxChunkSize, kFirstChunkSize << doubling));
        m_chunks.emplace_back();
        m_chunks.back().reserve(capacity);
    }
    std::string& chunk = m_chunks.back();
    const size_t position = chunk.size();
    chunk.resize(position + bytes);
    *dest = chunk.data() + position;
    return (uint64_t(m_chunks.size() - 1) << 32) | position;
}

const char* RecordSet::rowData(uint64_t offset) const
{
    return m_chunks[size_t(offset >> 32)].data() + (offset & 0xffffffffu);
}

uint64_t RecordSet::appendRow(const std::vector<QString>& values)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(values.size());
    size_t total = 0;
    for (const QString& v : values) {
        bytes.push_back(v.toUtf8());
        total += varintSize(size_t(bytes.back().size())) + size_t(bytes.back().size());
    }
    char* dest = nullptr;
    const uint64_t offset = reserveRow(total, &dest);
    for (const QByteArray& b : bytes) {
        dest = putVarint(dest, size_t(b.size()));
        std::memcpy(dest, b.constData(), size_t(b.size()));
        dest += b.size();
    }
    return offset;
}

QString RecordSet::cellAt(uint64_t offset, int col) const
{
    const char* p = rowData(offset);
    for (int i = 0; i < col; ++i) {
        const uint64_t n = getVarint(p);
        p += n;
    }
    const uint64_t n = getVarint(p);
    return QString::fromUtf8(p, qsizetype(n));
}

std::vector<QString> RecordSet::rowValues(uint64_t offset) const
{
    std::vector<QString> values;
    values.reserve(m_fields.size());
    const char* p = rowData(offset);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const uint64_t n = getVarint(p);
        values.push_back(QString::fromUtf8(p, qsizetype(n)));
        p += n;
    }
    return values;
}
