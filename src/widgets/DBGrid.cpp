#include "widgets/DBGrid.h"

#include "db/RecordSet.h"
#include "widgets/ErrorBox.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {
// Space above and below the text of a row.
constexpr int kRowPadding = 6;
// The size of the design font, Arial, for which the column widths are given.
constexpr int kDesignPointSize = 11;
} // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), m_model(new RecordSetModel(this))
{
    m_model->setErrorHandler(showCurrentException);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    applyRowHeight();

    connect(m_model, &QAbstractItemModel::modelReset, this, guard([this] {
                // A sort keeps the widths the user gave the columns.
                if (!m_sorting)
                    applyWidths();
                followCursor();
            }));
    // After a row was inserted or removed, the cursor may stand on another row of the model.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, guard([this] { followCursor(); }));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { moveRecordTo(current); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keepMinimumWidth(column, width); });
}

void DBGrid::setDataSource(DataSource* ds)
{
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        connect(ds, &DataSource::recordSetChanged, this, guard([this] { bindRecordSet(); }));
        connect(ds, &DataSource::currentChanged, this, guard([this] { followCursor(); }));
    }
    bindRecordSet();
}

void DBGrid::setColumns(const QList<Column>& columns)
{
    m_columns = columns;
    QList<RecordSetModel::Column> modelColumns;
    for (const Column& c : columns)
        modelColumns.push_back({c.field, c.title, c.alignment, c.titleAlignment});
    m_model->setColumns(modelColumns);
}

void DBGrid::setReadOnly(bool readOnly)
{
    m_model->setReadOnly(readOnly);
    // Tab goes from cell to cell only where cells are edited; a read-only grid passes the focus on.
    setTabKeyNavigation(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

void DBGrid::changeEvent(QEvent* e)
{
    QTableView::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        applyRowHeight();
        applyWidths();
    }
}

void DBGrid::bindRecordSet()
{
    for (const QMetaObject::Connection& c : std::as_const(m_rsConnections))
        disconnect(c);
    m_rsConnections.clear();
    RecordSet* rs = m_ds ? m_ds->recordSet() : nullptr;
    m_model->setRecordSet(rs);
    if (rs) {
        m_rsConnections = {
            connect(rs, &RecordSet::rowsReset, this, [this] { rowsReadAgain(); }),
            connect(rs, &RecordSet::sortAboutToBeApplied, this, [this] { sortAboutToBeApplied(); }),
            connect(rs, &RecordSet::sortFinished, this,
                    [this](const std::vector<int>& order) { guarded([&] { sortFinished(order); }); }),
        };
    }
    rowsReadAgain();
}

void DBGrid::setSortable(bool on)
{
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(on);
    header->setSortIndicatorShown(on);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    disconnect(header, &QHeaderView::sectionClicked, this, nullptr);
    if (on)
        connect(header, &QHeaderView::sectionClicked, this,
                [this](int column) { guarded([&] { titleClicked(column); }); });
}

void DBGrid::titleClicked(int column)
{
    const RecordSet* rs = m_model->recordSet();
    if (!rs || !rs->isActive() || column < 0 || column >= m_columns.size())
        return;
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                              : Qt::AscendingOrder;
    m_sortColumn = column;
    horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
    sortRows();
}

void DBGrid::sortRows()
{
    RecordSet* rs = m_model->recordSet();
    if (!rs || !rs->isActive() || m_sortColumn < 0)
        return;
    const int field = rs->fieldIndex(m_sortFields.value(m_sortColumn, m_columns[m_sortColumn].field));
    if (field < 0)
        return;
    // The order is found in the background; the grid goes on working, and the busy cursor says that the
    // rows are being sorted until they are.
    if (rs->startSort(field, m_sortOrder == Qt::DescendingOrder))
        setCursor(Qt::BusyCursor);
}

void DBGrid::sortAboutToBeApplied()
{
    // The rows chosen now, by their places before the sort; the model is reset by the sort.
    m_chosenBeforeSort.clear();
    for (const QModelIndex& index : selectionModel()->selectedRows())
        m_chosenBeforeSort.push_back(m_model->sourceRow(index.row()));
    m_sorting = true;
}

void DBGrid::sortFinished(const std::vector<int>& order)
{
    m_sorting = false;
    unsetCursor();
    const std::vector<int> chosen = std::exchange(m_chosenBeforeSort, {});
    if (order.empty() || chosen.empty())
        return;
    // Their places now, in runs of neighbours, chosen again.
    std::vector<int> placeOf(order.size());
    for (size_t now = 0; now < order.size(); ++now)
        placeOf[size_t(order[now])] = int(now);
    std::vector<int> rows;
    rows.reserve(chosen.size());
    for (const int before : chosen) {
        if (before >= 0 && before < int(placeOf.size()))
            rows.push_back(m_model->modelRow(placeOf[size_t(before)]));
    }
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    const int lastColumn = m_model->columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        selection.select(m_model->index(rows[i], 0), m_model->index(rows[j], lastColumn));
        i = j + 1;
    }
    const QScopedValueRollback syncing(m_syncing, true);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void DBGrid::rowsReadAgain()
{
    // Rows read afresh come in the order of their statement: the sort shown (or under way) is dropped. A
    // sort that the record set still makes was not dropped: the rows were not read afresh.
    const RecordSet* rs = m_model->recordSet();
    if (m_sorting || (rs && rs->isSorting()))
        return;
    unsetCursor();
    if (m_sortColumn < 0)
        return;
    m_sortColumn = -1;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void DBGrid::applyWidths()
{
    // The widths are designed for the design font; a larger font widens every column in proportion, so that
    // what fitted still fits.
    const int designHeight = QFontMetrics(QFont(QStringLiteral("Arial"), kDesignPointSize)).height();
    const qreal scale = std::max<qreal>(1, qreal(fontMetrics().height()) / designHeight);
    for (int c = 0; c < m_columns.size(); ++c)
        setColumnWidth(c, std::max(qRound(m_columns[c].width * scale), m_columns[c].minimumWidth));
}

void DBGrid::applyRowHeight()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + kRowPadding);
}

void DBGrid::followCursor()
{
    const RecordSet* rs = m_model->recordSet();
    if (m_syncing || !rs || !rs->isActive())
        return;
    const int row = rs->recNo();
    // Until the model has caught up with a change of the rows, it shows the cursor at its next signal.
    if (row < 0 || row >= m_model->rowCount() || currentIndex().row() == row)
        return;
    const QScopedValueRollback syncing(m_syncing, true);
    setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 0)));
}

void DBGrid::moveRecordTo(const QModelIndex& current)
{
    RecordSet* rs = m_model->recordSet();
    if (m_syncing || !current.isValid() || !rs || !rs->isActive() || rs->recNo() == current.row())
        return;
    guarded([&] {
        const QScopedValueRollback syncing(m_syncing, true);
        rs->moveTo(current.row());
    });
    // A move that failed leaves the cursor where it was: show it there.
    followCursor();
}

void DBGrid::keepMinimumWidth(int column, int width)
{
    if (column < m_columns.size() && width < m_columns[column].minimumWidth)
        setColumnWidth(column, m_columns[column].minimumWidth);
}
