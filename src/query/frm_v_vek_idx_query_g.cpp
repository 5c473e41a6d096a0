/*
 * Queries the view v_vek_idx by criteria typed into one box per column and shows the result either
 * an entry at a time or in a grid. EntQry closes the data and switches the fields to criteria;
 * ExecQry assembles their texts into statements, logs them, opens the rows and then the count, and
 * returns to the criteria when nothing is found. One record set holds the rows and another the
 * count, which comes from a statement or from the rows already read, as m_countFromRows tells. The
 * captions of the Browse button and of the operator menu item also serve as state: the handlers
 * read them to learn which layout and which connective are in force.
 */
#include "query/frm_v_vek_idx_query_g.h"

#include "common/Helpers.h"
#include "db/IndexFile.h"
#include "db/RecordSet.h"
#include "forms/DeferredOpen.h"
#include "forms/GridExport.h"
#include "forms/Naming.h"
#include "query/QueryLog.h"
#include "widgets/CtrlEnter.h"
#include "widgets/DBEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"
#include "widgets/ErrorBox.h"
#include "widgets/FontFit.h"
#include "widgets/MemoBox.h"
#include "widgets/MessageLine.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <string_view>

Tv_vek_idx_query_g* v_vek_idx_query_g = nullptr;

namespace {

// The criteria pairs of the window as designed, in the order of kCriteriaColumns, each over its column.
constexpr std::array<CriteriaFieldDesign, kCriteriaCount> criteriaPairs = {{
    {"line",
     "line",
     PieceKind::Number,
     "L_line",
     "Line:",
     CriteriaShape::Edit,
     false,
     {12, 17, 35, 21},
     {96, 14, 80, 28}},
    {"issue",
     "issue",
     PieceKind::Number,
     "L_issue",
     "Issue:",
     CriteriaShape::Edit,
     true,
     {12, 44, 44, 21},
     {96, 41, 80, 28}},
    {"volume",
     "volume",
     PieceKind::Number,
     "L_volume",
     "Volume:",
     CriteriaShape::Edit,
     true,
     {12, 72, 59, 21},
     {96, 69, 80, 28}},
    {"year",
     "year",
     PieceKind::Number,
     "L_year",
     "Year:",
     CriteriaShape::Edit,
     true,
     {12, 101, 39, 21},
     {96, 98, 80, 28}},
    {"date",
     "date",
     PieceKind::Contains,
     "L_date",
     "Date:",
     CriteriaShape::MemoOverEdit,
     true,
     {12, 128, 40, 21},
     {96, 125, 300, 25}},
    {"page",
     "page",
     PieceKind::Number,
     "L_page",
     "Page:",
     CriteriaShape::Edit,
     false,
     {12, 155, 42, 21},
     {96, 152, 80, 28}},
    {"author_name",
     "author_name",
     PieceKind::Contains,
     "L_author_name",
     "Author(s):",
     CriteriaShape::MemoOverEdit,
     true,
     {12, 182, 71, 21},
     {96, 179, 770, 25}},
    {"subject",
     "subject",
     PieceKind::Contains,
     "L_subject",
     "Subject:",
     CriteriaShape::MemoOverEdit,
     true,
     {12, 209, 59, 21},
     {96, 206, 770, 25}},
    {"user_notes",
     "user_notes",
     PieceKind::Contains,
     "L_user_notes",
     "User notes:",
     CriteriaShape::Memo,
     true,
     {12, 363, 83, 21},
     {96, 360, 770, 64}},
    {"article_title",
     "article_title",
     PieceKind::Contains,
     "L_article_title",
     "Article title:",
     CriteriaShape::Memo,
     true,
     {12, 232, 78, 21},
     {96, 232, 770, 64}},
    {"notes",
     "notes",
     PieceKind::Contains,
     "L_notes",
     "Notes:",
     CriteriaShape::Memo,
     true,
     {12, 296, 47, 21},
     {96, 296, 770, 64}},
}};

// Whether caption is title followed by a colon.
constexpr bool isCaptionOf(std::string_view caption, std::string_view title)
{
    // The length test makes the match exact: "Line:" has 4 + 1 characters and passes for "Line",
    // while "Line no:" starts and ends rightly but is too long.
    return caption.size() == title.size() + 1 && caption.starts_with(title) && caption.ends_with(':');
}

// Runs at compile time. The fields are built from criteriaPairs and their texts are passed on by
// position, so two entries exchanged in only one of the tables would send a text to the wrong
// column; here it stops the build instead.
constexpr bool pairsFollowTheColumns()
{
    for (size_t i = 0; i < criteriaPairs.size(); ++i) {
        if (std::string_view(criteriaPairs[i].column) != kCriteriaColumns[i].column ||
            criteriaPairs[i].kind != kCriteriaColumns[i].kind ||
            !isCaptionOf(criteriaPairs[i].caption, kCriteriaColumns[i].title))
            return false;
    }
    return true;
}
static_assert(pairsFollowTheColumns(),
              "each pair compares the column of the assembly, captioned by its title");

// The menu item names the connective a click will switch to, not the one in force: "Query   (OR)"
// stands there while AND applies. Code compares against these texts, so a caption must be changed
// here and not where it is set.
const QString operatorToOr = QStringLiteral("Query   (OR)");
const QString operatorToAnd = QStringLiteral("Query   (AND)");
// These name the view a click leads to, so browseToGrid on the button means that the form layout
// is showing.
const QString browseToGrid = QStringLiteral("B&rowse results");
const QString browseToForm = QStringLiteral("to For&m");
const QString viewName = QStringLiteral("v_vek_idx");
// The alias linhas is the field the count box displays; it must agree with setDataField() and with
// the field made in countRowsRead().
const QString tableCountSql = QStringLiteral("select count(*) as linhas from vek_idx");

void setBaseColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
}

} // namespace

