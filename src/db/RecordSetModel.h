#pragma once
#include "db/RecordSet.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

// A table model over a record set, for grids and look-up lists. It copies no rows: every cell is read
// from the record set when asked. Rows are the record set's rows; columns are a chosen list of fields.
// The model follows the record set's signals, so it changes whenever the record set does: the record
// set's "about to" and "done" signals of an insertion or removal become Qt's begin and end calls.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;                     // matched without regard to case
        QString title;                     // empty: the field's name
        Qt::Alignment alignment = {};      // of the values; none given: the view's default
        Qt::Alignment titleAlignment = {}; // of the title; none given: the header's default
    };

    explicit RecordSetModel(QObject* parent = nullptr);
    ~RecordSetModel() override;

    // The record set shown (not owned); nullptr shows nothing.
    void setRecordSet(RecordSet* rs);
    RecordSet* recordSet() const { return m_rs; }
    // The columns shown; empty means every field of the record set, titled with its name.
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    // The record set's field index of a model column, or -1 when the field is not in the result.
    int fieldOfColumn(int column) const;
    // The model column showing the field name, or -1.
    int columnOfField(const QString& name) const;

    // Only rows that the file holds, as it holds them: the row being inserted stays out of the model until it
    // is posted, and a row being edited shows its saved values, for lists to choose from. Off by default.
    void setSavedRowsOnly(bool on);
    // The record set's row of a model row, and the model row of a record set row (-1 when it is left out).
    int sourceRow(int row) const { return m_hidden >= 0 && row >= m_hidden ? row + 1 : row; }
    int modelRow(int sourceRow) const;

    // Read-only by default. When editable, setting a cell moves the record set to its row, puts the set
    // into edit state and sets the field.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    // Called from inside the catch block when the record set raises an error while a cell is set
    // (errors must not leave the model into Qt's event loop).
    void setErrorHandler(std::function<void()> handler) { m_onError = std::move(handler); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void attach();
    void detach();
    void reset();
    void resolveFields();
    void onRowAboutToBeInserted(int row);
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);
    void onRowsAppended(int first, int last);
    void onFieldChanged(int field);

    QPointer<RecordSet> m_rs;
    QList<Column> m_columns;
    std::vector<int> m_fieldOf;   // record set field of every model column
    std::vector<QString> m_names; // field names of the shown columns (titles)
    int m_rows = 0;
    // An insertion or removal announced by the record set and not yet reported as done.
    enum class Change { None, Inserting, Removing };
    Change m_change = Change::None;
    bool m_savedOnly = false;
    int m_hidden = -1; // the record set's row left out of the model: the one being inserted
    bool m_readOnly = true;
    std::function<void()> m_onError;
    QList<QMetaObject::Connection> m_connections;
};
