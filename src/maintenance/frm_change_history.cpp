/*
 * Lists the journal of one index file and takes chosen changes back. setIndexPath must come first,
 * normally through FormCreate, because reading and undoing both open m_indexPath. readHistory
 * fills m_entries and the grid in the same order, so a grid row number is also the index of its
 * entry. The button, a double click and undoLastChange all end in askAndUndo, which asks, writes
 * the undo, reads the list again and then tells the other windows. A commit reported by the feed
 * also leads to a new reading while the window is visible.
 */
#include "maintenance/frm_change_history.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "db/ChangeFeed.h"
#include "db/IndexFile.h"
#include "db/Sqlite.h"
#include "db/TableNotifier.h"
#include "forms/Naming.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"
#include "widgets/WaitCursor.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>

Tchange_history* change_history = nullptr;

namespace {

const QString windowName = QStringLiteral("Change history");
// These add up to 760 of the grid's 780; the last column stretches, so it takes whatever room is
// left rather than exactly 480.
const int columnWidths[] = {150, 130, 480};

QString shownTime(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The entry as the questions name it: its text, window and time.
QString entryLine(const JournalEntry& e)
{
    // One call with three arguments fills the places in a single pass, so a "%2" inside the
    // entry's own text is left as it is.
    return QStringLiteral("\"%1\" (%2, %3)").arg(e.what, e.window, shownTime(e.when));
}

} // namespace

Tchange_history::Tchange_history(QWidget* parent) : VekForm(parent)
{
    setObjectName(QStringLiteral("change_history"));
    setWindowTitle(QStringLiteral("Change history"));
    resize(800, 470);
    createControls();
}

void Tchange_history::createControls()
{
    DBG_history = place(new QTableWidget(0, 3, this), QStringLiteral("DBG_history"), {10, 10, 780, 370});
    DBG_history->setHorizontalHeaderLabels(
        {QStringLiteral("When"), QStringLiteral("Window"), QStringLiteral("What")});
    // Whole rows, one at a time and not editable: chosenEntry relies on a selection meaning
    // exactly one entry.
    DBG_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG_history->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the grid for the buttons instead of walking through its cells.
    DBG_history->setTabKeyNavigation(false);
    DBG_history->verticalHeader()->hide();
    DBG_history->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBG_history->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < int(std::size(columnWidths)); ++c)
        DBG_history->setColumnWidth(c, columnWidths[c]);
    DBG_history->setToolTip(
        QStringLiteral("Every change written to the index, the newest first; a change that "
                       "was undone is shown greyed"));

    Btn_undo_change = place(new QPushButton(QStringLiteral("&Undo this change"), this),
                            QStringLiteral("Btn_undo_change"), {230, 390, 160, 33});
    Btn_undo_change->setToolTip(
        QStringLiteral("Take the chosen change back; the undo is itself a change that "
                       "can be undone"));
    Btn_history_close = place(new QPushButton(QStringLiteral("&Close"), this),
                              QStringLiteral("Btn_history_close"), {410, 390, 160, 33});
    Btn_history_close->setToolTip(QStringLiteral("Hide this form"));

    // A message line is read-only rather than disabled, so that its text stays readable.
    E_history_message = place(new QLineEdit(this), QStringLiteral("E_history_message"), {10, 432, 780, 28});
    E_history_message->setReadOnly(true);
    E_history_message->setFocusPolicy(Qt::NoFocus);
    QPalette line = E_history_message->palette();
    line.setColor(QPalette::Base, line.color(QPalette::Window));
    E_history_message->setPalette(line);
    E_history_message->hide();

    setTabOrder(DBG_history, Btn_undo_change);
    setTabOrder(Btn_undo_change, Btn_history_close);