Tv_vek_idx_query_g::Tv_vek_idx_query_g(QWidget* parent) : VekForm(parent)
{
    setObjectName(QStringLiteral("v_vek_idx_query_g"));
    setWindowTitle(QStringLiteral("Query the VeK Index"));
    resize(880, 749);

    Sqlite3DS_v_vek_idx = new RecordSet(this);
    Sqlite3DS_v_vek_idx->setObjectName(QStringLiteral("Sqlite3DS_v_vek_idx"));
    Sqlite3DS_v_vek_idx->setTableName(viewName);
    Sqlite3DS_v_vek_idx->setSql(QStringLiteral("select * from v_vek_idx order by line"));
    Sqlite3DS_v_vek_idx_count = new RecordSet(this);
    Sqlite3DS_v_vek_idx_count->setObjectName(QStringLiteral("Sqlite3DS_v_vek_idx_count"));
    Sqlite3DS_v_vek_idx_count->setTableName(viewName);
    // The whole view is counted on its table, which has a row for each of the view's.
    Sqlite3DS_v_vek_idx_count->setSql(tableCountSql);
    DS_v_vek_idx = new DataSource(Sqlite3DS_v_vek_idx, this);
    DS_v_vek_idx->setObjectName(QStringLiteral("DS_v_vek_idx"));
    DS_v_vek_idx_count = new DataSource(Sqlite3DS_v_vek_idx_count, this);
    DS_v_vek_idx_count->setObjectName(QStringLiteral("DS_v_vek_idx_count"));
    // The whole index is a million rows and more: they are read in slices, the first screen at once and the
    // rest in the background, ordered by line (and by entry among the entries of one line).
    Sqlite3DS_v_vek_idx->setReadingKeys({QStringLiteral("line"), QStringLiteral("pk_vek_idx")});
    // While slices arrive, a count taken from the rows grows with them. A count that came from its
    // own statement is already complete and is left alone.
    connect(Sqlite3DS_v_vek_idx, &RecordSet::rowsAppended, this, guard([this] {
                if (m_countFromRows)
                    countRowsRead();
            }));
    // Only now can a count of zero from the rows be trusted as final, so the empty result is told
    // here. With a counting statement, Btn_ExecQryClick() has already done it.
    connect(Sqlite3DS_v_vek_idx, &RecordSet::readingFinished, this, guard([this] {
                if (!m_countFromRows)
                    return;
                countRowsRead();
                tellWhenNothingFound();
            }));
    // The failure comes as a signal with no caller to catch it. Throwing it inside guarded() gives
    // it the same treatment as an error raised in a handler.
    connect(Sqlite3DS_v_vek_idx, &RecordSet::readingFailed, this,
            [](const QString& error) { guarded([&error] { throw DbError(error); }); });
    // Both sets are handed over together, so the rows and their count are opened in one go by
    // openOnce() in FormShow().
    m_deferred = new DeferredOpen({Sqlite3DS_v_vek_idx, Sqlite3DS_v_vek_idx_count}, this);

    createControls();
    createPopupMenu();
    connectHandlers();
}

