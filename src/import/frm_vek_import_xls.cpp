#include "import/frm_vek_import_xls.h"

#include "common/AppError.h"
#include "db/IndexFile.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"
#include "db/TableNotifier.h"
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
#include "widgets/MessageLine.h"
#include "widgets/WaitCursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

#include <chrono>

Tvek_import_xls* vek_import_xls = nullptr;

namespace {

const QString viewName = QStringLiteral("v_vek_idx");
const QString lastIssueSql = QStringLiteral(
    "Select  ifnull(max(issue),0)  as last_issue,         ifnull(max(volume),0) as last_volume,         "
    "ifnull(max(year),0)   as last_year from    v_vek_idx where   volume = (select  ifnull(max(volume),0) as "
    "last_volume                   from    v_vek_idx where   typeof(issue) = 'integer') and     "
    "typeof(issue) = "
    "'integer'; ");
const QString dialogTitle = QStringLiteral("Open the downloaded workbook");
const QString dialogFilter = QStringLiteral("Excel 97-2003 workbooks (*.xls);;All files (*)");
// Every value of the import CSV file is kept to this many bytes.
constexpr int importFieldWidth = 241;

QString inWorkingDirectory(const QString& name)
{
    return QDir::currentPath() + u'/' + name;
}

// The height of the preview below the grid.
constexpr int previewHeight = 96;

} // namespace

// The grid's row heads: how Start Import takes each row (new, already in the index, no article, or bad),
// as a word on a colour. The marks live beside the rows; the CSV file and the rows stay as they are.
class RowMarks : public QHeaderView {
public:
    explicit RowMarks(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        setObjectName(QStringLiteral("DBG_vek_idx_import_row_marks"));
        setSectionResizeMode(QHeaderView::Fixed);
    }
    // Sets the marks; every row's mark as it is shown is also the header's property "rowMarks", for a
    // reader of the window.
    void setMarks(std::vector<RowMark> marks)
    {
        m_marks = std::move(marks);
        setProperty("rowMarks", texts());
        viewport()->update();
    }
    QStringList texts() const
    {
        QStringList all;
        for (int row = 0; row < int(m_marks.size()); ++row)
            all << text(row);
        return all;
    }
    // The mark of a row as it is shown.
    QString text(int row) const
    {
        if (row < 0 || size_t(row) >= m_marks.size())
            return {};
        switch (m_marks[size_t(row)]) {
        case RowMark::New:
            return QStringLiteral("new");
        case RowMark::InIndex:
            return QStringLiteral("in index");
        case RowMark::NoArticle:
            return QStringLiteral("no article");
        case RowMark::Bad:
            return QStringLiteral("bad");
        }
        return {};
    }

protected:
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("no article")) + 12,
                QHeaderView::sizeHint().height()};
    }
    void paintSection(QPainter* painter, const QRect& rect, int row) const override
    {
        painter->save();
        QColor colour = palette().color(QPalette::Button);
        if (row >= 0 && size_t(row) < m_marks.size()) {
            switch (m_marks[size_t(row)]) {
            case RowMark::New:
                colour = QColor(0xc8, 0xf0, 0xc8);
                break;
            case RowMark::InIndex:
                colour = QColor(0xe0, 0xe0, 0xe0);
                break;
            case RowMark::NoArticle:
                colour = QColor(0xf4, 0xf4, 0xf4);
                break;
            case RowMark::Bad:
                colour = QColor(0xff, 0xc0, 0xc0);
                break;
            }
        }
        painter->fillRect(rect, colour);
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(QColor(Qt::black));
        painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text(row));
        painter->restore();
    }

