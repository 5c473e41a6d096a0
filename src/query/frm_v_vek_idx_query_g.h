#pragma once
#include "forms/CriteriaField.h"
#include "forms/VekForm.h"
#include "query/QueryAssembly.h"

#include <vector>

class DBEdit;
class DBGrid;
class DBNavigator;
class DataSource;
class DeferredOpen;
class MessageLine;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class RecordSet;

// The index query window: criteria boxes laid over the fields of one index record, an AND / OR connective,
// and the results shown one record at a time or in a grid. Every run of the query is logged.
// The connective in force lives in the caption of the popup item Qry_Operator, the layout shown in the
// caption of Btn_Browse.
class Tv_vek_idx_query_g : public VekForm {
    Q_OBJECT
public:
    explicit Tv_vek_idx_query_g(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;

    void Btn_EntQryClick();
    void Btn_ExecQryClick();
    void ReExecQryClick();
    void Btn_SB_or_andClick();
    void MI_QueryOperator();
    void ShowOneRow();
    void ShowManyRows();
    void Btn_BrowseClick();
    void MI_CloseOnclick();
    void Btn_CloseClick();

    // The connective written in front of every criterion piece: " AND ", " and " or " or ".
    const QString& qryOperator() const { return QryOperator; }

private:
    void createControls();
    void createPopupMenu();
    void connectHandlers();
    void toggleOperator();
    void setBrowseCaptions(bool gridShown);
    void showControls(bool criteriaMode);
    void setBoxTexts(const QStringList& texts);
    void openOnNewStatement(RecordSet* rs);
    void openCount(const AssembledQuery& q);
    // The count of the rows read so far, when the table cannot count them.
    void countRowsRead();
    // "No records were found obeying Your criteria." and back to the criteria when the count is 0.
    void tellWhenNothingFound();

    QString QryOperator;

    RecordSet* Sqlite3DS_v_vek_idx = nullptr;
    RecordSet* Sqlite3DS_v_vek_idx_count = nullptr;
    DataSource* DS_v_vek_idx = nullptr;
    DataSource* DS_v_vek_idx_count = nullptr;
    DeferredOpen* m_deferred = nullptr;
    bool m_countFromRows = false; // the count shown is that of the rows read

    // The criteria fields in the assembly order of kCriteriaColumns.
    std::vector<CriteriaField> m_fields;
    DBEdit* DBE_line = nullptr;
    QLineEdit* E_line = nullptr;
    QLabel* L_line = nullptr;

    QLabel* L_records_found = nullptr;
    DBEdit* DBE_records_found = nullptr;
    QLabel* L_found = nullptr;
    QLabel* L_operator_used = nullptr;
    QLineEdit* E_operator2use = nullptr;
    MessageLine* E_messages = nullptr;
    QPushButton* Btn_Browse = nullptr;
    DBNavigator* DBN_vek_idx_query = nullptr;
    QToolButton* SB_or_and = nullptr;
    QPushButton* Btn_EntQry = nullptr;
    QPushButton* Btn_ExecQry = nullptr;
    QPushButton* Btn_Close = nullptr;
    DBGrid* DBG_manyrows = nullptr;

    QMenu* PM_Query_G = nullptr;
    QAction* MI_Close = nullptr;
    QAction* Qry_Operator = nullptr;
    QAction* MI_Export_results = nullptr;
    QAction* MI_Copy_rows = nullptr;
};

extern Tv_vek_idx_query_g* v_vek_idx_query_g;