void Tv_vek_idx_query_g::createControls()
{
    m_fields.reserve(kCriteriaCount);
    for (const CriteriaFieldDesign& d : criteriaPairs)
        m_fields.emplace_back(this, DS_v_vek_idx, d, d.labelPlace, d.controlPlace);
    // Tab moves through the fields in their order on screen (the three memos stand in another order than
    // their pieces are assembled), each control followed by its box.
    std::array<const CriteriaField*, kCriteriaCount> onScreen{};
    // The pointers refer to elements of m_fields, so the vector must not grow while they are in
    // use; it has been filled completely just above.
    for (size_t i = 0; i < onScreen.size(); ++i)
        onScreen[i] = &m_fields[i];
    // Sorting by the top edge puts the article title (232) and the notes (296) before the user
    // notes (360), which the table lists first of the three. Fields at equal height would keep the
    // table's order.
    std::stable_sort(onScreen.begin(), onScreen.end(), [](const CriteriaField* a, const CriteriaField* b) {
        return a->design().controlPlace.y() < b->design().controlPlace.y();
    });
    QWidget* previous = onScreen.front()->control();
    for (const CriteriaField* f : onScreen) {
        // The first control is its own predecessor at the start and is skipped. From then on the
        // chain runs control, box, next control, next box.
        if (f->control() != previous)
            setTabOrder(previous, f->control());
        setTabOrder(f->control(), f->box());
        previous = f->box();
    }
    // Position 0 is the line field because it is the first entry of criteriaPairs. ShowOneRow()
    // aligns the other fields to these widgets, and the handlers set the focus on them.
    DBE_line = m_fields[0].editControl();
    E_line = m_fields[0].editBox();
    L_line = m_fields[0].label();

    L_records_found = place(new QLabel(QStringLiteral("The query found:"), this),
                            QStringLiteral("L_records_found"), {609, 17, 120, 21});
    DBE_records_found = place(new DBEdit(this), QStringLiteral("DBE_records_found"), {725, 14, 55, 28});
    DBE_records_found->setReadOnly(true); // the count is shown, never typed
    L_found =
        place(new QLabel(QStringLiteral("articles"), this), QStringLiteral("L_found"), {789, 17, 51, 21});

    L_operator_used = place(new QLabel(QStringLiteral("Operator to be used:"), this),
                            QStringLiteral("L_operator_used"), {588, 51, 147, 21});
    E_operator2use = place(new QLineEdit(this), QStringLiteral("E_operator2use"), {725, 45, 55, 28});
    E_operator2use->setAlignment(Qt::AlignCenter);
    E_operator2use->setReadOnly(true); // shows the connective in force; the toggle changes it
    E_operator2use->setToolTip(
        QStringLiteral("This is the comparison operator to be used in the next query.oprt"));

    Btn_Browse =
        place(new QPushButton(browseToGrid, this), QStringLiteral("Btn_Browse"), {704, 382, 130, 30});
    Btn_Browse->setToolTip(QStringLiteral("Shows the data in a grid"));

    E_messages = place(new MessageLine(this), QStringLiteral("E_messages"), {13, 422, 80, 28});
    E_messages->setAlignment(Qt::AlignCenter);
    E_messages->hide();

    DBN_vek_idx_query = place(new DBNavigator(this), QStringLiteral("DBN_vek_idx_query"), {96, 440, 230, 33});
    DBN_vek_idx_query->setDataSource(DS_v_vek_idx);

    SB_or_and = place(new QToolButton(this), QStringLiteral("SB_or_and"), {374, 440, 55, 33});
    // Unlike the menu item, this button shows the connective in force. The text must agree with
    // the starting value that FormCreate() gives QryOperator.
    SB_or_and->setText(QStringLiteral("AND"));
    SB_or_and->setToolTip(
        QStringLiteral("Toggle between the AND and OR logical operators in the queries. For more "
                       "information please see the help file"));

    Btn_EntQry = place(new QPushButton(QStringLiteral("&EntQry"), this), QStringLiteral("Btn_EntQry"),
                       {457, 440, 90, 33});
    Btn_EntQry->setToolTip(
        QStringLiteral("Clean all the fields and accept the new criteria for the next query"));
    Btn_ExecQry = place(new QPushButton(QStringLiteral("ExecQr&y"), this), QStringLiteral("Btn_ExecQry"),
                        {570, 440, 90, 33});
    Btn_ExecQry->setToolTip(
        QStringLiteral("Execute the query with previously defined criteria or no criteria at all"));
    Btn_Close = place(new QPushButton(QStringLiteral("&Close"), this), QStringLiteral("Btn_Close"),
                      {388, 488, 104, 33});
    Btn_Close->setToolTip(QStringLiteral("Hide this form"));

    DBG_manyrows = place(new DBGrid(this), QStringLiteral("DBG_manyrows"), {105, 518, 712, 184});
    QList<DBGrid::Column> gridColumns = {
        {QStringLiteral("issue"), QStringLiteral("issue"), 45},
        {QStringLiteral("year"), QStringLiteral("year"), 45},
        {QStringLiteral("month"), QStringLiteral("month"), 120},
        {QStringLiteral("page"), QStringLiteral("page"), 45},
        {QStringLiteral("author_name"), QStringLiteral("author_name"), 200},
        {QStringLiteral("subject"), QStringLiteral("subject"), 200},
        {QStringLiteral("article_title"), QStringLiteral("article_title"), 200},
        {QStringLiteral("notes"), QStringLiteral("notes"), 200},
        {QStringLiteral("user_notes"), QStringLiteral("user notes"), 200, 12}};
    DBG_manyrows->setColumns(gridColumns);
    DBG_manyrows->setSortable(true);
    DBG_manyrows->setSortField(2, QStringLiteral("date")); // the months in the order of the calendar
    DBG_manyrows->setDataSource(DS_v_vek_idx);
    DBG_manyrows->setReadOnly(true);
    DBG_manyrows->setSelectionMode(QAbstractItemView::ExtendedSelection); // rows are copied together
    setBaseColour(DBG_manyrows, palette().color(QPalette::Window));
    // The form layout comes first, so the grid stays hidden until ShowManyRows().
    DBG_manyrows->hide();

    // After the last field Tab goes on to the row of buttons, then to the count and the operator shown.
    QWidget* tabChain[] = {onScreen.back()->box(),
                           DBN_vek_idx_query,
                           SB_or_and,
                           Btn_EntQry,
                           Btn_ExecQry,
                           Btn_Browse,
                           Btn_Close,
                           DBG_manyrows,
                           DBE_records_found,
                           E_operator2use};
    for (size_t i = 1; i < std::size(tabChain); ++i)
        setTabOrder(tabChain[i - 1], tabChain[i]);
}

