#pragma once
#include "db/RecordSetModel.h"
#include "widgets/DataSource.h"

#include <QHash>
#include <QTableView>

// A data grid: the rows of a data source's record set, one line each, in the columns given. The grid's
// current row and the record set's cursor follow each other: moving the cursor selects its row, and
// selecting a row (by mouse or keyboard) moves the cursor there. Rows have one fixed height and nothing is
// done per row, so a grid over a million rows opens as fast as one over ten.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;                // empty: the field's name
        int width = 64;               // at the design font, Arial 11; a larger font widens it in proportion
        int minimumWidth = 0;         // the user cannot make the column narrower
        Qt::Alignment alignment = {}; // of the values; none given: left
        Qt::Alignment titleAlignment = {}; // of the title; none given: the header's default
    };

    explicit DBGrid(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_ds; }
    // The columns, in order; empty means every field of the record set at the default width.
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    // Read-only by default; an editable grid edits the current row of the record set as DBEdit does, and
    // Tab moves between its cells. Tab leaves a read-only grid for the next control.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_model->isReadOnly(); }
    RecordSetModel* recordSetModel() const { return m_model; }
    // A click on a column title sorts the rows by that column (RecordSet::startSort), a second click on it
    // reverses the order; the current row and the chosen rows stay chosen. The order is found in the
    // background, under a busy cursor, while the grid goes on working; a click meanwhile replaces the sort
    // under way. While the record set is still being read, the sort is made once every row is in. Reading
    // the rows again drops the sort.
    void setSortable(bool on);
    // A sort by the column orders the rows by another field (the months by the dates).
    void setSortField(int column, const QString& field) { m_sortFields[column] = field; }
    // The column sorted by (-1: none) and its order.
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void bindRecordSet();
    void applyWidths();
    void applyRowHeight();
    void followCursor();
    void moveRecordTo(const QModelIndex& current);
    void keepMinimumWidth(int column, int width);
    void titleClicked(int column);
    void sortRows();
    void sortAboutToBeApplied();
    void sortFinished(const std::vector<int>& order);
    void rowsReadAgain();

    RecordSetModel* m_model;
    QPointer<DataSource> m_ds;
    QList<Column> m_columns;
    bool m_syncing = false;
    QHash<int, QString> m_sortFields;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_sorting = false;              // the sort's order is being applied
    std::vector<int> m_chosenBeforeSort; // the rows chosen then, by their former places
    QList<QMetaObject::Connection> m_rsConnections;
};
