#include "forms/GridExport.h"

#include "common/AppError.h"
#include "common/Progress.h"
#include "db/CsvExport.h"
#include "db/RecordSet.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QProgressDialog>

#include <algorithm>

namespace {

// The export's progress as a dialog with a Cancel button.
class ProgressDialog final : public Progress {
public:
    explicit ProgressDialog(QWidget* parent)
        : m_dialog(QStringLiteral("Exporting the results..."), QStringLiteral("Cancel"), 0, 100, parent)
    {
        m_dialog.setObjectName(QStringLiteral("PD_export"));
        m_dialog.setWindowTitle(applicationTitle());
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoReset(false);
    }
    bool update(qint64 done, qint64 total) override
    {
        // The dialog counts in parts of a thousand, so that any number of rows fits its range.
        m_dialog.setMaximum(1000);
        m_dialog.setValue(total > 0 ? int(done * 1000 / total) : 1000);
        QCoreApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

const RecordSet* shownRows(QWidget* parent, const DBGrid& grid)
{
    const RecordSet* rs = grid.dataSource() ? grid.dataSource()->recordSet() : nullptr;
    if (!rs || !rs->isActive()) {
        dialogs().information(parent, applicationTitle(),
                              QStringLiteral("There are no results to take: run a query first."));
        return nullptr;
    }
    return rs;
}

ExportColumns gridColumns(const DBGrid& grid, const RecordSet& rs)
{
    ExportColumns columns;
    for (const DBGrid::Column& c : grid.columns()) {
        columns.fields.push_back(rs.fieldIndexOrThrow(c.field));
        columns.titles << (c.title.isEmpty() ? c.field : c.title);
    }
    return columns;
}

} // namespace

void exportGridRows(QWidget* parent, const DBGrid& grid)
{
    const RecordSet* rs = shownRows(parent, grid);
    if (!rs)
        return;
    const QString path =
        dialogs().saveFileName(parent, QStringLiteral("Export the results"), QDir::currentPath(),
                               QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    bool written = false;
    QString failure;
    {
        // The progress dialog is gone before any message: alive, it would show itself by its own timer
        // over the message and hold the keyboard until cancelled.
        ProgressDialog progress(parent);
        try {
            written = exportCsv(path, *rs, gridColumns(grid, *rs), &progress);
        } catch (const AppError& e) {
            failure = e.text();
        }
    }
    if (!failure.isEmpty())
        dialogs().error(parent, applicationTitle(), failure);
    else if (written)
        dialogs().information(parent, applicationTitle(),
                              QStringLiteral("%1 rows were written to \"%2\".")
                                  .arg(rs->recordCount())
                                  .arg(QDir::toNativeSeparators(path)));
}

void copyGridRows(QWidget* parent, const DBGrid& grid)
{
    const RecordSet* rs = shownRows(parent, grid);
    if (!rs)
        return;
    std::vector<int> rows;
    for (const QModelIndex& index : grid.selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && rs->recNo() >= 0)
        rows.push_back(rs->recNo());
    QApplication::clipboard()->setText(tabSeparatedRows(*rs, rows, gridColumns(grid, *rs)));
}
