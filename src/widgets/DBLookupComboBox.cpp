#include "widgets/DBLookupComboBox.h"

#include "db/RecordSet.h"
#include "db/RecordSetModel.h"
#include "widgets/ErrorBox.h"

namespace {
constexpr int kDropDownRows = 12;
} // namespace

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent), m_model(new RecordSetModel(this))
{
    setMaxVisibleItems(kDropDownRows);
    setModel(m_model);
    connect(&m_link, &FieldDataLink::refreshRequested, this, guard([this] { showField(); }));
    connect(this, &QComboBox::activated, this, [this](int row) { guarded([&] { choose(row); }); });
    // The list changed under the selection: select the bound field's key again.
    connect(m_model, &QAbstractItemModel::modelReset, this, guard([this] { showField(); }));
    connect(m_model, &QAbstractItemModel::rowsInserted, this, guard([this] { showField(); }));
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, guard([this] { showField(); }));
}

void DBLookupComboBox::setListSource(DataSource* ds)
{
    if (m_listSource)
        disconnect(m_listSource, nullptr, this, nullptr);
    m_listSource = ds;
    if (ds)
        connect(ds, &DataSource::recordSetChanged, this, guard([this] { bindList(); }));
    bindList();
}

void DBLookupComboBox::setKeyField(const QString& field)
{
    m_keyField = field;
    bindList();
}

void DBLookupComboBox::setListField(const QString& field)
{
    m_listField = field;
    bindList();
}

void DBLookupComboBox::bindList()
{
    m_model->setRecordSet(m_listSource ? m_listSource->recordSet() : nullptr);
    m_model->setColumns({{m_listField, {}}, {m_keyField, {}}});
    setModelColumn(0);
    showField();
}

int DBLookupComboBox::listKeyColumn() const { return m_model->fieldOfColumn(1); }

void DBLookupComboBox::showField()
{
    // A prompt stays only while the box shows no row of the bound set.
    if (m_link.fieldIndex() >= 0)
        setPlaceholderText({});
    selectKey(m_link.text());
}

void DBLookupComboBox::selectKey(const QString& key)
{
    const RecordSet* list = m_model->recordSet();
    const int col = listKeyColumn();
    setCurrentIndex(key.isEmpty() || col < 0 ? -1 : list->locate(col, key));
}

QVariant DBLookupComboBox::keyValue() const
{
    const int col = listKeyColumn();
    const int row = currentIndex();
    if (col < 0 || row < 0)
        return {};
    const RecordSet* list = m_model->recordSet();
    const QString key = list->valueAt(row, col);
    if (key.isEmpty())
        return {};
    bool ok = false;
    const qint64 number = key.toLongLong(&ok);
    if (list->field(col).kind == FieldKind::Integer && ok)
        return number;
    return key;
}

void DBLookupComboBox::setKeyValue(const QVariant& key)
{
    selectKey(key.isNull() ? QString() : key.toString());
}

void DBLookupComboBox::choose(int row)
{
    const int col = listKeyColumn();
    if (col < 0 || row < 0)
        return;
    const QString key = m_model->recordSet()->valueAt(row, col);
    m_link.userChanged();
    m_link.write(key);
}
