#pragma once
#include "forms/VekForm.h"
#include "query/SearchIndex.h"

class FindResultsModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QTableView;
class QTimer;

// The Find window: the user types words into one line and, after a short pause, the grid lists every
// article whose title, notes, user notes, author name or subject holds all of them, whatever their case
// and accents. Enter or a double click asks for the chosen article to be shown in the query window.
class Tquick_find : public VekForm {
    Q_OBJECT
public:
    explicit Tquick_find(QWidget* parent = nullptr);

    // Opens the search over the index database of the working folder; its index is built in the background.
    void FormCreate() override;
    void FormShow() override;

    // The text changed: the search runs after a short pause, so that typing is not held up.
    void E_findChange();
    // Runs the search for the text typed.
    void Tmr_findTimer();
    // Shows the article of the grid's current row (the first one when none is chosen).
    void ShowChosenArticle();
    void DBG_findDblClick(const QModelIndex& index);
    // Puts the cursor in the line with its text chosen, so that typing replaces it.
    void focusFindLine();

    SearchIndex* searchIndex() const { return m_index; }

signals:
    // The user chose the article of this line to be shown in the query window.
    void articleChosen(const QString& line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void openIndex(SearchIndex::Build build);
    void showProgress(qint64 done, qint64 total);
    void buildFinished();
    void followChanges();
    void showCount();
    void chooseRow(int row);

    QLineEdit* E_find = nullptr;
    QTableView* DBG_find = nullptr;
    QLabel* L_find_count = nullptr;
    QProgressBar* PB_find = nullptr;
    QTimer* Tmr_find = nullptr;
    SearchIndex* m_index = nullptr;
    FindResultsModel* m_results = nullptr;
    QString m_buildNote; // why the search ignores accents no more, when the build failed
};

extern Tquick_find* quick_find;
