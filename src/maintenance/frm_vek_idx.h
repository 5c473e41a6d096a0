#pragma once
#include "forms/QbeForm.h"

class DBEdit;
class DBGrid;
class DBLookupComboBox;
class DeferredOpen;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The index entry maintenance window: query by example and editing of the table vek_idx. Besides the
// pattern of the other maintenance windows it shows author and subject by name through two look-up lists
// (which also take the author and subject criteria), the number of entries found with a message when there
// are none, and a picker of the issue calendar that copies a volume and issue into the entry.
class Tvek_idx : public QbeForm {
    Q_OBJECT
public:
    explicit Tvek_idx(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void Btn_EntQryClick() override;
    void Btn_ExecQryClick() override;
    // Shows the window on the entry with this key: among the entries it holds, or else alone.
    void showEntry(qint64 key);
    void DBM_dateClick();
    void Btn_Accept_dateClick();
    void Btn_reject_dateClick();

private:
    void createControls();
    void createPicker();
    // Reads the entries and their count on the statements of these criteria.
    void runQuery(const std::vector<Criterion>& criteria);
    // Reads an open record set again from the file.
    static void readAgain(RecordSet* rs);
    int messageWidth() const;
    // The count and the number of entries shown when the count was read.
    void noteCount();
    // Shows the count after an entry was inserted or deleted.
    void countWritten();

    RecordSet* Sqlite3DS_vek_idx_count = nullptr;
    RecordSet* Sqlite3DS_authors = nullptr;
    RecordSet* Sqlite3DS_subjects = nullptr;
    RecordSet* Sqlite3DS_year_date = nullptr;
    DeferredOpen* m_lists = nullptr; // the count and the lists, read at the first showing
    DataSource* DS_vek_idx_count = nullptr;
    DataSource* DS_authors = nullptr;
    DataSource* DS_subjects = nullptr;
    DataSource* DS_year_date = nullptr;

    DBEdit* DBE_line = nullptr;
    DBEdit* DBE_Volume = nullptr;
    DBEdit* DBE_issue = nullptr;
    QLineEdit* E_line = nullptr;
    QToolButton* SBtn_calendar_volume = nullptr;
    QToolButton* SBtn_calendar_issue = nullptr;
    DBLookupComboBox* DBLCB_author_name = nullptr;
    DBLookupComboBox* DBLCB_subjects = nullptr;
    QLineEdit* E_cod_author = nullptr;
    QLineEdit* E_cod_subject = nullptr;
    QLabel* L_records_found = nullptr;
    DBEdit* DBE_records_found = nullptr;
    QLineEdit* E_messages = nullptr;
    DBGrid* DBG_year_date = nullptr;
    QPushButton* Btn_accept_date = nullptr;
    QPushButton* Btn_reject_date = nullptr;
    qint64 m_countBase = 0;
    qint64 m_rowsBase = 0;
};

extern Tvek_idx* vek_idx;
