#pragma once
#include "db/RecordSet.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

// The link between a record set and the data-aware controls that show it. Controls bind to a data source
// and a field name; the data source passes on the record set's signals, so the record set can be replaced
// without rebinding the controls. One data source feeds any number of controls.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    explicit DataSource(RecordSet* rs, QObject* parent = nullptr);
    ~DataSource() override;

    // The record set (not owned); nullptr leaves the controls empty.
    void setRecordSet(RecordSet* rs);
    RecordSet* recordSet() const { return m_rs; }

    // The record set is open.
    bool isActive() const;
    // The record set is in edit or insert state.
    bool isEditing() const;

signals:
    // Another record set was set: controls show everything afresh. A record set or data source destroyed
    // (with its window, at the end) changes nothing shown: the controls may be going too.
    void recordSetChanged();
    // The record set's own signals, passed on: each change of the set comes as one of them.
    void stateChanged();
    void currentChanged();
    void rowsReset();
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void fieldChanged(int col);
    void updateRecordRequested();

private:
    void attach();
    void detach();

    QPointer<RecordSet> m_rs;
    QList<QMetaObject::Connection> m_connections;
};

// The binding of one control to one field of a data source's current row; the shared mechanics of the
// data-aware edit box, memo and look-up combo box. The control shows the field's text whenever
// refreshRequested() is raised and writes its text back when writeRequested() is raised.
//
// Editing rules:
// - userChanged(): the user changed the control. A browsing record set with rows is put into edit state;
//   in edit or insert state the control becomes modified; a closed or empty set is left alone (the text
//   stays in the control until the set shows a row again).
// - changed(): the control's text changed in any other way (from window code). While the set is in edit or
//   insert state the control becomes modified, so a text set by code is taken into the row at post;
//   otherwise nothing happens.
// - At the start of every post the record set asks its controls; each modified control then writes its
//   text into its field (writeRequested()).
// - While the control is modified and the set stays in edit or insert state, the control keeps its text;
//   every change of the record set that concerns the field (cursor move, post, cancel, open, close, a value
//   set for the field) shows the field again. The record set sends one signal for each change, so the field
//   is shown once for each.
class FieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit FieldDataLink(QObject* parent = nullptr);

    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_ds; }
    void setFieldName(const QString& name);
    const QString& fieldName() const { return m_fieldName; }

    RecordSet* recordSet() const;
    // The field's index in the open record set, or -1 (no data source, closed, field not in the result).
    int fieldIndex() const;
    // The field's definition, or nullptr when fieldIndex() is -1.
    const FieldDef* field() const;
    // The field's text in the current row; empty without a current row or field.
    QString text() const;
    // True while the control's text is to be written into the row at the next post.
    bool isModified() const { return m_modified; }

    void userChanged();
    void changed();
    // Writes text into the field of the current row, when the set is in edit or insert state.
    void write(const QString& text);

signals:
    // The control should show text() now.
    void refreshRequested();
    // The control should write its text now (through write()).
    void writeRequested();

private:
    void attach();
    void refresh();
    bool setIsEditing() const;

    QPointer<DataSource> m_ds;
    QString m_fieldName;
    bool m_modified = false;
    QList<QMetaObject::Connection> m_connections;
};
