/*
 * Keeps a Qt table in step with a record set by turning the set's signals into Qt's row, data and
 * reset notifications. Three things are cached and must agree with what views were last told: the
 * row count, the field behind a column, and the one source row that may be left out. Paired
 * signals are tied together by m_change: the "about to" handler sets it and the "done" handler
 * checks it, falling back to reset(), which rebuilds all three, when they don't match. Cell reads
 * and edits translate model rows and columns back to the record set's own before touching it.
 */
#include "db/RecordSetModel.h"

#include "db/RecordSet.h"

RecordSetModel::RecordSetModel(QObject* parent) : QAbstractTableModel(parent) {}

RecordSetModel::~RecordSetModel()
{
    // Done here, while the members the slots use still exist; QObject's own destructor would
    // disconnect only after they are gone.
    detach();
}

void RecordSetModel::setRecordSet(RecordSet* rs)
{
    if (rs == m_rs)
        return;
    // The old connections go before m_rs changes, so that signals of the previous set can't alter
    // the rows of the new one.
    detach();
    m_rs = rs;
    attach();
    reset();
}

void RecordSetModel::setColumns(const QList<Column>& columns)
{
    m_columns = columns;
    reset();
}

void RecordSetModel::attach()
{
    if (!m_rs)
        return;
    // The handles are kept so that detach() can undo exactly these. A sort being applied arrives
    // as rowsReset. On destroyed, the QPointer is already null, so reset() leaves the model
    // without rows.
    m_connections = {
        connect(m_rs, &RecordSet::rowsReset, this, &RecordSetModel::reset),
        connect(m_rs, &RecordSet::rowAboutToBeInserted, this, &RecordSetModel::onRowAboutToBeInserted),
        connect(m_rs, &RecordSet::rowInserted, this, &RecordSetModel::onRowInserted),
        connect(m_rs, &RecordSet::rowAboutToBeRemoved, this, &RecordSetModel::onRowAboutToBeRemoved),
        connect(m_rs, &RecordSet::rowRemoved, this, &RecordSetModel::onRowRemoved),
        connect(m_rs, &RecordSet::rowChanged, this, &RecordSetModel::onRowChanged),
        connect(m_rs, &RecordSet::fieldChanged, this, &RecordSetModel::onFieldChanged),
        connect(m_rs, &RecordSet::rowsAppended, this, &RecordSetModel::onRowsAppended),
        connect(m_rs, &QObject::destroyed, this, &RecordSetModel::reset),
    };
}

void RecordSetModel::detach()
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

void RecordSetModel::reset()
{
    beginResetModel();
    m_change = Change::None;
    resolveFields();
    const bool active = m_rs && m_rs->isActive();
    // Only the current row is tested, as the unsaved row is taken to be the one the set stands on.
    // With 10 records and an unsaved row 4, m_hidden is 4 and m_rows is 9.
    m_hidden = active && m_savedOnly && m_rs->isUnsavedRow(m_rs->recNo()) ? m_rs->recNo() : -1;
    m_rows = active ? m_rs->recordCount() - (m_hidden >= 0 ? 1 : 0) : 0;
    endResetModel();
}

void RecordSetModel::setSavedRowsOnly(bool on)
{
    m_savedOnly = on;
    reset();
}

int RecordSetModel::modelRow(int sourceRow) const
{
    if (m_hidden < 0 || sourceRow < m_hidden)
        return sourceRow;
    // Rows behind the one left out move up by one: with m_hidden at 4, source row 5 is model row
    // 4. This must stay the inverse of sourceRow().
    return sourceRow == m_hidden ? -1 : sourceRow - 1;
}

// Fills m_fieldOf and m_names in parallel, one entry for a model column. Called only between
// beginResetModel() and endResetModel(), since the number of columns may change.
void RecordSetModel::resolveFields()
{
    m_fieldOf.clear();
    m_names.clear();
    const bool active = m_rs && m_rs->isActive();
    if (m_columns.isEmpty()) {
        if (!active)
            return;
        for (int i = 0; i < m_rs->fieldCount(); ++i) {
            m_fieldOf.push_back(i);
            m_names.push_back(m_rs->field(i).name);
        }
        return;
    }
    for (const Column& c : std::as_const(m_columns)) {
        // A chosen column whose field can't be resolved stays in the model with -1: its title is
        // shown, its cells are empty and not editable.
        m_fieldOf.push_back(active ? m_rs->fieldIndex(c.field) : -1);
        m_names.push_back(c.title.isEmpty() ? c.field : c.title);
    }
}

int RecordSetModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < int(m_fieldOf.size()) ? m_fieldOf[size_t(column)] : -1;
}

int RecordSetModel::columnOfField(const QString& name) const
{
    if (!m_rs)
        return -1;
    const int field = m_rs->fieldIndex(name);
    for (size_t c = 0; c < m_fieldOf.size(); ++c) {
        // An unknown name gives -1, which would otherwise match the columns marked -1 as
        // unresolved. If a field is shown twice, the first column is returned.
        if (field >= 0 && m_fieldOf[c] == field)
            return int(c);
    }
    return -1;
}

