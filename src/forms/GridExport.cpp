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
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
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

// Runs copy on the copy key, before the view copies its current cell.
class CopyKey final : public QObject {
public:
    CopyKey(QObject* parent, std::function<void()> copy) : QObject(parent), m_copy(std::move(copy)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        const bool override = e->type() == QEvent::ShortcutOverride;
        if ((override || e->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
            if (override) {
                e->accept(); // the key is the view's, not a shortcut's
                return true;
            }
            guarded(m_copy);
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_copy;
};

// The name to write: one typed without extension gets ".csv". Empty when the user keeps a file that the
// added extension names.
QString exportPath(QWidget* parent, QString path)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    path += QStringLiteral(".csv");
    if (QFileInfo::exists(path) &&
        dialogs().confirm(
            parent, applicationTitle(),
            QStringLiteral("The file \"%1\" exists already. Replace it?").arg(QDir::toNativeSeparators(path)),
            Dialogs::Harm::Ok) == Dialogs::Answer::Cancel)
        return {};
    return path;
}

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

RecordSetRows gridRows(const DBGrid& grid, const RecordSet& rs, const QStringList& leadingFields)
{
    ExportColumns columns;
    for (const QString& field : leadingFields) {
        columns.fields.push_back(rs.fieldIndexOrThrow(field));
        columns.titles << field;
    }
    for (const DBGrid::Column& c : grid.columns()) {
        columns.fields.push_back(rs.fieldIndexOrThrow(c.field));
        columns.titles << (c.title.isEmpty() ? c.field : c.title);
    }
    return RecordSetRows(rs, std::move(columns));
}

} // namespace

void exportRows(QWidget* parent, const CsvRows& rows)
{
    QString path = dialogs().saveFileName(parent, QStringLiteral("Export the results"), QDir::currentPath(),
                                          QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    path = exportPath(parent, path);
    if (path.isEmpty())
        return;
    bool written = false;
    QString failure;
    {
        // The progress dialog is gone before any message: alive, it would show itself by its own timer
        // over the message and hold the keyboard until cancelled.
        ProgressDialog progress(parent);
        try {
            written = exportCsv(path, rows, &progress);
        } catch (const AppError& e) {
            failure = e.text();
        }
    }
    if (!failure.isEmpty()) {
        dialogs().error(parent, applicationTitle(), failure);
    } else if (written) {
        const qsizetype n = rows.rowCount();
        const QString what =
            n == 1 ? QStringLiteral("1 row was written") : QStringLiteral("%1 rows were written").arg(n);
        dialogs().information(parent, applicationTitle(),
                              QStringLiteral("%1 to \"%2\".").arg(what, QDir::toNativeSeparators(path)));
    }
}

void copyRows(const CsvRows& rows, const std::vector<qsizetype>& chosen)
{
    QApplication::clipboard()->setText(tabSeparatedRows(rows, chosen));
}

std::vector<qsizetype> chosenRows(const QAbstractItemView& view)
{
    std::vector<qsizetype> rows;
    if (view.selectionModel())
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && view.currentIndex().isValid())
        rows.push_back(view.currentIndex().row());
    return rows;
}

void copyOnCopyKey(QAbstractItemView* view, std::function<void()> copy)
{
    view->installEventFilter(new CopyKey(view, std::move(copy)));
}

void exportGridRows(QWidget* parent, const DBGrid& grid, const QStringList& leadingFields)
{
    const RecordSet* rs = shownRows(parent, grid);
    if (!rs)
        return;
    // Every row goes into the file: a result still being read in the background is not complete yet.
    if (rs->isReading()) {
        dialogs().information(parent, applicationTitle(),
                              QStringLiteral("The results are still being read: export them in a moment."));
        return;
    }
    // The rows go in the grid's order: a sort under way ends first (the window is painted meanwhile, and
    // takes no input).
    while (rs->isSorting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    exportRows(parent, gridRows(grid, *rs, leadingFields));
}

void copyGridRows(QWidget* parent, const DBGrid& grid, const QStringList& leadingFields)
{
    const RecordSet* rs = shownRows(parent, grid);
    if (!rs)
        return;
    std::vector<qsizetype> rows = chosenRows(grid);
    if (rows.empty() && rs->recNo() >= 0)
        rows.push_back(rs->recNo());
    copyRows(gridRows(grid, *rs, leadingFields), rows);
}
