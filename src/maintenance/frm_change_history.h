#pragma once
#include "db/ChangeJournal.h"
#include "forms/VekForm.h"

#include <memory>
#include <vector>

class ChangeFeed;

class QLineEdit;
class QPushButton;
class QTableWidget;

// The change history: every change the program wrote to the index, newest first, from the change journal
// beside the index file. The chosen change can be undone; the undo is a change of its own, so that it can
// be undone in turn.
class Tchange_history : public VekForm {
    Q_OBJECT
public:
    explicit Tchange_history(QWidget* parent = nullptr);

    // Takes the index file of the working folder.
    void FormCreate() override;
    // Places the window, applies the saved font and reads the history.
    void FormShow() override;

    // The index file whose history is shown (set by FormCreate; tests set their own).
    void setIndexPath(const QString& path);
    const QString& indexPath() const { return m_indexPath; }

    // Reads the journal again into the grid.
    void readHistory();
    // Asks, then undoes the change chosen in the grid.
    void Btn_undo_changeClick();
    void Btn_history_closeClick();
    // Asks, then undoes the newest change that has not been undone (the File menu's command).
    void undoLastChange();

signals:
    // An undo wrote to this index file: every window shows the file's rows again.
    void indexChanged(const QString& indexPath);

private:
    void createControls();
    const JournalEntry* chosenEntry() const;
    void updateButtons();
    // Asks whether entry should be undone, and undoes it.
    void askAndUndo(const JournalEntry& entry, const QString& question);
    void showMessage(const QString& text);

    QTableWidget* DBG_history = nullptr;
    QPushButton* Btn_undo_change = nullptr;
    QPushButton* Btn_history_close = nullptr;
    QLineEdit* E_history_message = nullptr;
    QString m_indexPath;
    std::vector<JournalEntry> m_entries; // as shown, newest first
    std::unique_ptr<ChangeFeed> m_feed;  // the writes to the index file, while the window lives
};

extern Tchange_history* change_history;