void RecordSetModel::onRowAboutToBeInserted(int row)
{
    // A row is inserted only to be edited: when only saved rows are shown, it stays out until posted.
    if (m_savedOnly) {
        // Set without a beginInsertRows(), as views are to see nothing; onRowInserted() then makes
        // no end call either.
        m_change = Change::Inserting;
        return;
    }
    // A row equal to m_rows is an append and valid. After reset() m_change is None, so the "done"
    // signal resets again, once the set really has the row.
    if (row < 0 || row > m_rows)
        return reset();
    beginInsertRows({}, row, row);
    m_change = Change::Inserting;
}

void RecordSetModel::onRowInserted(int row)
{
    if (m_change != Change::Inserting)
        return reset();
    m_change = Change::None;
    if (m_savedOnly) {
        m_hidden = row;
        return;
    }
    // The count is raised before endInsertRows(), because views may ask for rowCount() during that
    // call.
    ++m_rows;
    endInsertRows();
}

void RecordSetModel::onRowsAppended(int first, int last)
{
    // Rows read in the background come after every row shown; a row left out for its insert would put
    // them out of step, so the model is then shown afresh.
    if (m_change != Change::None || m_hidden >= 0 || first != m_rows)
        return reset();
    beginInsertRows({}, first, last);
    m_rows = last + 1;
    endInsertRows();
}

void RecordSetModel::onRowAboutToBeRemoved(int row)
{
    // Set before the hidden row is tested, so that onRowRemoved() accepts that removal too, though
    // no begin call was made for it.
    m_change = Change::Removing;
    if (row == m_hidden)
        return;
    const int shown = modelRow(row);
    if (shown < 0 || shown >= m_rows)
        return reset();
    beginRemoveRows({}, shown, shown);
}

void RecordSetModel::onRowRemoved(int row)
{
    if (m_change != Change::Removing)
        return reset();
    m_change = Change::None;
    if (row == m_hidden) {
        m_hidden = -1;
        return;
    }
    // A removal in front of the hidden row shifts it: with m_hidden at 4, removing source row 2
    // makes it 3.
    if (m_hidden > row)
        --m_hidden;
    --m_rows;
    endRemoveRows();
}

void RecordSetModel::onRowChanged(int row)
{
    // The row left out was posted: it is in the file now.
    if (m_hidden >= 0 && m_rs && !m_rs->isUnsavedRow(m_hidden)) {
        // The source row serves as the model row here: the rows in front of the hidden one have
        // the same number in both. The count grows and m_hidden is cleared inside the begin and
        // end calls, so views see both at once.
        beginInsertRows({}, m_hidden, m_hidden);
        m_hidden = -1;
        ++m_rows;
        endInsertRows();
        return;
    }
    const int shown = modelRow(row);
    if (shown >= 0 && shown < m_rows && columnCount() > 0)
        emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
}

void RecordSetModel::onFieldChanged(int field)
{
    // Lists of saved rows show a row being edited as it was saved until it is written.
    if (m_savedOnly || !m_rs)
        return;
    const int shown = modelRow(m_rs->recNo());
    // The loop runs on after a match, because several columns may show the same field.
    for (int c = 0; c < int(m_fieldOf.size()); ++c) {
        if (m_fieldOf[size_t(c)] == field && shown >= 0 && shown < m_rows)
            emit dataChanged(index(shown, c), index(shown, c));
    }
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fieldOf.size());
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    // Alignment is answered before the record set is looked at, so it holds without one.
    if (role == Qt::TextAlignmentRole && index.isValid() && index.column() < int(m_columns.size()) &&
        m_columns[index.column()].alignment)
        return QVariant::fromValue(m_columns[index.column()].alignment);
    if (!m_rs || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int row = sourceRow(index.row());
    const int field = fieldOfColumn(index.column());
    // The set's present count is checked, as m_rows is a cached number that follows only with the
    // signals.
    if (row >= m_rs->recordCount() || field < 0)
        return {};
    return m_savedOnly ? m_rs->savedValueAt(row, field) : m_rs->valueAt(row, field);
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < int(m_names.size()))
        return m_names[size_t(section)];
    // Checked against m_columns rather than m_names, which is longer when no columns were chosen
    // and the fields supply the titles.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section >= 0 &&
        section < int(m_columns.size()) && m_columns[section].titleAlignment)
        return QVariant::fromValue(m_columns[section].titleAlignment);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!m_readOnly && index.isValid() && fieldOfColumn(index.column()) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int field = fieldOfColumn(index.column());
    if (m_readOnly || !m_rs || role != Qt::EditRole || !index.isValid() || field < 0)
        return false;
    try {
        // The move comes first, since edit() and setValue() name no row and work on the current
        // one. A row already current is not moved to again. No dataChanged is emitted here; views
        // hear of the new value through onFieldChanged().
        if (m_rs->recNo() != sourceRow(index.row()))
            m_rs->moveTo(sourceRow(index.row()));
        m_rs->edit();
        m_rs->setValue(field, value.toString());
        return true;
    } catch (...) {
        // The handler runs while the exception is still current, so it can rethrow it to learn
        // what went wrong. Without a handler, the false returned is the only sign of failure.
        if (m_onError)
            m_onError();
        return false;
    }
}