private:
    std::vector<RowMark> m_marks;
};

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
    connect(Btn_choose_workbook, &QPushButton::clicked, this, guard([this] { Btn_choose_workbookClick(); }));
    // The preview follows the box, the last volume and issue, and every edit of the rows.
    connect(CB_use_existing_names, &QCheckBox::toggled, this, guard([this] { updatePreview(); }));
    connect(E_vek_last_volume, &QLineEdit::textEdited, this, guard([this] { updatePreview(); }));
    connect(E_vek_last_issue, &QLineEdit::textEdited, this, guard([this] { updatePreview(); }));
    RecordSet* rows = SdfDS_import->rows();
    for (auto signal : {&RecordSet::rowChanged, &RecordSet::rowInserted, &RecordSet::rowRemoved})
        connect(rows, signal, this, guard([this] { updatePreview(); }));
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
    Btn_choose_workbook = place(new QPushButton(QStringLiteral("C&hoose another workbook..."), this),
                                QStringLiteral("Btn_choose_workbook"), {716, 537, 187, 33});

    M_import_preview =
        place(new QPlainTextEdit(this), QStringLiteral("M_import_preview"), {20, 423, 563, 96});
    M_import_preview->setReadOnly(true);
    M_import_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    CB_use_existing_names =
        place(new QCheckBox(QStringLiteral("Use the existing name for close matches"), this),
              QStringLiteral("CB_use_existing_names"), {593, 423, 310, 24});
    m_rowMarks = new RowMarks(DBG_vek_idx_import);
    DBG_vek_idx_import->setVerticalHeader(m_rowMarks);
    m_rowMarks->show();

    PB_import = place(new QProgressBar(this), QStringLiteral("PB_import"), {335, 537, 120, 33});
    PB_import->setTextVisible(false);
    PB_import->hide();
    // A message line: a long status (the issues not in the calendar) shows its start, and the whole of it in
    // its tool tip, where a plain box would grow the window past the screen.
    E_import_status = place(new MessageLine(this), QStringLiteral("E_import_status"), {710, 537, 193, 33});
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

    // The preview takes its height from the grid's, below it.
    DBG_vek_idx_import->setGeometry(20, 50, formWidth() - 40, formHeight() - 150 - previewHeight - 8);
    const QRect grid = DBG_vek_idx_import->geometry();
    const int previewTop = grid.top() + grid.height() + 8;
    CB_use_existing_names->adjustSize();
    const int boxWidth = CB_use_existing_names->width();
    M_import_preview->setGeometry(grid.left(), previewTop, grid.width() - boxWidth - 10, previewHeight);
    CB_use_existing_names->move(grid.left() + grid.width() - boxWidth, previewTop);
    DBN_vek_idx_import->move(grid.left(), previewTop + previewHeight + 20);
    const QRect nav = DBN_vek_idx_import->geometry();
    Btn_Import->setGeometry(nav.left() + nav.width() + 140, nav.top(), Btn_Import->width(), nav.height());
    Btn_Close->setGeometry(nav.left() + nav.width() + 300, nav.top(), Btn_Close->width(), nav.height());
    Btn_choose_workbook->adjustSize();
    Btn_choose_workbook->setGeometry(Btn_Close->x() + Btn_Close->width() + 20, nav.top(),
                                     Btn_choose_workbook->width(), nav.height());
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
    startReadingIndexNames();
    // A change written elsewhere (an undo in the change history, another window) changes what the preview
    // says: the names are read again. The window's own run adds the rows it read itself.
    disconnect(m_tablesFollowed);
    m_tablesFollowed = connect(
        &TableNotifier::of(databaseFile), &TableNotifier::tableChanged, this, [this](const QString& table) {
            if (m_running || !isFormVisible() || !SdfDS_import->isActive())
                return;
            if (table == QLatin1String("authors") || table == QLatin1String("subjects") ||
                table == QLatin1String("vek_idx")) {
                startReadingIndexNames();
                updatePreview();
            }
        });

    chooseAndReadWorkbook();
    LoadDefaultValues();
}

void Tvek_import_xls::Btn_choose_workbookClick()
{
    chooseAndReadWorkbook();
}

void Tvek_import_xls::chooseAndReadWorkbook()
{
    const QString workbook = dialogs().openFileName(this, dialogTitle, QString(), dialogFilter);
    m_workbook = workbook;
    convertWorkbook(workbook);
    if (workbook.isEmpty()) {
        setStatus(QStringLiteral("No workbook was chosen."));
        updatePreview();
        return;
    }
    readCsvFile(workbook);
    setStatus(QStringLiteral("Workbook read: \"%1\".").arg(QDir::toNativeSeparators(workbook)));
}

// Reads the CSV file into the grid; a title row without one of the column names refuses the workbook,
// before anything is written.
void Tvek_import_xls::readCsvFile(const QString& workbook)
{
    SdfDS_import->close();
    SdfDS_import->setFileName(inWorkingDirectory(kImportCsvName));
    SdfDS_import->open();
    if (!SdfDS_import->missingFields().isEmpty()) {
        const QString missing = SdfDS_import->missingFields().constFirst();
        SdfDS_import->close();
        E_csv_index_rows->setText(QStringLiteral("0"));
        setStatus(QStringLiteral("The workbook could not be read."));
        updatePreview();
        throw InputError(QStringLiteral("The column \"%1\" is missing from the title row of \"%2\".")
                             .arg(missing, QDir::toNativeSeparators(workbook)));
    }
    E_csv_index_rows->setText(QString::number(SdfDS_import->lineCount()));
    updatePreview();
}

