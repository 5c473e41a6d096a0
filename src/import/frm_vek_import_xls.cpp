#include "import/frm_vek_import_xls.h"

#include "db/IndexFile.h"
#include "db/RecordSet.h"
#include "forms/Naming.h"
#include "import/ImportRun.h"
#include "import/SdfRecordSet.h"
#include "import/WorkbookToCsv.h"
#include "widgets/DBEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"
#include "widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

Tvek_import_xls* vek_import_xls = nullptr;

namespace {

const QString viewName = QStringLiteral("v_vek_idx");
const QString lastIssueSql = QStringLiteral(
    "Select  ifnull(max(issue),0)  as last_issue,         ifnull(max(volume),0) as last_volume,         "
    "ifnull(max(year),0)   as last_year from    v_vek_idx where   volume = (select  ifnull(max(volume),0) as "
    "last_volume                   from    v_vek_idx) and     typeof(issue) = 'integer'; ");
const QString dialogTitle = QStringLiteral("Open the downloaded workbook");
const QString dialogFilter = QStringLiteral("Excel 97-2003 workbooks (*.xls);;All files (*)");
// Every value of the import CSV file is kept to this many bytes.
constexpr int importFieldWidth = 241;

QString inWorkingDirectory(const QString& name)
{
    return QDir::currentPath() + u'/' + name;
}

} // namespace

Tvek_import_xls::Tvek_import_xls(QWidget* parent) : VekForm(parent)
{
    setObjectName(QStringLiteral("vek_import_xls"));
    setWindowTitle(QStringLiteral("Import new articles from a Excel file (previously downloaded)"));
    resize(923, 617);

    Sqlite3DS_vek_last_issue = new RecordSet(this);
    Sqlite3DS_vek_last_issue->setObjectName(QStringLiteral("Sqlite3DS_vek_last_issue"));
    Sqlite3DS_vek_last_issue->setTableName(viewName);
    Sqlite3DS_vek_last_issue->setPrimaryKey(QStringLiteral("pk_vek_idx"));
    Sqlite3DS_vek_last_issue->setAutoIncrementKey(true);
    Sqlite3DS_csv_index = new RecordSet(this);
    Sqlite3DS_csv_index->setObjectName(QStringLiteral("Sqlite3DS_csv_index"));
    Sqlite3DS_csv_index->setTableName(QStringLiteral("csv_index"));
    SdfDS_import = new SdfRecordSet(QStringLiteral("SdfDS_import"), kImportFields, this);
    SdfDS_import->setDelimiter(u'|');
    SdfDS_import->setFieldWidth(importFieldWidth);

    DS_vek_last_issue = new DataSource(Sqlite3DS_vek_last_issue, this);
    DS_vek_last_issue->setObjectName(QStringLiteral("DS_vek_last_issue"));
    DS_csv_index = new DataSource(Sqlite3DS_csv_index, this);
    DS_csv_index->setObjectName(QStringLiteral("DS_csv_index"));
    DS_import = new DataSource(SdfDS_import->rows(), this);
    DS_import->setObjectName(QStringLiteral("DS_import"));

    createControls();
    connect(Btn_Import, &QPushButton::clicked, this, guard([this] { Btn_ImportClick(); }));
    connect(Btn_Close, &QPushButton::clicked, this, guard([this] { Btn_CloseClick(); }));
}

