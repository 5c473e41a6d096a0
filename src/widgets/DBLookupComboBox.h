#pragma once
#include "widgets/DataSource.h"

#include <QComboBox>
#include <QHash>
#include <QVariant>

class RecordSetModel;

// A look-up combo box: bound to a key field of a data source's current row (for instance cod_author), it
// lists the rows of another data source (the list) and shows the list field (author_name) of the list row
// whose key field (pk_authors) equals the bound field. Choosing an item puts the bound record set into edit
// state, as typing into a DBEdit does, and writes the item's key into the bound field at once; with the
// bound set closed or empty the choice only selects the item. The list is the list record set itself, seen
// through a RecordSetModel, so it follows every change of that set; a row that the list set is still
// inserting is not offered. The box can be typed into: typing completes the first name that starts with the
// text, and Enter chooses it. A key is found through an index from key to list row, kept up to date as the
// list changes, not by a scan. The drop-down shows twelve rows below
// the box whatever the style; it rests on the box's style sheet "combobox-popup: 0;", which a window that
// styles the box keeps in its own sheet.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QVariant keyValue READ keyValue WRITE setKeyValue)
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds) { m_link.setDataSource(ds); }
    DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& field) { m_link.setFieldName(field); }
    const QString& dataField() const { return m_link.fieldName(); }

    void setListSource(DataSource* ds);
    DataSource* listSource() const { return m_listSource; }
    void setKeyField(const QString& field);
    const QString& keyField() const { return m_keyField; }
    void setListField(const QString& field);
    const QString& listField() const { return m_listField; }

    // The key of the selected item (a number for an integer key field), or null when none is selected.
    QVariant keyValue() const;
    // Selects the item with that key, or none when no item has it. Only the selection changes: the bound
    // field is not written. While the bound set shows no row, the key stays selected when the list changes.
    void setKeyValue(const QVariant& key);
    // A text shown while no item is selected (for instance "Select an author"), until the box next shows
    // the bound field of a row.
    void setPromptText(const QString& text);

private:
    void bindList();
    void showField();
    void listChanged();
    void selectKey();
    void choose(int row);
    int listKeyColumn() const;
    // The list row of a key, or -1; the index is built again after the list changed.
    int rowOfKey(const QString& key);
    void showCurrentText();
    // Completes typed text with the first name of the list that starts with it.
    void complete(const QString& text);

    FieldDataLink m_link;
    QPointer<DataSource> m_listSource;
    QString m_keyField, m_listField;
    // The key to select: the bound field's, or the one chosen or set while the bound set shows no row.
    QString m_key;
    RecordSetModel* m_model;
    QHash<QString, int> m_rowOfKey;
    bool m_indexStale = true;
    QString m_typed; // what the user typed, without the completion
};
