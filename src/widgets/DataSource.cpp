#include "widgets/DataSource.h"

#include "db/RecordSet.h"

#include <QScopedValueRollback>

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
    if (rs == m_rs)
        return;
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
        connect(m_rs, &RecordSet::activeChanged, this, &DataSource::activeChanged),
        connect(m_rs, &RecordSet::stateChanged, this, &DataSource::stateChanged),
        connect(m_rs, &RecordSet::currentChanged, this, &DataSource::currentChanged),
        connect(m_rs, &RecordSet::rowsReset, this, &DataSource::rowsReset),
        connect(m_rs, &RecordSet::rowInserted, this, &DataSource::rowInserted),
        connect(m_rs, &RecordSet::rowRemoved, this, &DataSource::rowRemoved),
        connect(m_rs, &RecordSet::rowChanged, this, &DataSource::rowChanged),
        connect(m_rs, &RecordSet::fieldChanged, this, &DataSource::fieldChanged),
        connect(m_rs, &RecordSet::updateRecordRequested, this, &DataSource::updateRecordRequested),
        connect(m_rs, &QObject::destroyed, this, &DataSource::recordSetChanged),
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
    m_shown.reset();
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_ds = ds;
    attach();
    refresh();
}

void FieldDataLink::setFieldName(const QString& name)
{
    m_fieldName = name;
    m_shown.reset();
    refresh();
}

void FieldDataLink::attach()
{
    if (!m_ds)
        return;
    // The handlers only read the record set and emit; nothing here can raise.
    m_connections = {
        connect(m_ds, &DataSource::recordSetChanged, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::activeChanged, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::rowsReset, this, &FieldDataLink::refresh),
        connect(m_ds, &DataSource::stateChanged, this, &FieldDataLink::refreshUnlessEditing),
        connect(m_ds, &DataSource::currentChanged, this, &FieldDataLink::refreshUnlessEditing),
        connect(m_ds, &DataSource::fieldChanged, this,
                [this](int col) {
                    if (col == fieldIndex())
                        refreshUnlessEditing();
                }),
        connect(m_ds, &DataSource::updateRecordRequested, this,
                [this] {
                    if (m_modified)
                        emit writeRequested();
                }),
        connect(m_ds, &QObject::destroyed, this, &FieldDataLink::refresh),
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
    if (col < 0 || rs->recNo() < 0)
        return {};
    return rs->valueAt(rs->recNo(), col);
}

bool FieldDataLink::setIsEditing() const
{
    return m_ds && m_ds->isEditing();
}

void FieldDataLink::userChanged()
{
    m_shown.reset();
    RecordSet* rs = recordSet();
    if (!rs || !rs->isActive())
        return;
    if (rs->state() == RecordSetState::Browse) {
        if (rs->recordCount() == 0)
            return;
        // The state change that edit() signals must not show the field over the user's text.
        const QScopedValueRollback starting(m_startingEdit, true);
        rs->edit();
    }
    m_modified = setIsEditing();
}

void FieldDataLink::changed()
{
    m_shown.reset();
    if (setIsEditing())
        m_modified = true;
}

void FieldDataLink::write(const QString& text)
{
    m_shown.reset();
    m_modified = false;
    const int col = fieldIndex();
    if (col >= 0 && setIsEditing())
        recordSet()->setValue(col, text);
}

FieldDataLink::Shown FieldDataLink::current() const
{
    Shown now;
    now.rs = recordSet();
    now.state = now.rs ? now.rs->state() : RecordSetState::Inactive;
    now.row = now.rs ? now.rs->recNo() : -1;
    now.col = fieldIndex();
    if (now.col >= 0) {
        const FieldDef& f = now.rs->field(now.col);
        now.kind = f.kind;
        now.size = f.size;
        if (now.row >= 0)
            now.text = now.rs->valueAt(now.row, now.col);
    }
    return now;
}

void FieldDataLink::refresh()
{
    Shown now = current();
    if (!m_modified && m_shown == now)
        return;
    m_modified = false;
    m_shown = std::move(now);
    emit refreshRequested();
}

void FieldDataLink::refreshUnlessEditing()
{
    if (m_startingEdit || (m_modified && setIsEditing()))
        return;
    refresh();
}
