#pragma once
#include "forms/VekForm.h"
#include "import/ImportPreview.h"

#include <future>
#include <memory>

class DBEdit;
class QCheckBox;
class QPlainTextEdit;
class DBGrid;
class DBNavigator;
class DataSource;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class RecordSet;
class SdfRecordSet;

// The import window: shows the last registered volume, issue and year, converts the chosen workbook into
// the import CSV file and shows its rows in a grid each time it becomes visible; "Start &Import" loads the
// rows newer than the last volume and issue into the index.
class Tvek_import_xls : public VekForm {
    Q_OBJECT
public:
    explicit Tvek_import_xls(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;

    void Btn_ImportClick();
    void Btn_CloseClick();
    // Asks for another workbook and reads it as a showing of the window does.
    void Btn_choose_workbookClick();
    // Converts the workbook at path into the import CSV file of the working directory.
    void Excel2CSV(const QString& path);
    // Whether the names of the index are still being read for the preview, which then says so.
    bool readingIndexNames() const { return m_namesReading.valid(); }

private:
    void createControls();
    void placeControls();
    void readLastIssue(const QString& databaseFile);
    void convertWorkbook(const QString& path);
    void chooseAndReadWorkbook();
    void readCsvFile(const QString& workbook);
    void readIndexNames();
    // Starts reading them on a thread of their own, while the user chooses a workbook and it is converted:
    // on a large index the reading takes a noticeable time. The preview follows when they are read.
    void startReadingIndexNames();
    // The reading of that number is over.
    void indexNamesRead(int reading);
    // The names read (raises the reading's error); null while they are being read or when none were.
    IndexNames* indexNames();
    // Adds to them what an import added (reads them all when none were read).
    void readAddedIndexNames();
    void updatePreview();
    void showProgress(qint64 done, qint64 total);
    void setStatus(const QString& text);

    // The workbook of the rows shown, which the change history names for an import.
    QString m_workbook;
    RecordSet* Sqlite3DS_vek_last_issue = nullptr;
    RecordSet* Sqlite3DS_csv_index = nullptr;
    SdfRecordSet* SdfDS_import = nullptr;
    DataSource* DS_vek_last_issue = nullptr;
    DataSource* DS_csv_index = nullptr;
    DataSource* DS_import = nullptr;

    QLabel* L_vek_last_issue = nullptr;
    QLineEdit* E_vek_last_issue = nullptr;
    QLabel* L_vek_last_volume = nullptr;
    QLineEdit* E_vek_last_volume = nullptr;
    QLabel* L_vek_last_year = nullptr;
    QLineEdit* E_vek_last_year = nullptr;
    QLabel* L_cvs_index_rows = nullptr;
    QLineEdit* E_csv_index_rows = nullptr;
    DBEdit* DBE_vek_last_issue = nullptr;
    DBEdit* DBE_vek_last_volume = nullptr;
    DBEdit* DBE_vek_last_year = nullptr;
    DBGrid* DBG_vek_idx_import = nullptr;
    DBNavigator* DBN_vek_idx_import = nullptr;
    QPushButton* Btn_Import = nullptr;
    QPushButton* Btn_Close = nullptr;
    QPushButton* Btn_choose_workbook = nullptr;
    // What Start Import would do, computed without writing, and whether close names take existing ones.
    QPlainTextEdit* M_import_preview = nullptr;
    QCheckBox* CB_use_existing_names = nullptr;
    // What the last conversion or run did, and how far the one under way has come.
    QLineEdit* E_import_status = nullptr;
    QProgressBar* PB_import = nullptr;
    // The index's names and issues the preview compares with, read at each showing and after each run.
    std::unique_ptr<IndexNames> m_indexNames;
    std::future<IndexNames> m_namesReading; // valid while the names are read, or read and not yet taken
    int m_namesReadings = 0;                // the number of the newest reading
    bool m_running = false;                 // Start Import is running
    QMetaObject::Connection m_tablesFollowed;
    class RowMarks* m_rowMarks = nullptr;
};

extern Tvek_import_xls* vek_import_xls;