void Tv_vek_idx_query_g::createPopupMenu()
{
    PM_Query_G = new QMenu(this);
    PM_Query_G->setObjectName(QStringLiteral("PM_Query_G"));
    // A menu does not show the tool tips of its items unless this is switched on, and the operator
    // item has one.
    PM_Query_G->setToolTipsVisible(true);
    MI_Close = PM_Query_G->addAction(QStringLiteral("Browse results"));
    MI_Close->setObjectName(QStringLiteral("MI_Close"));
    Qry_Operator = PM_Query_G->addAction(operatorToOr);
    Qry_Operator->setObjectName(QStringLiteral("Qry_Operator"));
    Qry_Operator->setToolTip(
        QStringLiteral("To chose the operator to be used in the next query (OR or AND)."));
    // The results taken away: every row to a CSV file, or the chosen rows of the grid to the clipboard.
    MI_Export_results = PM_Query_G->addAction(QStringLiteral("&Export results..."));
    MI_Export_results->setObjectName(QStringLiteral("MI_Export_results"));
    MI_Copy_rows = PM_Query_G->addAction(QStringLiteral("&Copy rows"));
    MI_Copy_rows->setObjectName(QStringLiteral("MI_Copy_rows"));
    // The volume and line come first, so that every row can be traced back to its entry.
    const QStringList leading = {QStringLiteral("volume"), QStringLiteral("line")};
    // The list is captured by value, since the handlers run long after this function has returned.
    connect(MI_Export_results, &QAction::triggered, this,
            guard([this, leading] { exportGridRows(this, *DBG_manyrows, leading); }));
    connect(MI_Copy_rows, &QAction::triggered, this,
            guard([this, leading] { copyGridRows(this, *DBG_manyrows, leading); }));
    copyOnCopyKey(DBG_manyrows, [this, leading] { copyGridRows(this, *DBG_manyrows, leading); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PM_Query_G->popup(mapToGlobal(pos)); });
}