void Tvek_import_xls::createControls()
{
    L_vek_last_issue = place(new QLabel(QStringLiteral("Last registered issue:"), this),
                             QStringLiteral("L_vek_last_issue"), {20, 12, 150, 21});
    E_vek_last_issue =
        place(new QLineEdit(QStringLiteral("0"), this), QStringLiteral("E_vek_last_issue"), {175, 9, 45, 28});
    L_vek_last_volume = place(new QLabel(QStringLiteral("Vol.:"), this), QStringLiteral("L_vek_last_volume"),
                              {232, 12, 30, 21});
    E_vek_last_volume = place(new QLineEdit(QStringLiteral("0"), this), QStringLiteral("E_vek_last_volume"),
                              {265, 9, 60, 28});
    L_vek_last_year = place(new QLabel(QStringLiteral("Year:"), this), QStringLiteral("L_vek_last_year"),
                            {338, 12, 38, 21});
    E_vek_last_year =
        place(new QLineEdit(QStringLiteral("0"), this), QStringLiteral("E_vek_last_year"), {379, 9, 60, 28});
    L_cvs_index_rows = place(new QLabel(QStringLiteral("Rows in the CSV file:"), this),
                             QStringLiteral("L_cvs_index_rows"), {649, 12, 150, 21});
    E_csv_index_rows = place(new QLineEdit(QStringLiteral("E_csv_index_rows"), this),
                             QStringLiteral("E_csv_index_rows"), {804, 9, 80, 28});

    DBE_vek_last_issue = place(new DBEdit(this), QStringLiteral("DBE_vek_last_issue"), {175, 39, 45, 28});
    DBE_vek_last_volume = place(new DBEdit(this), QStringLiteral("DBE_vek_last_volume"), {265, 39, 60, 28});
    DBE_vek_last_year = place(new DBEdit(this), QStringLiteral("DBE_vek_last_year"), {379, 39, 60, 28});
    for (DBEdit* hidden : {DBE_vek_last_issue, DBE_vek_last_volume, DBE_vek_last_year}) {
        hidden->setDataSource(DS_vek_last_issue);
        hidden->hide();
    }

    DBG_vek_idx_import = place(new DBGrid(this), QStringLiteral("DBG_vek_idx_import"), {20, 50, 883, 467});
    DBG_vek_idx_import->setDataSource(DS_import);
    constexpr Qt::Alignment centred = Qt::AlignCenter;
    // The header centres its titles by default; only LINE, ISSUE and PAGE have centred titles.
    constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    DBG_vek_idx_import->setColumns(
        {{QStringLiteral("Line"), QStringLiteral("LINE"), 80, 0, centred, centred},
         {QStringLiteral("Volume"), QStringLiteral("VOLUME"), 80, 0, centred, left},
         {QStringLiteral("Issue"), QStringLiteral("ISSUE"), 80, 0, centred, centred},
         {QStringLiteral("Page"), QStringLiteral("PAGE"), 80, 0, centred, centred},
         {QStringLiteral("Part"), QStringLiteral("Part"), 80, 0, centred, left},
         {QStringLiteral("Subject"), QStringLiteral("SUBJECT"), 250, 0, left, left},
         {QStringLiteral("Author"), QStringLiteral("AUTHOR"), 250, 0, left, left},
         {QStringLiteral("Article_Title"), QStringLiteral("ARTICLE_TITLE"), 400, 0, left, left},
         {QStringLiteral("Notes"), QStringLiteral("notes"), 400, 0, left, left}});
    DBG_vek_idx_import->setReadOnly(false);
    DBN_vek_idx_import =
        place(new DBNavigator(this), QStringLiteral("DBN_vek_idx_import"), {20, 537, 305, 33});
    DBN_vek_idx_import->setDataSource(DS_import);

    Btn_Import = place(new QPushButton(QStringLiteral("Start &Import"), this), QStringLiteral("Btn_Import"),
                       {465, 537, 110, 33});
    // Its hint is kept but not shown.
    Btn_Import->setWhatsThis(QStringLiteral("Start the import action"));
    Btn_Close = place(new QPushButton(QStringLiteral("&Close"), this), QStringLiteral("Btn_Close"),
                      {625, 537, 71, 33});
    Btn_Close->setToolTip(QStringLiteral("Hide this form"));

    PB_import = place(new QProgressBar(this), QStringLiteral("PB_import"), {335, 537, 120, 33});
    PB_import->setTextVisible(false);
    PB_import->hide();
    E_import_status = place(new QLineEdit(this), QStringLiteral("E_import_status"), {710, 537, 193, 33});
    E_import_status->setReadOnly(true);
}