    connect(Btn_undo_change, &QPushButton::clicked, this, guard([this] { Btn_undo_changeClick(); }));
    connect(Btn_history_close, &QPushButton::clicked, this, guard([this] { Btn_history_closeClick(); }));
    connect(DBG_history, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // A double click takes the same path as the button, question included.
    connect(DBG_history, &QTableWidget::cellDoubleClicked, this, guard([this] { Btn_undo_changeClick(); }));
    // No selection signal has come yet, so this call gives the button its first state: disabled,
    // as there are no entries.
    updateButtons();
}

void Tchange_history::FormCreate()
{
    setIndexPath(indexFilePath());
}

// Can be called again for another file: assigning m_feed destroys the previous feed and its
// connection with it. The rows shown stay until the next readHistory.
void Tchange_history::setIndexPath(const QString& path)
{
    m_indexPath = path;
    // A change written in another window shows at once while the history is open; the list is read once
    // the commit is over.
    m_feed = std::make_unique<ChangeFeed>(path);
    connect(
        m_feed.get(), &ChangeFeed::committed, this,
        [this] {
            // A hidden window skips the reading, as FormShow reads the journal anyway.
            if (isFormVisible())
                guarded([this] { readHistory(); });
        },
        Qt::QueuedConnection);
}

void Tchange_history::FormShow()
{
    // Places the form 50 right of the centre: with a host 1000 wide and a form 800 wide, left is
    // 500 - 400 + 50 = 150.
    setFormLeft(half(hostFormWidth()) - half(formWidth()) + 50);
    setFormTop(hostTop() + 20);
    LoadDefaultValues();
    // Hidden before the reading, not after, because a failed reading shows its error in this same
    // line.
    E_history_message->hide();
    readHistory();
    DBG_history->setFocus();
}

void Tchange_history::readHistory()
{
    // The id is kept, not the row, since new entries push older ones down: a chosen entry in row 2
    // is found again in row 3 after one more change. It has to be taken before m_entries is
    // cleared.
    const qint64 chosen = chosenEntry() ? chosenEntry()->id : 0;
    m_entries.clear();
    DBG_history->setRowCount(0);
    try {
        SqliteDb db;
        db.open(m_indexPath);
        m_entries = readJournal(db);
    } catch (const AppError& e) {
        // The list and the grid are both empty here, so the button goes disabled and only the
        // message remains.
        showMessage(e.text());
        updateButtons();
        return;
    }
    DBG_history->setRowCount(int(m_entries.size()));
    const QColor undone = palette().color(QPalette::Disabled, QPalette::Text);
    // The newest entry is the choice when the earlier one is gone or there was none; -1 means an
    // empty list with nothing to select.
    int row = 0, rowToChoose = m_entries.empty() ? -1 : 0;
    for (const JournalEntry& e : m_entries) {
        const QString texts[] = {shownTime(e.when), e.window, e.what};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (e.undoneBy)
                item->setForeground(undone);
            item->setToolTip(e.undoneBy ? QStringLiteral("This change was undone.") : texts[c]);
            // The table owns the item from here on and deletes it when its row is removed.
            DBG_history->setItem(row, c, item);
        }
        if (e.id == chosen)
            rowToChoose = row;
        ++row;
    }
    if (rowToChoose >= 0)
        DBG_history->selectRow(rowToChoose);
    updateButtons();
}

// The pointer leads into m_entries and dangles after the next readHistory, so callers must not
// keep it across one.
const JournalEntry* Tchange_history::chosenEntry() const
{
    const int row = DBG_history->currentRow();
    // A current row can outlive its selection, and while the list is being refilled the grid and
    // m_entries can differ in length; both cases count as nothing chosen.
    if (row < 0 || row >= int(m_entries.size()) || DBG_history->selectedItems().isEmpty())
        return nullptr;
    return &m_entries[size_t(row)];
}

void Tchange_history::updateButtons()
{
    Btn_undo_change->setEnabled(chosenEntry() != nullptr);
}

void Tchange_history::showMessage(const QString& text)
{
    E_history_message->setText(text);
    // A text longer than the line then shows its beginning.
    E_history_message->setCursorPosition(0);
    E_history_message->show();
}

void Tchange_history::Btn_undo_changeClick()
{
    if (const JournalEntry* e = chosenEntry()) {
        // A copy, because askAndUndo reads the history again, which replaces the entry that e
        // points to.
        const JournalEntry entry = *e;
        askAndUndo(entry, QStringLiteral("Undo this change?\n\n") + entryLine(entry));
    }
}

void Tchange_history::Btn_history_closeClick()
{
    hideForm();
}

void Tchange_history::undoLastChange()
{
    // Read first, so that the command also works while the window is hidden and picks from the
    // journal as it is now.
    readHistory();
    const qint64 id = lastUndoable(m_entries);
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [id](const JournalEntry& e) { return e.id == id; });
    // An id that matches no entry, as with an empty list, ends here.
    if (it == m_entries.end()) {
        dialogs().information(this, applicationTitle(), QStringLiteral("There is no change to undo."));
        return;
    }
    const JournalEntry entry = *it;
    askAndUndo(entry, QStringLiteral("Undo the last change?\n\n") + entryLine(entry));
}

void Tchange_history::askAndUndo(const JournalEntry& entry, const QString& question)
{
    if (dialogs().confirm(this, applicationTitle(), question, Dialogs::Harm::None) != Dialogs::Answer::Ok)
        return;
    UndoDone done;
    try {
        // The cursor and the database live only inside the try block, so both are gone before a
        // dialog opens or readHistory opens the file again.
        const WaitCursor busy;
        SqliteDb db;
        db.open(m_indexPath);
        done = undoChange(db, entry.id, windowName);
    } catch (const UndoRefused& e) {
        dialogs().information(this, applicationTitle(), e.text());
        readHistory();
        return;
    } catch (const DbError& e) {
        // The index itself could not be written (locked by another program, read-only): nothing changed.
        dialogs().error(this, QStringLiteral("Error"),
                        QStringLiteral("The change could not be undone. Technical error message: ") +
                            e.text());
        readHistory();
        return;
    }
    readHistory();
    // The undo is the newest change now: chosen, so that another press takes it back.
    if (DBG_history->rowCount() > 0)
        DBG_history->selectRow(0);
    showMessage(QStringLiteral("Done: ") + done.what);
    // The look-ups and pickers that follow a table read it again; every window shows the file's rows.
    for (const QString& table : done.tables)
        TableNotifier::of(m_indexPath).announce(table, this);
    // Reached only after a successful undo; a declined question, a refusal or a database error
    // returns earlier.
    emit indexChanged(m_indexPath);
}