void Tv_vek_idx_query_g::connectHandlers()
{
    connect(Btn_EntQry, &QPushButton::clicked, this, guard([this] { Btn_EntQryClick(); }));
    connect(Btn_ExecQry, &QPushButton::clicked, this, guard([this] { Btn_ExecQryClick(); }));
    connect(SB_or_and, &QToolButton::clicked, this, guard([this] { Btn_SB_or_andClick(); }));
    connect(Btn_Browse, &QPushButton::clicked, this, guard([this] { Btn_BrowseClick(); }));
    connect(Btn_Close, &QPushButton::clicked, this, guard([this] { Btn_CloseClick(); }));
    connect(MI_Close, &QAction::triggered, this, guard([this] { MI_CloseOnclick(); }));
    connect(Qry_Operator, &QAction::triggered, this, guard([this] { MI_QueryOperator(); }));
    // Ctrl+Enter in a criteria box clicks the ExecQry button, so the keyboard takes the same path
    // as the mouse.
    for (const CriteriaField& f : m_fields)
        clickOnCtrlEnter(f.box(), Btn_ExecQry);
}

void Tv_vek_idx_query_g::FormCreate()
{
    // The spaces belong to the value, as in those toggleOperator() sets. AND is also what the
    // button and the menu item are created to match; all of them must start out agreeing, because
    // a toggle flips them together.
    QryOperator = QStringLiteral(" AND ");
    E_operator2use->setText(QStringLiteral("AND"));

    setTitleBarButtons(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);

    // The count box and the navigator are set up before the index is read, so that they are right even
    // when the database cannot be opened.
    DBE_records_found->setDataSource(DS_v_vek_idx_count);
    DBE_records_found->setDataField(QStringLiteral("linhas"));
    DBN_vek_idx_query->setVisibleButtons({DBNavigator::nbFirst, DBNavigator::nbPrior, DBNavigator::nbNext,
                                          DBNavigator::nbLast, DBNavigator::nbCancel,
                                          DBNavigator::nbRefresh});

    const QString fileName = indexFilePath();
    // Both sets are closed before they are pointed at the index file of the moment, so neither
    // keeps rows from a file used before.
    for (RecordSet* rs : {Sqlite3DS_v_vek_idx, Sqlite3DS_v_vek_idx_count}) {
        rs->close();
        rs->setFileName(fileName);
        rs->setTableName(viewName);
    }
    // The rows are read when the window is first shown.
    m_deferred->check();
}

void Tv_vek_idx_query_g::FormShow()
{
    LoadDefaultValues();
    // ShowOneRow() resets the button's caption but not the menu's, so the menu item is brought
    // into line right after it.
    ShowOneRow();
    MI_Close->setText(Btn_Browse->text() == browseToGrid ? QStringLiteral("Browse results")
                                                         : QStringLiteral("to Form"));
    // The cursor lasts until the end of the function and so covers the first reading of the data.
    const WaitCursor busy;
    m_deferred->openOnce();
}

