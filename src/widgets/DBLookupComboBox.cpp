#include "widgets/DBLookupComboBox.h"

#include "common/WholeNumber.h"
#include "db/RecordSet.h"
#include "db/RecordSetModel.h"
#include "widgets/ErrorBox.h"

#include <QLineEdit>
#include <QListView>

namespace {
constexpr int kDropDownRows = 12;
// The width asked for, in characters; the windows give the box its width anyway.
constexpr int kContentsLength = 20;
} // namespace

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent), m_model(new RecordSetModel(this))
{
    // Styles that open the list over the box (Fusion among them) ignore the number of visible items and
    // measure every item; the list drops below the box instead.
    setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    setMaxVisibleItems(kDropDownRows);
    // Nothing may measure every item of a long list: the size hint comes from a fixed length and the
    // drop-down rows all have one height.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kContentsLength);
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
    setModel(m_model);
    m_model->setSavedRowsOnly(true);
    // Typing completes a name of the list, inline and without regard to case; nothing typed is ever added
    // to the list. QComboBox's own completer would filter the whole list each time the box shows another
    // row, so the box completes by itself, and only while the user types.
    setEditable(true);
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { complete(text); });
    // Text typed but not chosen is taken back when the box is left.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { showCurrentText(); });
    connect(&m_link, &FieldDataLink::refreshRequested, this, guard([this] { showField(); }));
    connect(this, &QComboBox::activated, this, [this](int row) { guarded([&] { choose(row); }); });
    // The list changed under the selection: select the key again.
    connect(m_model, &QAbstractItemModel::modelReset, this, guard([this] { listChanged(); }));
    connect(m_model, &QAbstractItemModel::rowsInserted, this, guard([this] { listChanged(); }));
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, guard([this] { listChanged(); }));
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { m_indexStale = true; });
}

void DBLookupComboBox::setPromptText(const QString& text)
{
    // Setting even the same prompt costs the box a new layout, each time a row is shown.
    if (text == placeholderText() && text == lineEdit()->placeholderText())
        return;
    setPlaceholderText(text);
    lineEdit()->setPlaceholderText(text);
}

void DBLookupComboBox::complete(const QString& text)
{
    // Deleting characters completes nothing, so that the user can take a completion back.
    const bool added = text.size() > m_typed.size();
    m_typed = text;
    if (!added || text.isEmpty())
        return;
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = itemText(row);
        if (name.startsWith(text, Qt::CaseInsensitive)) {
            lineEdit()->setText(name);
            lineEdit()->setSelection(int(text.size()), int(name.size() - text.size()));
            return;
        }
    }
}

void DBLookupComboBox::showCurrentText()
{
    m_typed.clear();
    const QString shown = currentIndex() < 0 ? QString() : itemText(currentIndex());
    if (lineEdit()->text() != shown)
        lineEdit()->setText(shown);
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
    listChanged();
}

int DBLookupComboBox::listKeyColumn() const
{
    return m_model->fieldOfColumn(1);
}

void DBLookupComboBox::showField()
{
    m_key = m_link.text();
    selectKey();
}

void DBLookupComboBox::listChanged()
{
    m_indexStale = true;
    // Without a row of the bound set, the key chosen or set last (a criterion) is selected again.
    if (m_link.fieldIndex() >= 0)
        m_key = m_link.text();
    selectKey();
}

void DBLookupComboBox::selectKey()
{
    // A prompt stays only while the box shows no row of the bound set. A box without a current item that
    // loses its prompt selects its first item, which costs a new text: a found item is selected first.
    const bool dropPrompt = m_link.fieldIndex() >= 0;
    const int row = m_key.isEmpty() || listKeyColumn() < 0 ? -1 : rowOfKey(m_key);
    if (dropPrompt && row < 0)
        setPromptText({});
    setCurrentIndex(row);
    if (dropPrompt && row >= 0)
        setPromptText({});
    showCurrentText();
}

int DBLookupComboBox::rowOfKey(const QString& key)
{
    if (m_indexStale) {
        m_rowOfKey.clear();
        const int rows = m_model->rowCount();
        m_rowOfKey.reserve(rows);
        // The first row of a key wins, as a scan from the top would find it.
        for (int row = rows - 1; row >= 0; --row)
            m_rowOfKey.insert(m_model->index(row, 1).data().toString(), row);
        m_indexStale = false;
    }
    return m_rowOfKey.value(key, -1);
}

QVariant DBLookupComboBox::keyValue() const
{
    const int col = listKeyColumn();
    // Read through the model, which maps its rows onto the list's while the list changes.
    const QString key = m_model->index(currentIndex(), 1).data().toString();
    if (col < 0 || key.isEmpty())
        return {};
    if (m_model->recordSet()->field(col).kind == FieldKind::Integer) {
        if (const std::optional<qint64> number = readInteger(key))
            return *number;
    }
    return key;
}

void DBLookupComboBox::setKeyValue(const QVariant& key)
{
    m_key = key.isNull() ? QString() : key.toString();
    selectKey();
}

void DBLookupComboBox::choose(int row)
{
    if (listKeyColumn() < 0 || row < 0)
        return;
    const QString key = m_model->index(row, 1).data().toString();
    m_key = key;
    m_link.userChanged();
    m_link.write(key);
}
