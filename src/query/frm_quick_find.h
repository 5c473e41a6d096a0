#pragma once
#include "forms/VekForm.h"
#include "query/SearchIndex.h"

class FindResultsModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTableView;
class QTextEdit;
class QTimer;

// The Find window: the user types words into one line and, after a short pause, the grid lists every
// article whose title, notes, user notes, author name or subject holds all of them, whatever their case
// and accents. Enter or a double click shows the chosen article in the pane under the grid, and a button
// opens the index entry window on it. The searches run on the search index's thread, so typing never
// waits for them; the line keeps the last searches in the settings file.
class Tquick_find : public VekForm {
    Q_OBJECT
public:
    explicit Tquick_find(QWidget* parent = nullptr);

    // Opens the search over the index database of the working folder; its index is built in the background.
    void FormCreate() override;
    void FormShow() override;

    // The text changed: the search runs after a short pause, so that typing is not held up.
    void E_findChange();
    // Asks for the search of the text typed.
    void Tmr_findTimer();
    // Shows the article of the grid's current row (the first one when none is chosen) in the pane.
    void ShowChosenArticle();
    void DBG_findDblClick(const QModelIndex& index);
    void Btn_find_editClick();
    void Btn_find_closeClick();
    // The grid's popup menu: every found article to a CSV file, the chosen ones to the clipboard.
    void MI_find_exportClick();
    void MI_find_copyClick();
    // Puts the cursor in the line with its text chosen, so that typing replaces it.
    void focusFindLine();

    SearchIndex* searchIndex() const { return m_index; }
    // Whether a search asked for has not been answered yet.
    bool isSearching() const { return m_wanted != 0; }

signals:
    // The user asked for the index entry window on the article with this key.
    void editArticle(qint64 key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void openIndex(SearchIndex::Build build);
    void showProgress(qint64 done, qint64 total);
    void buildFinished();
    void searched(quint64 ticket, const FindAnswer& answer);
    void showCount();
    void chooseRow(int row);
    void showArticle(const FoundArticle& a);
    void rememberSearch(const QString& typed);
    void loadHistory();
    void fitColumns();
    void sortBy(int column, Qt::SortOrder order);

    QComboBox* CB_find = nullptr;
    QLineEdit* E_find = nullptr;
    QTableView* DBG_find = nullptr;
    QLabel* L_find_count = nullptr;
    QProgressBar* PB_find = nullptr;
    QTextEdit* M_find_article = nullptr;
    QPushButton* Btn_find_edit = nullptr;
    QPushButton* Btn_find_close = nullptr;
    QTimer* Tmr_find = nullptr;
    QMenu* PM_find = nullptr;
    QAction* MI_find_export = nullptr;
    QAction* MI_find_copy = nullptr;
    SearchIndex* m_index = nullptr;
    FindResultsModel* m_results = nullptr;
    quint64 m_wanted = 0;            // the ticket of the search awaited
    FindSort m_sort;                 // the order the grid shows, chosen by a click on a column title
    QString m_searchedText;          // the text whose answer the grid shows
    bool m_showWhenAnswered = false; // Enter came before the answer
    qint64 m_shownKey = 0;           // the article in the pane
    QString m_note; // why there is no answer: the file cannot be read, or the index not built
};

extern Tquick_find* quick_find;