void Tv_vek_idx_query_g::Btn_EntQryClick()
{
    // With both sets closed there are no rows to browse; Btn_ExecQryClick() enables the button
    // again.
    Btn_Browse->setEnabled(false);
    Sqlite3DS_v_vek_idx->close();
    Sqlite3DS_v_vek_idx_count->close();
    E_messages->hide();
    // Every field is switched before the focus moves, so the line box is ready to take it.
    for (CriteriaField& f : m_fields)
        f.enterCriteria();
    E_line->setFocus();
}

void Tv_vek_idx_query_g::Btn_ExecQryClick()
{
    // The texts are gathered in the order of criteriaPairs. The box texts and the failed box
    // number that come back use the same positions, so this order must not change on one side
    // only.
    QStringList texts;
    for (const CriteriaField& f : m_fields)
        texts << f.text();
    // The last argument is true when OR is in force. After one toggle the menu offers AND, so its
    // caption equals operatorToAnd while QryOperator holds " or ".
    const AssembledQuery q = assembleQuery(texts, QryOperator, Qry_Operator->text() == operatorToAnd);
    // A criterion that cannot be assembled ends the run here: nothing is logged, no set is touched
    // and the fields stay as they are, with the focus on the box to correct.
    if (!q.error.isEmpty()) {
        setBoxTexts(q.boxTexts);
        // The message takes the whole width below the buttons, its start in view.
        E_messages->setGeometry(10, Btn_Close->y() + Btn_Close->height() + 5, formWidth() - 30,
                                E_messages->height());
        E_messages->setText(q.error);
        E_messages->show();
        m_fields[size_t(q.failedBox)].box()->setFocus();
        return;
    }

    // The log is complete and closed before either statement runs; when it cannot be written, nothing else
    // has happened.
    appendQueryLog(QDir::current().filePath(kQueryLogName), QDateTime::currentDateTime(), q.countSqlForLog,
                   q.resultSqlForLog);
    E_messages->hide();
    setBoxTexts(q.boxTexts);
    DBE_records_found->setDataSource(DS_v_vek_idx_count);
    DBE_records_found->setDataField(QStringLiteral("linhas"));
    Sqlite3DS_v_vek_idx->setSql(q.resultSql, q.params);

    // The fields turn to display before the data is opened. When nothing is found,
    // tellWhenNothingFound() turns them back through ReExecQryClick().
    showControls(false);
    openOnNewStatement(Sqlite3DS_v_vek_idx);
    // The count must follow the rows, because openCount() may count the rows of the set opened
    // just before.
    openCount(q);

    // A count taken from the rows is known once they are read; the rest of the rows may still come in
    // the background, and finding none is told when they have all been read.
    if (!(m_countFromRows && Sqlite3DS_v_vek_idx->isReading()))
        tellWhenNothingFound();
    // isVisibleTo() asks about the control itself, whether or not the window is on screen. A
    // hidden control cannot take the focus, so the focus then stays where it was set.
    if (DBE_line->isVisibleTo(this))
        DBE_line->setFocus();
    Btn_Browse->setEnabled(true);
}

void Tv_vek_idx_query_g::setBoxTexts(const QStringList& texts)
{
    // Only a text that changed is written back, so that a box keeps its cursor and its undo history.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].text() != texts[int(i)])
            m_fields[i].setText(texts[int(i)]);
}

void Tv_vek_idx_query_g::openOnNewStatement(RecordSet* rs)
{
    // A set still open from the last run is read afresh, so that a run in display mode shows its own rows.
    const WaitCursor busy;
    // The close is what forces a new read: the statement has just been replaced, and the rows of
    // the former one must not remain.
    rs->close();
    rs->open();
}

void Tv_vek_idx_query_g::openCount(const AssembledQuery& q)
{
    // The view is not read a second time for its count: the table counts it when the criteria name only
    // columns of the table, and otherwise the rows just read are counted.
    m_countFromRows = false;
    // The table count takes the same parameters as the rows. An empty text means the criteria also
    // name columns that only the view has.
    if (!q.tableCountSql.isEmpty()) {
        Sqlite3DS_v_vek_idx_count->setSql(q.tableCountSql, q.params);
        openOnNewStatement(Sqlite3DS_v_vek_idx_count);
        return;
    }
    Sqlite3DS_v_vek_idx_count->setSql(q.countSql, q.params);
    // Set before the first count, so that the rowsAppended handler carries on from here: the box
    // may show 200 after the first slice and 5000 when the last has come.
    m_countFromRows = true;
    countRowsRead();
}

