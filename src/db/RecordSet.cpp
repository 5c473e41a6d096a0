/*
 * Keeps a query result in memory as rows under a cursor and writes changes of the current row back
 * one row at a time. Opening fills the row store, at once or in slices from the event loop; then
 * the key columns are resolved and the writer is built from them. An edit lives in its own buffer
 * until post() writes it and copies the stored bytes into the rows. Cursor moves go through
 * finishEditing() first, so a refused post keeps the cursor in place. Fields, key columns and
 * writer must describe the same result, so a new reading renews all three.
 */
#include "db/RecordSet.h"

#include "common/AppError.h"
#include "common/WholeNumber.h"
#include "db/RowOrder.h"
#include "db/TableNotifier.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <exception>
#include <string_view>

namespace {

// The fields of a statement's result, with their kinds from the declared types.
std::vector<FieldDef> fieldsOf(const SqliteStmt& st)
{
    const int cols = st.columnCount();
    std::vector<FieldDef> fields;
    fields.reserve(size_t(cols));
    for (int i = 0; i < cols; ++i)
        fields.push_back(fieldDefFromDeclType(st.columnName(i), st.columnDeclType(i)));
    return fields;
}

// The bytes of every column of the row the statement stands on.
void readCells(const SqliteStmt& st, size_t cols, std::vector<const char*>& texts, std::vector<size_t>& sizes)
{
    // These are pointers, not copies: they hold only while the statement stays on this row, so the
    // caller must store the row before the next step. Both vectors must already have cols
    // elements.
    for (size_t i = 0; i < cols; ++i) {
        const std::string_view text = st.columnTextView(int(i));
        texts[i] = text.data();
        sizes[i] = text.size();
    }
}

// The processor time this thread has used, in nanoseconds.
qint64 threadNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and the rest are joined in 64 bits: 2 s and 5 ns give 2000000005.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

RecordSet::RecordSet(QObject* parent) : QObject(parent) {}

RecordSet::~RecordSet()
{
    // The owner is being destroyed too: its handlers and the controls bound to the set (which may be half
    // destroyed) must not run any more; a row being edited is still written when the set saves on close.
    m_afterPost = nullptr;
    m_afterDelete = nullptr;
    m_onRefused = nullptr;
    blockSignals(true);
    stopSorts();
    // An exception must not leave a destructor, so a row that cannot be written is logged and
    // given up.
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
    // connectToFile() keeps a connection that is open, so the old one is dropped here; otherwise
    // the next open() would still read the former file.
    m_fileName = path;
    m_db.reset();
}

void RecordSet::setSql(const QString& sql, const QVariantList& params)
{
    m_sql = sql;
    m_params = params;
}

void RecordSet::followTable(const QString& table)
{
    m_followed << table.toLower();
}

void RecordSet::connectToFile()
{
    if (m_db && m_db->isOpen())
        return;
    // The member takes the connection only once open() has succeeded, so after a failure the next
    // call tries again from the start.
    auto db = std::make_unique<SqliteDb>();
    db->open(m_fileName);
    m_db = std::move(db);
}

void RecordSet::open()
{
    if (isActive())
        return;
    if (!m_readingKeys.isEmpty()) {
        openInSlices();
        return;
    }
    readAll(); // an error of the file itself names the file (SqliteDb::error)
    opened();
}

QString RecordSet::readingSql(const QString& where) const
{
    const QString sql = m_sql.isEmpty() ? QStringLiteral("select * from ") + quoteIdent(m_tableName) : m_sql;
    if (m_readingKeys.isEmpty())
        return sql;
    QStringList keys;
    for (const QString& k : m_readingKeys)
        keys << quoteIdent(k.trimmed());
    // The statement becomes a subquery, so the condition and the order apply to its result columns
    // whatever clauses it has itself. With keys a and b and the condition " where a > ?", the text
    // ends in ") where a > ? order by a, b", the key names quoted. One arg() call takes all three
    // texts, so a %2 inside the SQL is not mistaken for a place marker.
    return QStringLiteral("select * from (%1)%2 order by %3")
        .arg(sql, where, keys.join(QStringLiteral(", ")));
}

void RecordSet::openInSlices()
{
    connectToFile();
    SqliteStmt st(*m_db, readingSql());
    st.bind(m_params);
    std::vector<FieldDef> fields = fieldsOf(st);
    std::vector<int> keyFields;
    for (const QString& k : m_readingKeys) {
        const auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) {
            return f.name.compare(k.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (it == fields.end())
            throw DbError(QStringLiteral("%1: the reading key %2 is not a column of the result.")
                              .arg(objectName(), k.trimmed()));
        keyFields.push_back(int(it - fields.begin()));
    }
    // readSlice() saves the keys of the last row through these positions, so they must be set
    // before the first slice is read.
    m_keyFields = std::move(keyFields);
    RowStore store;
    store.setColumnCount(fields.size());
    const int rc = readSlice(st, store);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw m_db->error(rc);
    st.reset(); // the read transaction ends here
    m_fields = std::move(fields);
    dropSort();
    m_store = std::move(store);
    resolveKey();
    opened();
    // SQLITE_ROW means that the slice was full, not that another row is certain. The set is
    // already in browse state here, so the later slices only append to it.
    if (rc == SQLITE_ROW) {
        m_reading = true;
        scheduleSlice(0);
    }
}

int RecordSet::readSlice(SqliteStmt& st, RowStore& store)
{
    const size_t cols = size_t(st.columnCount());
    std::vector<const char*> texts(cols);
    std::vector<size_t> sizes(cols);
    // The time is read every 64 rows: this thread's processor time, and, on a busy machine, at most twice
    // as much time on the clock.
    const qint64 budget = qint64(m_sliceMs) * 1000000;
    const qint64 start = threadNanoseconds();
    QElapsedTimer clock;
    clock.start();
    for (int rows = 1;; ++rows) {
        const int rc = st.stepRaw();
        if (rc != SQLITE_ROW)
            return rc;
        readCells(st, cols, texts, sizes);
        store.appendRead(texts.data(), sizes.data());
        // With m_sliceRows at 100 the slice ends after its 100th row, even if that was the last
        // one; the next slice then finds nothing and returns SQLITE_DONE. With 15 ms the budget is
        // 15000000 ns, and the slice ends at the first check, after 64, 128 and so on rows, that
        // finds it used up or 30000000 ns gone on the clock.
        if ((m_sliceRows > 0 && rows >= m_sliceRows) ||
            (budget > 0 && rows % 64 == 0 &&
             (threadNanoseconds() - start >= budget || clock.nsecsElapsed() >= 2 * budget))) {
            // The keys are read while the statement still stands on the last row, because the
            // caller's reset takes that row away.
            m_lastKeys.clear();
            for (const int k : m_keyFields)
                m_lastKeys << st.columnValue(k);
            return SQLITE_ROW;
        }
    }
}

void RecordSet::scheduleSlice(int ms)
{
    // The timer is made on first use and fires once per start. Each slice has to ask for the next,
    // so slices cannot pile up, and a delay of 0 still lets the event loop run in between.
    if (!m_sliceTimer) {
        m_sliceTimer = new QTimer(this);
        m_sliceTimer->setSingleShot(true);
        connect(m_sliceTimer, &QTimer::timeout, this, &RecordSet::readNextSlice);
    }
    m_sliceTimer->start(ms);
}

void RecordSet::readNextSlice()
{
    if (!m_reading)
        return;
    // The rows after the last one read: its keys compared as a row value, or key by key where one of them
    // is NULL (which sorts first).
    std::vector<bool> nulls;
    for (const QVariant& v : m_lastKeys)
        nulls.push_back(v.isNull());
    QVariantList keyParams;
    // Which keys are NULL decides the text of the condition, so the statement is compiled again
    // only when that pattern changes; otherwise new values are bound to the same one.
    if (!m_nextRows || nulls != m_nextNulls) {
        QString where;
        QStringList names;
        for (const int k : m_keyFields)
            names << quoteIdent(m_fields[size_t(k)].name);
        if (std::find(nulls.begin(), nulls.end(), true) == nulls.end()) {
            // Comparing row values goes on correctly among rows with equal first keys: after (1,
            // 5) come (1, 6) and (2, 0).
            QStringList marks(names.size(), QStringLiteral("?"));
            where = names.size() == 1 ? names[0] + QStringLiteral(" > ?")
                                      : QStringLiteral("(%1) > (%2)").arg(names.join(u','), marks.join(u','));
        } else {
            // A row value comparison with a NULL in it would not find the following rows. For keys
            // a and b last read as NULL and 5 the text becomes "(a is not null) or (a is ? and b >
            // ?)", to which NULL and 5 are bound. "is" is used because "=" does not match NULL
            // with NULL.
            QStringList alternatives;
            for (qsizetype i = 0; i < names.size(); ++i) {
                QStringList parts;
                for (qsizetype j = 0; j < i; ++j)
                    parts << names[j] + QStringLiteral(" is ?");
                parts << names[i] +
                             (nulls[size_t(i)] ? QStringLiteral(" is not null") : QStringLiteral(" > ?"));
                alternatives << u'(' + parts.join(QStringLiteral(" and ")) + u')';
            }
            where = alternatives.join(QStringLiteral(" or "));
        }
        m_nextRows.reset();
        m_nextRows = std::make_unique<SqliteStmt>(*m_db, readingSql(QStringLiteral(" where ") + where));
        m_nextNulls = nulls;
    }
    // Parameters: the statement's own, then for each alternative the keys it compares.
    m_nextRows->clearBindings();
    m_nextRows->bind(m_params);
    // SQLite numbers its marks from 1, so after two parameters of the statement's own the keys
    // begin at 3.
    int at = int(m_params.size()) + 1;
    const bool anyNull = std::find(nulls.begin(), nulls.end(), true) != nulls.end();
    if (!anyNull) {
        for (const QVariant& v : m_lastKeys)
            m_nextRows->bindValue(at++, v);
    } else {
        // This loop must follow the same order and skip the same NULL keys as the one that built
        // the text, or values would land on the wrong marks.
        for (qsizetype i = 0; i < m_lastKeys.size(); ++i) {
            for (qsizetype j = 0; j < i; ++j)
                m_nextRows->bindValue(at++, m_lastKeys[j]);
            if (!nulls[size_t(i)])
                m_nextRows->bindValue(at++, m_lastKeys[i]);
        }
    }

    const int first = m_store.size();
    // A slice does not wait for a lock: it tries again a moment later.
    m_db->setBusyTimeout(0);
    const int rc = readSlice(*m_nextRows, m_store);
    m_nextRows->reset(); // the read transaction ends here
    // Other statements, such as the write of a post, use this connection too and are meant to wait
    // for a lock.
    m_db->setBusyTimeout(kBusyTimeoutMs);
    const int last = m_store.size() - 1;
    if (last >= first) {
        emit rowsAppended(first, last);
        // A cursor on the last row read (or on none) has rows to go on to now.
        if (m_cursor < 0 || m_cursor == first - 1) {
            // The cursor is at -1 when the rows read so far have all been removed; it then goes to
            // the first row.
            if (m_cursor < 0) {
                m_cursor = 0;
                m_bof = true;
            }
            m_eof = false;
            emit currentChanged();
        }
    }
    if (rc == SQLITE_ROW) {
        scheduleSlice(0);
    } else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        // The low byte is the primary result code, so extended codes count as well:
        // SQLITE_BUSY_SNAPSHOT is 517, whose low byte is 5, SQLITE_BUSY.
        scheduleSlice(50);
    } else if (rc == SQLITE_DONE) {
        stopReading();
        m_store.finishReading();
        emit readingFinished();
        startWantedSort();
    } else {
        const QString error = m_db->errorText(rc);
        stopReading();
        emit readingFailed(error);
        startWantedSort();
    }
}

void RecordSet::readToEnd()
{
    // Each slice also starts the timer for the next one; the last slice stops it in stopReading(),
    // so no timeout is left over.
    while (m_reading)
        readNextSlice();
}

void RecordSet::stopReading()
{
    m_reading = false;
    // The statement belongs to the connection and has to go before it; openInMemory() drops the
    // connection right after close().
    m_nextRows.reset();
    if (m_sliceTimer)
        m_sliceTimer->stop();
}

void RecordSet::openInMemory(std::vector<FieldDef> fields, const RowSource& next)
{
    // Closing may still write a row being edited, which needs the connection, so that is let go
    // only afterwards. Having no connection is what marks the set as one in memory.
    close();
    m_db.reset();
    m_fields = std::move(fields);
    m_store.clear();
    m_store.setColumnCount(m_fields.size());
    std::vector<QByteArray> cells;
    std::vector<const char*> texts(m_fields.size());
    std::vector<size_t> sizes(m_fields.size());
    while (next(cells)) {
        // A row with fewer cells than fields is filled up with null texts of size 0, and surplus
        // cells are ignored: of three fields, a row of two cells leaves the third empty.
        for (size_t i = 0; i < m_fields.size(); ++i) {
            texts[i] = i < cells.size() ? cells[i].constData() : nullptr;
            sizes[i] = i < cells.size() ? size_t(cells[i].size()) : 0;
        }
        m_store.appendRead(texts.data(), sizes.data());
        // The source may append its cells, as the overload below does, so it must be given an
        // empty list each time.
        cells.clear();
    }
    resolveKey();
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
    // The common end of every way of opening. Fields, rows and key columns must be in place by
    // now, since the writer is built from them.
    m_store.finishReading();
    m_writer = RecordSetWriter(m_tableName, m_fields, m_keyCols, m_autoIncrement);
    m_cursor = m_store.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_store.empty();
    m_state = RecordSetState::Browse;
    if (m_db && !m_followed.isEmpty()) {
        // close() leaves the connection to the notifier standing, so without this a set opened a
        // second time would read its rows twice for each write.
        disconnect(m_following);
        m_following = connect(&TableNotifier::of(m_fileName), &TableNotifier::tableChanged, this,
                              &RecordSet::onTableChanged);
    }
    emit rowsReset();
}

void RecordSet::readAll()
{
    connectToFile();
    // The whole result is read below, so slices still to come would add their rows a second time.
    stopReading();
    SqliteStmt stmt(*m_db, readingSql());
    stmt.bind(m_params);
    std::vector<FieldDef> fields = fieldsOf(stmt);
    // The rows are read aside: a read that fails leaves the rows as they were.
    RowStore store;
    store.setColumnCount(fields.size());
    std::vector<const char*> texts(fields.size());
    std::vector<size_t> sizes(fields.size());
    while (stmt.step()) {
        readCells(stmt, fields.size(), texts, sizes);
        store.appendRead(texts.data(), sizes.data());
    }
    m_fields = std::move(fields);
    // The order of a sort under way belongs to the rows being replaced and would not fit the new
    // ones.
    dropSort();
    m_store = std::move(store);
    resolveKey();
}

void RecordSet::resolveKey()
{
    m_keyCols.clear();
    const QStringList names = m_primaryKey.split(u',', Qt::SkipEmptyParts);
    // The columns keep the order of the key setting, not that of the result: "b, a" over the
    // fields a, b, c gives 1, 0. An empty setting gives no key columns, and refresh() then cannot
    // read a single row again.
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

void RecordSet::clearRows()
{
    dropSort();
    m_store.clear();
    m_edit.clear();
    m_conflict = false;
    m_cursor = -1;
    m_bof = m_eof = true;
}

void RecordSet::close()
{
    if (!isActive())
        return;
    // Whether the refusal was raised or went to the handler, applyUpdates() returns false with its
    // text in m_lastError, so close() raises a DbError either way.
    if (m_saveOnClose) {
        // What cannot be written stays: the set remains open with the row being edited.
        if (!applyUpdates())
            throw DbError(m_lastError);
    } else if (isEditing()) {
        cancel();
    }
    stopReading();
    clearRows();
    m_fields.clear();
    m_keyCols.clear();
    m_writer = RecordSetWriter();
    // The state changes before the signal, so its handlers find a closed set. The database
    // connection stays open for the next open() or execSql().
    m_state = RecordSetState::Inactive;
    emit rowsReset();
}

void RecordSet::reread()
{
    // A row being edited would lose its changes, and a set in memory has no file to read.
    if (!isActive() || isEditing() || !m_db)
        return;
    const int at = m_cursor;
    readAll();
    m_edit.clear();
    m_conflict = false;
    m_writer = RecordSetWriter(m_tableName, m_fields, m_keyCols, m_autoIncrement);
    // The place is kept by position, not by row: from row 9, when only 4 rows come back, the
    // cursor goes to 3. From -1 it goes to 0 once there are rows.
    m_cursor = m_store.empty() ? -1 : std::clamp(at, 0, m_store.size() - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_store.empty() || m_cursor == m_store.size() - 1;
    emit rowsReset();
}

void RecordSet::onTableChanged(const QString& table, const QObject* writer)
{
    // The set's own writes are left out, because its rows already hold what it wrote.
    if (writer == this || !m_followed.contains(table))
        return;
    try {
        reread();
    } catch (const AppError& e) {
        // The rows stay as they were; the next write of the table tries again.
        qWarning("%s: could not be read again: %s", qPrintable(objectName()), qPrintable(e.text()));
    }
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
    // Bound controls must hand over their texts before isModified() is asked; otherwise a change
    // that is still only in a control would be cancelled as if nothing had been typed.
    emit updateRecordRequested();
    if (m_edit.isModified())
        return post();
    cancel();
    return true;
}

void RecordSet::setCursor(int row)
{
    // Callers set m_bof and m_eof first, since the handlers of currentChanged() may read them.
    m_cursor = row;
    emit currentChanged();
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
    // For an empty set this gives -1. While slices are still being read it is the last row so far,
    // and the next slice clears m_eof again.
    setCursor(m_store.size() - 1);
}

void RecordSet::next()
{
    checkActive();
    if (!finishEditing())
        return;
    // Reaching the last row does not set m_eof; the next step beyond it does. With two rows the
    // cursor goes from 0 to 1, and a further call leaves it at 1 with m_eof set, so a loop until
    // eof() sees both rows.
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
    // With a new row at 2 and a target of 4, dropping the new row moves the target to 3. A post
    // keeps the number of rows, so the target then stays as it is.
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
    // The new row goes in before the current one and becomes the current row; in an empty set the
    // cursor at -1 gives position 0.
    const int pos = std::max(m_cursor, 0);
    {
        // moveTo() is ignored only within this block. It ends before rowInserted(), whose handlers
        // may move the cursor again.
        const QScopedValueRollback changing(m_changing, true);
        emit rowAboutToBeInserted(pos);
        m_store.insertEmpty(pos);
        m_edit.begin(true, {}, m_fields.size());
        m_conflict = false;
        m_cursor = pos;
        m_bof = m_eof = false;
        m_state = RecordSetState::Insert;
    }
    emit rowInserted(pos);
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
    // The edit starts from the bytes as read, because the write depends on the file still holding
    // them.
    m_edit.begin(false, m_store.bytes(m_store.row(m_cursor).values), m_fields.size());
    m_conflict = false;
    m_state = RecordSetState::Edit;
    emit stateChanged();
}

bool RecordSet::refused(const AppError& e, const std::exception_ptr& error)
{
    // The text is kept for lastError() in both cases. Raising the stored exception again keeps its
    // own type, such as ChangedElsewhere, where throwing e would cut it down to an AppError.
    m_lastError = e.text();
    if (!m_onRefused)
        std::rethrow_exception(error);
    m_onRefused(e);
    return false;
}

template <typename F> void RecordSet::write(F&& f)
{
    emit writeStarted();
    // The destructor sends writeFinished() even when f() throws, so a started write is always
    // followed by its end.
    struct Finished {
        RecordSet* rs;
        ~Finished() { emit rs->writeFinished(); }
    } finished{this};
    f();
}

void RecordSet::announceWrite(bool rowsAddedOrRemoved)
{
    emit changesWritten(rowsAddedOrRemoved);
    // The set names itself as the writer, by which onTableChanged() recognises its own write.
    if (!m_tableName.isEmpty())
        TableNotifier::of(m_fileName).announce(m_tableName, this);
}

bool RecordSet::post()
{
    if (!isEditing())
        return true;
    emit updateRecordRequested();
    // Kept now, because the state is back to browse by the time the write is announced.
    const bool added = m_state == RecordSetState::Insert;
    std::vector<QByteArray> stored;
    if (added && !m_db && m_writer.numbersKey())
        numberInMemory();
    try {
        if (m_db)
            write([&] { stored = m_edit.post(m_db.get(), m_writer); });
        else
            stored = m_edit.post(nullptr, m_writer);
    } catch (const ChangedElsewhere& e) {
        // refresh() needs this flag to drop the edit instead of posting it again. This handler has
        // to stand before the one for AppError, which would catch the conflict too.
        m_conflict = true;
        return refused(e, std::current_exception());
    } catch (const AppError& e) {
        return refused(e, std::current_exception());
    }
    // Until here the rows hold the values from before the edit, which is why a refused post can be
    // tried again or cancelled.
    m_store.replaceBytes(m_cursor, stored);
    m_store.compact();
    m_edit.clear();
    m_conflict = false;
    m_state = RecordSetState::Browse;
    emit rowChanged(m_cursor);
    if (m_db)
        announceWrite(added);
    // The handler comes last, when the set is browsing again, so it can move the cursor or start
    // another edit.
    if (m_afterPost)
        m_afterPost(*this);
    return true;
}

void RecordSet::numberInMemory()
{
    // Without a file, a new row left without a key gets the largest key of the rows + 1.
    const size_t key = size_t(m_writer.keyColumns().front());
    if (!m_edit.value(key).isEmpty())
        return;
    // The new row itself is skipped, and so are keys that are not whole numbers: 3, 7 and "x" give
    // 8. Starting from 0 means that no rows, or only negative keys, give 1.
    qint64 largest = 0;
    for (int row = 0; row < m_store.size(); ++row) {
        if (row == m_cursor)
            continue;
        if (const std::optional<qint64> v = readInteger(m_store.cell(m_store.row(row).values, key)))
            largest = std::max(largest, *v);
    }
    m_edit.set(key, QString::number(largest + 1));
}

void RecordSet::removeRow(int pos)
{
    {
        const QScopedValueRollback changing(m_changing, true);
        emit rowAboutToBeRemoved(pos);
        // The values are found through the row, so they are released before the row is erased.
        m_store.release(m_store.row(pos).values);
        m_store.erase(pos);
        m_edit.clear();
        m_conflict = false;
        m_state = RecordSetState::Browse;
        // The cursor stays at the same position, now on the row that followed: removing row 1 of 5
        // leaves it at 1, removing row 4 moves it to 3, and removing the only row gives -1.
        m_cursor = std::min(pos, m_store.size() - 1);
        m_eof = m_store.empty() || m_cursor == m_store.size() - 1;
        m_bof = m_store.empty() || m_cursor == 0;
    }
    emit rowRemoved(pos);
}

void RecordSet::cancel()
{
    if (m_state == RecordSetState::Insert) {
        removeRow(m_cursor);
    } else if (m_state == RecordSetState::Edit) {
        // The store still holds the values as read, so dropping the edit is enough to bring them
        // back.
        m_edit.clear();
        m_conflict = false;
        m_state = RecordSetState::Browse;
        emit rowChanged(m_cursor);
    }
}

bool RecordSet::deleteRecord()
{
    checkActive();
    // The file does not hold this row yet, so there is nothing to delete there.
    if (m_state == RecordSetState::Insert) {
        cancel();
        return true;
    }
    // The edit is dropped rather than posted, since the row is going anyway and the deletion works
    // on the values as read.
    if (m_state == RecordSetState::Edit)
        cancel();
    if (m_store.empty())
        return true;
    const int pos = m_cursor;
    if (m_db) {
        const std::vector<QByteArray> read = m_store.bytes(m_store.row(pos).values);
        try {
            write([&] { RowEdit::remove(m_db.get(), m_writer, read); });
        } catch (const AppError& e) {
            return refused(e, std::current_exception());
        }
    }
    // The row leaves the set only after the file has accepted the deletion, so a refusal above
    // changes nothing here.
    removeRow(pos);
    m_store.compact();
    if (m_db)
        announceWrite(true);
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
        // Without a refusal handler post() raises and the text is taken below; with one it returns
        // false, and refused() has already stored the text.
        return finishEditing();
    } catch (const AppError& e) {
        m_lastError = e.text();
        return false;
    }
}

int RecordSet::execSql(const QString& sql, const QVariantList& params)
{
    connectToFile();
    SqliteStmt stmt(*m_db, sql);
    stmt.bind(params);
    const int rc = stmt.stepRaw();
    // A statement that yields a row counts as successful too, though the row is not read. Nothing
    // is announced here, so sets following the table do not read it again because of this call.
    m_lastError = rc == SQLITE_DONE || rc == SQLITE_ROW ? QString() : m_db->errorText(rc);
    return rc;
}

bool RecordSet::readCurrentRow()
{
    // The columns are named in the order of m_fields, so the values fit the row's cells whatever
    // order the table itself has.
    QStringList columns;
    for (const FieldDef& f : m_fields)
        columns << quoteIdent(f.name);
    QStringList where;
    for (int col : m_keyCols)
        where << quoteIdent(m_fields[size_t(col)].name) + QStringLiteral(" = ?");
    SqliteStmt st(*m_db, QStringLiteral("select %1 from %2 where %3")
                             .arg(columns.join(QStringLiteral(", ")), quoteIdent(m_tableName),
                                  where.join(QStringLiteral(" and "))));
    st.bind(m_writer.readKey(m_store.bytes(m_store.row(m_cursor).values)));
    if (!st.step())
        return false;
    std::vector<const char*> texts(m_fields.size());
    std::vector<size_t> sizes(m_fields.size());
    readCells(st, m_fields.size(), texts, sizes);
    std::vector<QByteArray> bytes(m_fields.size());
    // The bytes are copied while the statement still stands on the row, and a NULL becomes an
    // empty text.
    for (size_t i = 0; i < m_fields.size(); ++i)
        bytes[i] = QByteArray(texts[i] ? texts[i] : "", qsizetype(sizes[i]));
    m_store.replaceBytes(m_cursor, bytes);
    m_store.compact();
    return true;
}

void RecordSet::refresh()
{
    checkActive();
    if (isEditing()) {
        // After another program changed the row, Refresh is the way to its values in the file.
        if (m_conflict)
            cancel();
        else if (!finishEditing())
            return;
    }
    // Without a file, a table, a key or a current row no single row can be read again, so views
    // are only told to show everything anew.
    if (!m_db || m_tableName.isEmpty() || m_keyCols.empty() || m_cursor < 0) {
        emit rowsReset();
        return;
    }
    if (readCurrentRow())
        emit rowChanged(m_cursor);
    else
        removeRow(m_cursor);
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
    // The row is looked up after the edit has ended, since dropping an untouched new row shifts
    // the positions of those below it.
    const int pos = m_store.find(b);
    if (pos < 0)
        return;
    m_bof = m_eof = false;
    setCursor(pos);
}

int RecordSet::fieldIndex(const QString& name) const
{
    // When two columns have the same name, as a join can give, the first one is found.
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
    // A wrong field number raises even when there are no rows; a valid one then gives an empty
    // text.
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
    // SQLite lets an integer column hold other text, so a value that does not read as a whole
    // number is returned as text: "12" gives the number 12, "12a" stays a string.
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
    if (m_edit.set(size_t(col), value))
        emit fieldChanged(col);
}

QString RecordSet::valueAt(int row, int col) const
{
    // The store keeps the former values until the post, so those of the row being edited come from
    // the edit.
    if (row == m_cursor && isEditing())
        return m_edit.value(size_t(col));
    return m_store.cell(m_store.row(row).values, size_t(col));
}

QByteArray RecordSet::bytesAt(int row, int col) const
{
    if (row == m_cursor && isEditing())
        return m_edit.value(size_t(col)).toUtf8();
    return m_store.cellBytes(m_store.row(row).values, size_t(col));
}

QString RecordSet::savedValueAt(int row, int col) const
{
    return m_store.cell(m_store.row(row).values, size_t(col));
}

void RecordSet::savedBytesAt(int row, std::vector<QByteArrayView>& cells) const
{
    m_store.cellViews(m_store.row(row).values, cells);
}

int RecordSet::locate(int col, const QString& value) const
{
    // The first exact match wins, upper and lower case counting as different. A row being edited
    // is compared by its edited value.
    for (int row = 0; row < m_store.size(); ++row) {
        if (valueAt(row, col) == value)
            return row;
    }
    return -1;
}

size_t RecordSet::memoryUsed() const
{
    return m_store.memoryUsed();
}
