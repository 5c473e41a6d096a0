/*
 * Relays a record set's signals to bound controls in two hops: a DataSource passes on what its
 * RecordSet sends, and a FieldDataLink narrows that to its own field and the current row before it
 * asks its control to show or write text. Both classes keep the handles of the connections they
 * made, so that a change of source cuts exactly those. The link's modified flag ties the two
 * directions together: edits set it, a post request reads it, and writing or refreshing clears it.
 */
#include "widgets/DataSource.h"

#include "db/RecordSet.h"

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::DataSource(RecordSet* rs, QObject* parent) : QObject(parent)
{
    setRecordSet(rs);
}

DataSource::~DataSource()
{
    detach();
}

void DataSource::setRecordSet(RecordSet* rs)
{
    // Setting the same set again must stay silent: recordSetChanged() would make the links refresh
    // and drop a modified text.
    if (rs == m_rs)
        return;
    // Must run before attach(), which overwrites the list of handles: the old set could then no
    // longer be disconnected and would go on feeding these signals.
    detach();
    m_rs = rs;
    attach();
    emit recordSetChanged();
}

bool DataSource::isActive() const
{
    return m_rs && m_rs->isActive();
}

bool DataSource::isEditing() const
{
    return m_rs && (m_rs->state() == RecordSetState::Edit || m_rs->state() == RecordSetState::Insert);
}

void DataSource::attach()
{
    if (!m_rs)
        return;
    m_connections = {
        connect(m_rs, &RecordSet::stateChanged, this, &DataSource::stateChanged),
        connect(m_rs, &RecordSet::currentChanged, this, &DataSource::currentChanged),
        connect(m_rs, &RecordSet::rowsReset, this, &DataSource::rowsReset),
        connect(m_rs, &RecordSet::rowInserted, this, &DataSource::rowInserted),
        connect(m_rs, &RecordSet::rowRemoved, this, &DataSource::rowRemoved),
        connect(m_rs, &RecordSet::rowChanged, this, &DataSource::rowChanged),
        connect(m_rs, &RecordSet::fieldChanged, this, &DataSource::fieldChanged),
        connect(m_rs, &RecordSet::updateRecordRequested, this, &DataSource::updateRecordRequested),
    };
}

void DataSource::detach()
{
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
}

FieldDataLink::FieldDataLink(QObject* parent) : QObject(parent) {}

void FieldDataLink::setDataSource(DataSource* ds)
{
    if (ds == m_ds)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = ds;
    attach();
    // Runs for a null source too: text() is then empty, so a control that shows it goes blank.
    refresh();
}

void FieldDataLink::setFieldName(const QString& name)
{
    m_fieldName = name;
    refresh();
}

void FieldDataLink::attach()
{
    if (!m_ds)
        return;
    // The handlers only read the record set and emit; nothing here can raise. The start of an edit changes
    // no value, so it shows nothing again.
    m_connections = {
        connect(m_ds, &DataSource::recordSetChanged, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::rowsReset, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::rowInserted, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::rowRemoved, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::currentChanged, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::rowChanged, this,
                [this](int row) {
                    const RecordSet* rs = recordSet();
                    if (rs && row == rs->recNo())
                        refresh();
                }),
        connect(m_ds, &DataSource::fieldChanged, this,
                [this](int col) {
                    if (col == fieldIndex())
                        refresh();
                }),
        connect(m_ds, &DataSource::updateRecordRequested, this,
                [this] {
                    // An unmodified control stays silent, so its shown text is not written over
                    // the row's value.
                    if (m_modified)
                        emit writeRequested();
                }),
    };
}

RecordSet* FieldDataLink::recordSet() const
{
    return m_ds ? m_ds->recordSet() : nullptr;
}

int FieldDataLink::fieldIndex() const
{
    const RecordSet* rs = recordSet();
    return rs && rs->isActive() ? rs->fieldIndex(m_fieldName) : -1;
}

const FieldDef* FieldDataLink::field() const
{
    const int col = fieldIndex();
    return col >= 0 ? &recordSet()->field(col) : nullptr;
}

QString FieldDataLink::text() const
{
    const int col = fieldIndex();
    const RecordSet* rs = recordSet();
    // A column of 0 or more already proves that rs is not null and is open, so only the current
    // row is left to check.
    if (col < 0 || rs->recNo() < 0)
        return {};
    return rs->valueAt(rs->recNo(), col);
}

// Reads the state and changes nothing; false without a data source or a record set.
bool FieldDataLink::setIsEditing() const
{
    return m_ds && m_ds->isEditing();
}

void FieldDataLink::userChanged()
{
    RecordSet* rs = recordSet();
    if (!rs || !rs->isActive())
        return;
    if (rs->state() == RecordSetState::Browse) {
        if (rs->recordCount() == 0)
            return;
        rs->edit();
    }
    // Read back after edit() instead of assumed, so the link stays unmodified if the set did not
    // enter edit state.
    m_modified = setIsEditing();
}

void FieldDataLink::changed()
{
    if (setIsEditing())
        m_modified = true;
}

void FieldDataLink::write(const QString& text)
{
    // Dropped even when the field is missing or the set is not being edited; the text is then not
    // stored.
    m_modified = false;
    const int col = fieldIndex();
    if (col >= 0 && setIsEditing())
        recordSet()->setValue(col, text);
}

void FieldDataLink::refresh()
{
    // Cleared before the signal, so that a slot asking isModified() while it shows the text gets
    // false.
    m_modified = false;
    emit refreshRequested();
}