void Tv_vek_idx_query_g::countRowsRead()
{
    // Makes a set of one row and one field, named as in the counting statement, so the count box
    // shows it without knowing where it came from. A closed row set counts as 0.
    Sqlite3DS_v_vek_idx_count->openInMemory(
        {{QStringLiteral("linhas"), FieldKind::Integer}},
        {{QString::number(Sqlite3DS_v_vek_idx->isActive() ? Sqlite3DS_v_vek_idx->recordCount() : 0)}});
}

void Tv_vek_idx_query_g::tellWhenNothingFound()
{
    // The decision rests on the text of the count box, so the count must have been opened or
    // refreshed before this is called. Any other text, an empty one included, leaves the display
    // as it is.
    if (DBE_records_found->text() != QLatin1String("0"))
        return;
    // The line is moved up beside the Close button, because an error message or ShowOneRow() may
    // have left it at another place and width.
    E_messages->setGeometry(10, Btn_Close->y() + 2, 350, E_messages->height());
    E_messages->setText(QStringLiteral("No records were found obeying Your criteria."));
    E_messages->show();
    // Going back closes both sets, so the count box no longer holds the zero that was just tested;
    // the test has to come first.
    ReExecQryClick();
    // Back at the criteria, the user types again: the focus goes to the first box, not to whatever
    // control follows the hidden ones (Space on the AND/OR toggle would flip the connective).
    E_line->setFocus();
}

// Moves all fields together between typing criteria (true) and showing the current entry (false),
// so no field is left in the other state.
void Tv_vek_idx_query_g::showControls(bool criteriaMode)
{
    for (CriteriaField& f : m_fields)
        f.setCriteriaMode(criteriaMode);
}

void Tv_vek_idx_query_g::ReExecQryClick()
{
    showControls(true);
    Sqlite3DS_v_vek_idx->close();
    Sqlite3DS_v_vek_idx_count->close();
}

void Tv_vek_idx_query_g::toggleOperator()
{
    // The menu caption decides the direction, and everything that shows or holds the connective is
    // changed with it. From the start, one click gives " or ", OR on the button and in the box,
    // and "Query   (AND)" in the menu; the next click goes back. The rows on show stay as they are
    // until the next ExecQry.
    const bool toOr = Qry_Operator->text() == operatorToOr;
    Qry_Operator->setText(toOr ? operatorToAnd : operatorToOr);
    QryOperator = toOr ? QStringLiteral(" or ") : QStringLiteral(" and ");
    E_operator2use->setText(toOr ? QStringLiteral("OR") : QStringLiteral("AND"));
    SB_or_and->setText(toOr ? QStringLiteral("OR") : QStringLiteral("AND"));
}

void Tv_vek_idx_query_g::Btn_SB_or_andClick()
{
    toggleOperator();
}

void Tv_vek_idx_query_g::MI_QueryOperator()
{
    toggleOperator();
}

// Lays the window out as a form for one entry. Places are set outright and not relative to the
// former ones, so it can be called from either layout and at every show.
void Tv_vek_idx_query_g::ShowOneRow()
{
    // The size comes first, because the places of the window and of the Close button are worked
    // out from it. At a height of 600 the button stands at 495 and the message line at 571.
    setFormWidth(880);
    setFormHeight(600);
    setFormLeft(half(hostWidth()) - half(formWidth()) + 50);
    setFormTop(hostTop() + 20);
    Btn_Close->move(half(formWidth()) - half(Btn_Close->width()), formHeight() - 105);
    DBN_vek_idx_query->move(96, 440);
    DBG_manyrows->resize(712, DBG_manyrows->height());
    DBG_manyrows->hide();

    DBE_line->show();
    // The line field is placed first and serves as the guide: the loop below gives every control
    // its left edge and every label that of L_line, and keeps their heights.
    DBE_line->move(100, DBE_line->y());
    L_line->show();
    L_line->move(19, L_line->y());
    for (const CriteriaField& f : m_fields) {
        f.control()->show();
        f.control()->move(DBE_line->x(), f.control()->y());
        f.label()->show();
        f.label()->move(L_line->x(), f.label()->y());
    }

    // Read after the navigator has been put back at 440, since the grid layout moves it down; the
    // buttons then share its row.
    const int barTop = DBN_vek_idx_query->y();
    SB_or_and->move(380, barTop);
    SB_or_and->show();
    Btn_EntQry->move(455, barTop);
    Btn_EntQry->show();
    Btn_ExecQry->move(Btn_EntQry->x() + 100, barTop);
    Btn_ExecQry->show();

    Btn_Browse->setGeometry(720, barTop, 150, Btn_Browse->height());
    // The caption is reset here as well, so that it fits the form layout whoever called this. The
    // menu item is left to the caller.
    Btn_Browse->setText(browseToGrid);

    E_messages->setGeometry(E_messages->x(), formHeight() - 29, 620, E_messages->height());
    E_messages->setText(
        QStringLiteral("Fields turning to yellow after you click on EntQry button promote quicker answers"));
    E_messages->show();
    keepOnScreen();
}

