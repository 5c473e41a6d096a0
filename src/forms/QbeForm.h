#pragma once
#include "db/QbeStatement.h"
#include "forms/CriteriaField.h"
#include "forms/VekForm.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <vector>

class AppError;
class DataSource;
class DeferredOpen;
class QPushButton;
class RecordSet;

// One field of a query-by-example window and the size of its control. The window stands the labels in a
// column on the left and the controls one under the other beside them.
struct QbeFieldDesign {
    CriteriaFieldDesign field;
    int width, height;  // of the data-aware control
    int spaceAfter = 0; // room left under the control for controls that the window adds itself
};

// Everything in which the query-by-example windows differ.
struct QbeFormDesign {
    const char* name; // objectName: the window's program-wide variable
    const char* caption;
    bool sizeable;
    const char* table; // also names the record set Sqlite3DS_<table> and the data source DS_<table>
    const char* primaryKey;
    bool autoIncrement;
    const QbeQuery& (*query)(); // the fixed parts of the statement; the pieces follow the fields' order
    std::vector<QbeFieldDesign> fields;
    QSize designSize; // the client area before the first showing
    // Showing: the width set before the window is centred (0: none), the distance below the main window's
    // top, and the size of the client area.
    int widthBeforeCentring;
    int topOffset;
    QSize shownSize;
    // SaveOnClose of the record set.
    bool saveOnClose = true;
    const char* execQryName = "Btn_ExecQry";
    // The left edge of the controls (the labels stand in the column before it) and the gap between rows.
    int controlLeft = 115;
    int rowGap = 7;
};

// The common window of the authors, subjects and cross issue/date tables: data-aware controls over one
// record set, a navigator bar with all ten buttons, and query by example. EntQry lays an empty criteria
// box over each control; ExecQry reads the record set again on a statement built from the filled boxes.
// Every post and every delete is written to the database at once, one row in each transaction. A write
// that is refused is told in the "Error" box and leaves the row being edited with the user's values: Post
// tries again, Cancel brings back the file's row, and moving away, EntQry, ExecQry and Close first try the
// post again. The index entry window builds on it with controls and steps of its own.
class QbeForm : public VekForm {
    Q_OBJECT
public:
    explicit QbeForm(QbeFormDesign design, QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    virtual void Btn_EntQryClick();
    virtual void Btn_ExecQryClick();
    void Btn_CloseClick();
    bool mayClose() override;

    RecordSet* recordSet() const { return m_rs; }
    // Reads the window's rows the first time it is shown, or the first time another window needs them.
    void openRecordSets();
    // Also the list source of the index entry window's author look-up.
    DataSource* dataSource() const { return m_ds; }

protected:
    // Criteria mode: each data-aware control hidden, its criteria box laid over it, emptied and shown.
    void enterCriteria();
    // Display mode: the data-aware controls shown, the criteria boxes hidden.
    void showControls();
    // The criteria fields in the order of their design.
    const std::vector<CriteriaField>& fields() const { return m_fields; }
    // Posts and writes a row being edited (one not modified is cancelled); false when the write was refused,
    // which the "Error" box has told.
    bool writeChanges();
    // The focus in the first field of the row, unless it is in one of its fields already.
    void focusRow();
    QPushButton* closeButton() const { return Btn_Close; }
    // Tells a refused write or a failed query in the "Error" box.
    void showRefusal(const AppError& e);

private:
    void createControls();
    // Runs EntQry or ExecQry: an error of the program's own (a query that cannot run) goes to the "Error"
    // box, anything else to the standard error box.
    void queryStep(const std::function<void()>& step);

    const QbeFormDesign m_design;
    RecordSet* m_rs = nullptr;
    DeferredOpen* m_deferred = nullptr;
    DataSource* m_ds = nullptr;
    std::vector<CriteriaField> m_fields;
    QPushButton* Btn_EntQry = nullptr;
    QPushButton* Btn_ExecQry = nullptr;
    QPushButton* Btn_Close = nullptr;
};