void Tvek_import_xls::readIndexNames()
{
    m_namesReading = {};
    SqliteDb db;
    db.open(Sqlite3DS_csv_index->fileName());
    m_indexNames = std::make_unique<IndexNames>(::readIndexNames(db));
}

void Tvek_import_xls::startReadingIndexNames()
{
    const int reading = ++m_namesReadings;
    // The names read before go with the thread too: on a large index, freeing them takes a while.
    m_namesReading = std::async(std::launch::async, [this, reading, path = Sqlite3DS_csv_index->fileName(),
                                                     before = std::move(m_indexNames),
                                                     earlier = std::move(m_namesReading)]() mutable {
        // Told when the reading is over, failed or not (just before its result is in). The window outlives
        // the reading: its destructor waits for the future.
        const auto tell = qScopeGuard([this, reading] {
            QMetaObject::invokeMethod(
                this, [this, reading] { indexNamesRead(reading); }, Qt::QueuedConnection);
        });
        before.reset();
        earlier = {};
        SqliteDb db;
        db.open(path);
        return ::readIndexNames(db);
    });
}

void Tvek_import_xls::indexNamesRead(int reading)
{
    // A reading started since tells of its own end; names already taken need nothing more.
    if (reading != m_namesReadings || !m_namesReading.valid())
        return;
    guarded([this] {
        if (indexNames())
            updatePreview();
    });
}

IndexNames* Tvek_import_xls::indexNames()
{
    // Taking the names ends the reading, failed or not.
    if (m_namesReading.valid())
        m_indexNames = std::make_unique<IndexNames>(m_namesReading.get());
    return m_indexNames.get();
}

void Tvek_import_xls::readAddedIndexNames()
{
    if (!indexNames()) {
        readIndexNames();
        return;
    }
    SqliteDb db;
    db.open(Sqlite3DS_csv_index->fileName());
    ::readAddedIndexNames(db, *m_indexNames);
}

void Tvek_import_xls::updatePreview()
{
    RecordSet* rows = SdfDS_import->rows();
    if (rows->isActive() && m_namesReading.valid() &&
        m_namesReading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Shown again when the names are read.
        M_import_preview->setPlainText(
            QStringLiteral("Reading the index to compare the workbook with it..."));
        m_rowMarks->setMarks({});
        return;
    }
    if (!rows->isActive() || !indexNames()) {
        M_import_preview->clear();
        m_rowMarks->setMarks({});
        return;
    }
    ImportPreview preview = previewImport(*rows, *m_indexNames, E_vek_last_volume->text(),
                                          E_vek_last_issue->text(), CB_use_existing_names->isChecked());
    M_import_preview->setPlainText(preview.lines().join(u'\n'));
    m_rowMarks->setMarks(std::move(preview.marks));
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
        updatePreview();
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
            QStringLiteral("No workbook has been read: choose one with \"Choose another workbook...\"."));
        return;
    }
    const WaitCursor busy;
    ImportSettings settings;
    settings.logPath = inWorkingDirectory(kImportLogName);
    settings.source = m_workbook;
    settings.useExistingNames = CB_use_existing_names->isChecked();
    // The window repaints at every report (at least every 10 ms), but takes no input until the run is over.
    settings.progress = [this](qint64 done, qint64 total) {
        showProgress(done, total);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    setStatus(QStringLiteral("Importing..."));
    m_running = true;
    const auto runOver = qScopeGuard([this] { m_running = false; });
    try {
        const ImportSummary summary =
            runImport(*SdfDS_import->rows(), *Sqlite3DS_csv_index, E_vek_last_volume->text(),
                      E_vek_last_issue->text(), settings);
        PB_import->hide();
        setStatus(importSummaryText(summary, settings.logPath));
    } catch (const AppError& e) {
        PB_import->hide();
        setStatus(QStringLiteral("The import stopped: nothing was loaded into the index. ") +
                  e.text().section(u'\n', 0, 0));
        throw;
    } catch (...) {
        PB_import->hide();
        setStatus(QStringLiteral("The import stopped: nothing was loaded into the index."));
        throw;
    }
    // The index gained the run's rows: the preview now sees them as in the index. Only the rows added are
    // read, where reading every name and issue again would keep a large index's window waiting.
    readAddedIndexNames();
    updatePreview();
}

void Tvek_import_xls::Btn_CloseClick()
{
    hideForm();
}