// Lays the window out for the grid. The captions are left to the caller, which must change them,
// because the next click reads them to choose the layout.
void Tv_vek_idx_query_g::ShowManyRows()
{
    setFormHeight(760);
    setFormWidth(1200);
    setFormLeft(half(hostWidth()) - half(formWidth()) + 50);
    setFormTop(hostTop() + 25);

    for (const CriteriaField& f : m_fields) {
        f.control()->hide();
        f.label()->hide();
    }
    // The controls that set up and run a query belong to the form layout; ShowOneRow() shows them
    // again.
    SB_or_and->hide();
    Btn_EntQry->hide();
    Btn_ExecQry->hide();

    DBG_manyrows->show();
    DBG_manyrows->setGeometry(5, 50, 1190, 600);
    // The navigator goes below the grid, at 50 + 600 + 30 = 680, so it has to be placed after the
    // grid; the Close button then takes the same row.
    DBN_vek_idx_query->move(15, DBG_manyrows->y() + DBG_manyrows->height() + 30);
    Btn_Close->move(Btn_Close->x(), DBN_vek_idx_query->y());
    keepOnScreen();
}

void Tv_vek_idx_query_g::setBrowseCaptions(bool gridShown)
{
    // The button and the menu item switch the same view, and both handlers decide by the button's
    // caption, so the two texts are changed in one place.
    Btn_Browse->setText(gridShown ? browseToForm : browseToGrid);
    MI_Close->setText(gridShown ? QStringLiteral("to Form") : QStringLiteral("Browse results"));
}

void Tv_vek_idx_query_g::Btn_BrowseClick()
{
    if (Btn_Browse->text() == browseToGrid) {
        ShowManyRows();
        // The height comes from the navigator, which ShowManyRows() has just moved, so the button
        // is placed after that call.
        Btn_Browse->setGeometry(775, DBN_vek_idx_query->y(), 150, Btn_Browse->height());
        setBrowseCaptions(true);
        // With the focus in the grid, the arrow keys move through the rows at once.
        DBG_manyrows->setFocus();
    } else {
        ShowOneRow();
        Btn_Browse->setGeometry(720, Btn_Browse->y(), 150, Btn_Browse->height());
        DBN_vek_idx_query->move(96, DBN_vek_idx_query->y());
        Btn_Browse->move(Btn_Browse->x(), DBN_vek_idx_query->y());
        setBrowseCaptions(false);
    }
}

void Tv_vek_idx_query_g::MI_CloseOnclick()
{
    // Switches like the Browse button and reads the same caption, so the two can be used in turn.
    // It does not move the focus into the grid.
    if (Btn_Browse->text() == browseToGrid) {
        setBrowseCaptions(true);
        ShowManyRows();
        Btn_Browse->setGeometry(775, DBN_vek_idx_query->y(), 150, Btn_Browse->height());
    } else {
        setBrowseCaptions(false);
        ShowOneRow();
    }
}

void Tv_vek_idx_query_g::Btn_CloseClick()
{
    // Only the window is hidden; the sets are not closed here, so the last result is still there
    // at the next show, which starts again in the form layout.
    hideForm();
}