void Tvek_import_xls::FormCreate()
{
    setTitleBarButtons(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
}

void Tvek_import_xls::placeControls()
{
    setFormTop(hostTop() + 30);
    setFormLeft(hostLeft() + 20);
    setFormWidth(hostFormWidth() - 40);
    setFormHeight(650);

    DBG_vek_idx_import->setGeometry(20, 50, formWidth() - 40, formHeight() - 150);
    const QRect grid = DBG_vek_idx_import->geometry();
    DBN_vek_idx_import->move(grid.left(), grid.top() + grid.height() + 20);
    const QRect nav = DBN_vek_idx_import->geometry();
    Btn_Import->setGeometry(nav.left() + nav.width() + 140, nav.top(), Btn_Import->width(), nav.height());
    Btn_Close->setGeometry(nav.left() + nav.width() + 300, nav.top(), Btn_Close->width(), nav.height());
    PB_import->setGeometry(nav.left() + nav.width() + 10, nav.top(), 120, nav.height());
    // The status line runs below the buttons across the window, so that the summary of a run fits on one
    // line also on a small screen.
    E_import_status->setGeometry(grid.left(), nav.top() + nav.height() + 4, grid.width(),
                                 std::min(nav.height(), formHeight() - 4 - (nav.top() + nav.height() + 4)));
}

void Tvek_import_xls::setStatus(const QString& text)
{
    E_import_status->setText(text);
    E_import_status->setToolTip(text);
    E_import_status->setCursorPosition(0);
}

void Tvek_import_xls::showProgress(qint64 done, qint64 total)
{
    PB_import->setRange(0, int(std::max<qint64>(total, 1)));
    PB_import->setValue(int(std::min(done, total)));
    PB_import->show();
}

void Tvek_import_xls::readLastIssue(const QString& databaseFile)
{
    Sqlite3DS_vek_last_issue->close();
    Sqlite3DS_vek_last_issue->setFileName(databaseFile);
    Sqlite3DS_vek_last_issue->setTableName(viewName);
    Sqlite3DS_vek_last_issue->setSql(lastIssueSql);
    DBE_vek_last_issue->setDataField(QStringLiteral("last_issue"));
    DBE_vek_last_volume->setDataField(QStringLiteral("last_volume"));
    DBE_vek_last_year->setDataField(QStringLiteral("last_year"));
    Sqlite3DS_vek_last_issue->open();

    E_vek_last_issue->setText(DBE_vek_last_issue->text());
    E_vek_last_volume->setText(DBE_vek_last_volume->text());
    E_vek_last_year->setText(DBE_vek_last_year->text());
}

void Tvek_import_xls::FormShow()
{
    const QString databaseFile = indexFilePath();
    placeControls();
    setStatus(QString());
    readLastIssue(databaseFile);

    Sqlite3DS_csv_index->close();
    Sqlite3DS_csv_index->setFileName(databaseFile);
    Sqlite3DS_csv_index->open();

    const QString workbook = dialogs().openFileName(this, dialogTitle, QString(), dialogFilter);
    convertWorkbook(workbook);
    if (workbook.isEmpty()) {
        setStatus(QStringLiteral("No workbook was chosen."));
    } else {
        SdfDS_import->close();
        SdfDS_import->setFileName(inWorkingDirectory(kImportCsvName));
        SdfDS_import->open();
        E_csv_index_rows->setText(QString::number(SdfDS_import->lineCount()));
        setStatus(QStringLiteral("Workbook read: \"%1\".").arg(QDir::toNativeSeparators(workbook)));
    }
    LoadDefaultValues();
}

void Tvek_import_xls::convertWorkbook(const QString& path)
{
    const WaitCursor busy;
    try {
        Excel2CSV(path);
        PB_import->hide();
        if (!path.isEmpty())
            return;
    } catch (...) {
        PB_import->hide();
        setStatus(QStringLiteral("The workbook could not be read."));
        SdfDS_import->close();
        E_csv_index_rows->setText(QStringLiteral("0"));
        throw;
    }
    // No workbook: the CSV file is empty, and so are the grid and the count, so that "Start Import" cannot
    // load the rows of the last workbook again.
    SdfDS_import->close();
    E_csv_index_rows->setText(QStringLiteral("0"));
}

void Tvek_import_xls::Excel2CSV(const QString& path)
{
    convertWorkbookToCsv(path, inWorkingDirectory(kImportCsvName),
                         [this](qint64 done, qint64 total) { showProgress(done, total); });
}

void Tvek_import_xls::Btn_ImportClick()
{
    if (!SdfDS_import->isActive()) {
        setStatus(
            QStringLiteral("No workbook has been read: close this window and open it again to choose one."));
        return;
    }
    const WaitCursor busy;
    ImportSettings settings;
    settings.logPath = inWorkingDirectory(kImportLogName);
    settings.progress = [this](qint64 done, qint64 total) {
        showProgress(done, total);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    setStatus(QStringLiteral("Importing..."));
    try {
        const ImportSummary summary =
            runImport(*SdfDS_import->rows(), *Sqlite3DS_csv_index, E_vek_last_volume->text(),
                      E_vek_last_issue->text(), settings);
        PB_import->hide();
        setStatus(importSummaryText(summary, settings.logPath));
    } catch (...) {
        PB_import->hide();
        setStatus(QStringLiteral("The import stopped: nothing was loaded into the index."));
        throw;
    }
}

void Tvek_import_xls::Btn_CloseClick()
{
    hideForm();
}
