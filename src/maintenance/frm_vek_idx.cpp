#include "maintenance/frm_vek_idx.h"

#include "db/RecordSet.h"
#include "forms/DeferredOpen.h"
#include "forms/Naming.h"
#include "widgets/DBEdit.h"
#include "widgets/DBGrid.h"
#include "widgets/DBLookupComboBox.h"
#include "widgets/DataSource.h"
#include "widgets/ErrorBox.h"
#include "widgets/MessageLine.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <utility>

Tvek_idx* vek_idx = nullptr;

namespace {

const QString yearDateSql = QStringLiteral(
    "select   volume, issue, year, date from     cross_issue_date order by volume desc, issue desc ");
// The view has one row for each entry of the table (its joins are on unique keys); the table counts them
// without running the joins.
const QString firstCountSql = QStringLiteral("Select count(*) as linhas from vek_idx");
const QString countField = QStringLiteral("linhas");

// Design places of the controls that this window adds to the common ones: the look-ups in the two rows left
// free under the page, the count in the top right corner, the calendar buttons right of their boxes.
constexpr int designWidth = 880, designHeight = 560;
constexpr int controlLeft = 100, rowGap = 5, rowHeight = 28;
constexpr int lookupWidth = 500, keyBoxWidth = 60, keyBoxGap = 10;
constexpr int calendarGap = 4;
// The picker: the grid, its columns, and its buttons beside it.
constexpr int pickerTop = 90, pickerLeft = 320, pickerWidth = 307, pickerHeight = 206;
constexpr int pickerButtonWidth = 90, pickerButtonHeight = 30, pickerGap = 10;
// The message line when a query finds nothing: left of the Close button, so that both are seen whole.
constexpr int messageLeft = 12, messageGap = 8, messageAbove = 35;

// The criteria fields of the window, in the order of its design.
enum Field { Line, Volume, Issue, Page, ArticleTitle, Notes, UserNotes };

RecordSet* newRecordSet(QObject* parent, const QString& name, const QString& table, const QString& sql = {})
{
    auto* rs = named(new RecordSet(parent), name);
    rs->setTableName(table);
    rs->setSql(sql);
    return rs;
}

// A small calendar sheet: a red band with two rings over a white page ruled into days.
QIcon calendarIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
    p.fillRect(4, 1, 2, 3, Qt::darkGray);
    p.fillRect(10, 1, 2, 3, Qt::darkGray);
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            p.fillRect(x, y, 2, 1, Qt::darkGray);
    return QIcon(pixmap);
}

} // namespace

Tvek_idx::Tvek_idx(QWidget* parent)
    : QbeForm(
          {.name = "vek_idx",
           .caption = "VeK index  (maintenance)",
           .sizeable = false,
           .table = "vek_idx",
           .primaryKey = "pk_vek_idx",
           .autoIncrement = true,
           .query = vekIdxQuery,
           // In the order of the Field enumeration.
           .fields =
               {{{"line", "line", PieceKind::Number, "L_line", "Line:", CriteriaShape::Edit}, 80, rowHeight},
                {{"Volume", "volume", PieceKind::Number, "L_issue1", "Volume:", CriteriaShape::Edit},
                 80,
                 rowHeight},
                {{"issue", "issue", PieceKind::Number, "L_issue", "Issue:", CriteriaShape::Edit},
                 80,
                 rowHeight},
                {{"page", "page", PieceKind::Number, "L_page", "Page:", CriteriaShape::Edit},
                 80,
                 rowHeight,
                 2 * (rowHeight + rowGap)},
                {{"article_title", "article_title", PieceKind::Contains, "L_article_title",
                  "Article title:", CriteriaShape::Memo},
                 770,
                 80},
                {{"notes", "notes", PieceKind::Contains, "L_author", "Notes:", CriteriaShape::Memo}, 770, 80},
                {{"user_notes", "user_notes", PieceKind::Contains, "L_user_notes",
                  "User notes:", CriteriaShape::Memo},
                 770,
                 77}},
           .designSize = {designWidth, designHeight},
           .widthBeforeCentring = 0,
           .topOffset = 20,
           .shownSize = {designWidth, designHeight},
           .saveOnClose = false,
           .execQryName = "BtnExecQry",
           .controlLeft = controlLeft,
           .rowGap = rowGap},
          parent)
{
    Sqlite3DS_vek_idx_count = newRecordSet(this, QStringLiteral("Sqlite3DS_vek_idx_count"),
                                           QStringLiteral("vek_idx"), firstCountSql);
    Sqlite3DS_authors = newRecordSet(this, QStringLiteral("Sqlite3DS_authors"), QStringLiteral("authors"));
    Sqlite3DS_subjects = newRecordSet(this, QStringLiteral("Sqlite3DS_subjects"), QStringLiteral("subjects"));
    Sqlite3DS_year_date = newRecordSet(this, QStringLiteral("Sqlite3DS_year_date"), {}, yearDateSql);
    DS_vek_idx_count =
        named(new DataSource(Sqlite3DS_vek_idx_count, this), QStringLiteral("DS_vek_idx_count"));
    DS_authors = named(new DataSource(Sqlite3DS_authors, this), QStringLiteral("DS_authors"));
    DS_subjects = named(new DataSource(Sqlite3DS_subjects, this), QStringLiteral("DS_subjects"));
    DS_year_date = named(new DataSource(Sqlite3DS_year_date, this), QStringLiteral("DS_year_date"));
    m_lists = new DeferredOpen(
        {Sqlite3DS_vek_idx_count, Sqlite3DS_authors, Sqlite3DS_subjects, Sqlite3DS_year_date}, this);

    createControls();
    createPicker();
    connect(SBtn_calendar_volume, &QToolButton::clicked, this, guard([this] { DBM_dateClick(); }));
    connect(SBtn_calendar_issue, &QToolButton::clicked, this, guard([this] { DBM_dateClick(); }));
    connect(Btn_accept_date, &QPushButton::clicked, this, guard([this] { Btn_Accept_dateClick(); }));
    connect(Btn_reject_date, &QPushButton::clicked, this, guard([this] { Btn_reject_dateClick(); }));

    // The look-ups and the picker read their tables again whenever a window of the program writes them; the
    // count follows what this window inserts and deletes.
    Sqlite3DS_authors->followTable(QStringLiteral("authors"));
    Sqlite3DS_subjects->followTable(QStringLiteral("subjects"));
    Sqlite3DS_year_date->followTable(QStringLiteral("cross_issue_date"));
    connect(recordSet(), &RecordSet::changesWritten, this, [this](bool rowsAddedOrRemoved) {
        if (rowsAddedOrRemoved)
            guarded([this] { countWritten(); });
    });
    // Entries read again on the same query (after an undo) keep a count that follows them as well.
    connect(recordSet(), &RecordSet::rowsReset, this, [this] {
        if (Sqlite3DS_vek_idx_count->isInMemory())
            guarded([this] { countWritten(); });
    });
}

void Tvek_idx::readAgain(RecordSet* rs)
{
    if (!rs->isActive())
        return;
    rs->close();
    rs->open();
}

void Tvek_idx::createControls()
{
    DBE_line = fields()[Line].editControl();
    DBE_Volume = fields()[Volume].editControl();
    DBE_issue = fields()[Issue].editControl();
    E_line = fields()[Line].editBox();

    const auto calendarButton = [this](const QString& name, const QWidget* box) {
        auto* b = named(new QToolButton(this), name);
        b->setIcon(calendarIcon());
        b->setGeometry(box->x() + box->width() + calendarGap, box->y(), rowHeight, rowHeight);
        return b;
    };
    SBtn_calendar_volume = calendarButton(QStringLiteral("SBtn_calendar_volume"), DBE_Volume);
    SBtn_calendar_issue = calendarButton(QStringLiteral("SBtn_calendar_issue"), DBE_issue);

    // The look-ups stand in the two rows under the page; each has a hidden box for the key of its criterion.
    const QWidget* labelAbove = fields()[Page].label();
    const QWidget* page = fields()[Page].control();
    int top = page->y() + page->height() + rowGap;
    const auto lookup = [&](const QString& label, const QString& caption, const QString& name,
                            const QString& field, const QString& keyBox, QLineEdit*& key) {
        named(new QLabel(caption, this), label)
            ->setGeometry(labelAbove->x(), top + 4, labelAbove->width(), labelAbove->height());
        auto* box = named(new DBLookupComboBox(this), name);
        box->setGeometry(controlLeft, top, lookupWidth, rowHeight);
        box->setDataSource(dataSource());
        box->setDataField(field);
        key = named(new QLineEdit(this), keyBox);
        key->setGeometry(controlLeft + lookupWidth + keyBoxGap, top, keyBoxWidth, rowHeight);
        key->hide();
        top += rowHeight + rowGap;
        return box;
    };
    DBLCB_author_name = lookup(QStringLiteral("L_author_name"), QStringLiteral("Author(s):"),
                               QStringLiteral("DBLCB_author_name"), QStringLiteral("cod_author"),
                               QStringLiteral("E_cod_author"), E_cod_author);
    DBLCB_subjects =
        lookup(QStringLiteral("L_subject"), QStringLiteral("Subject:"), QStringLiteral("DBLCB_subjects"),
               QStringLiteral("cod_subject"), QStringLiteral("E_cod_subject"), E_cod_subject);
    // The lists are the window's own record sets of the two tables, as the file holds them.
    DBLCB_author_name->setListSource(DS_authors);
    DBLCB_author_name->setKeyField(QStringLiteral("pk_authors"));
    DBLCB_author_name->setListField(QStringLiteral("author_name"));
    DBLCB_subjects->setListSource(DS_subjects);
    DBLCB_subjects->setKeyField(QStringLiteral("pk_subjects"));
    DBLCB_subjects->setListField(QStringLiteral("subject"));

    // Tab goes through the controls from top to bottom, in either mode.
    const std::pair<Field, QWidget*> tabOrder[] = {
        {Volume, SBtn_calendar_volume}, {Issue, SBtn_calendar_issue}, {Page, DBLCB_author_name}};
    for (const auto& [field, next] : tabOrder)
        setTabOrder(fields()[field].box(), next);
    setTabOrder(DBLCB_author_name, DBLCB_subjects);

    L_records_found =
        named(new QLabel(QStringLiteral("Your query found:"), this), QStringLiteral("L_records_found"));
    L_records_found->setGeometry(620, 14, 120, 21);
    DBE_records_found = named(new DBEdit(this), QStringLiteral("DBE_records_found"));
    DBE_records_found->setGeometry(745, 10, 55, rowHeight);
    DBE_records_found->setReadOnly(true);
    named(new QLabel(QStringLiteral("records"), this), QStringLiteral("L_found"))
        ->setGeometry(808, 14, 60, 21);

    E_messages = named(new MessageLine(this), QStringLiteral("E_messages"));
    E_messages->setGeometry(messageLeft, designHeight - messageAbove, messageWidth(), rowHeight);
    E_messages->setAlignment(Qt::AlignCenter);
    E_messages->setReadOnly(true);
    E_messages->hide();
}

void Tvek_idx::createPicker()
{
    DBG_year_date = named(new DBGrid(this), QStringLiteral("DBG_year_date"));
    DBG_year_date->setGeometry(pickerLeft, pickerTop, pickerWidth, pickerHeight);
    DBG_year_date->setColumns({{QStringLiteral("volume"), {}, 60},
                               {QStringLiteral("issue"), {}, 45},
                               {QStringLiteral("year"), {}, 40},
                               {QStringLiteral("date"), {}, 125}});
    DBG_year_date->setDataSource(DS_year_date);
    QPalette palette = DBG_year_date->palette();
    palette.setColor(QPalette::Base, QApplication::palette("QMenuBar").color(QPalette::Window));
    DBG_year_date->setPalette(palette);
    DBG_year_date->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBG_year_date->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBG_year_date->setToolTip(QStringLiteral(
        "Click on any field to chose a year/date then click OK to accept or on Exit to discard"));
    DBG_year_date->hide();

    Btn_accept_date = named(new QPushButton(QStringLiteral("&OK"), this), QStringLiteral("Btn_accept_date"));
    Btn_accept_date->resize(pickerButtonWidth, pickerButtonHeight);
    Btn_accept_date->setToolTip(QStringLiteral("Click to copy the chosen year and date to the form fields"));
    Btn_accept_date->hide();
    Btn_reject_date =
        named(new QPushButton(QStringLiteral("&Close"), this), QStringLiteral("Btn_reject_date"));
    Btn_reject_date->resize(pickerButtonWidth, pickerButtonHeight);
    Btn_reject_date->setToolTip(QStringLiteral("Click to leave the \"calendar\""));
    Btn_reject_date->hide();
}

void Tvek_idx::FormCreate()
{
    QbeForm::FormCreate();
    const QString fileName = recordSet()->fileName();
    for (RecordSet* rs :
         {Sqlite3DS_vek_idx_count, Sqlite3DS_authors, Sqlite3DS_subjects, Sqlite3DS_year_date}) {
        rs->close();
        rs->setFileName(fileName);
    }
    m_lists->check();
    DBE_records_found->setDataSource(DS_vek_idx_count);
    DBE_records_found->setDataField(countField);
}

void Tvek_idx::FormShow()
{
    const bool seenBefore = m_lists->done();
    QbeForm::FormShow();
    m_lists->openOnce();
    if (!seenBefore)
        noteCount();
    // The lists may have changed in the file (an import, another program) since the window was last seen.
    if (seenBefore)
        for (RecordSet* list : {Sqlite3DS_authors, Sqlite3DS_subjects, Sqlite3DS_year_date})
            readAgain(list);
}

void Tvek_idx::noteCount()
{
    const RecordSet* count = Sqlite3DS_vek_idx_count;
    m_countBase = count->isActive() && count->recordCount() > 0 ? count->asInteger(countField) : 0;
    m_rowsBase = recordSet()->isActive() ? recordSet()->recordCount() : 0;
}

void Tvek_idx::countWritten()
{
    // The count of the last query, with the entries inserted and deleted since: it stays the number of
    // entries shown, whether or not a new entry meets the query's criteria.
    if (!Sqlite3DS_vek_idx_count->isActive() || !recordSet()->isActive())
        return;
    const qint64 count = m_countBase + recordSet()->recordCount() - m_rowsBase;
    Sqlite3DS_vek_idx_count->openInMemory({{countField, FieldKind::Integer}}, {{QString::number(count)}});
}

int Tvek_idx::messageWidth() const
{
    return closeButton()->x() - messageGap - messageLeft;
}

void Tvek_idx::Btn_EntQryClick()
{
    // An entry being edited or inserted is written first; when that is refused, the window stays as it is.
    if (!writeChanges())
        return;
    recordSet()->close();
    Sqlite3DS_vek_idx_count->close();
    E_messages->hide();
    enterCriteria();
    E_cod_author->clear();
    DBLCB_author_name->setKeyValue(0);
    DBLCB_author_name->setPromptText(QStringLiteral("Select an author"));
    E_cod_subject->clear();
    DBLCB_subjects->setKeyValue(0);
    DBLCB_subjects->setPromptText(QStringLiteral("Select an subject"));
    E_line->setFocus();
}

void Tvek_idx::Btn_ExecQryClick()
{
    // Entries still pending are written before the entries are read again.
    if (!writeChanges())
        return;
    E_messages->hide();
    // In criteria mode the look-ups hold the author and subject criteria. In display mode they show the
    // current entry, which is no criterion: the keys of the last query stay in force, as the other boxes do.
    if (E_line->isVisibleTo(this)) {
        const auto keyText = [](const DBLookupComboBox* box) {
            const QVariant key = box->keyValue();
            return key.isNull() ? QString() : key.toString();
        };
        E_cod_author->setText(keyText(DBLCB_author_name));
        E_cod_subject->setText(keyText(DBLCB_subjects));
    }

    // The look-up keys are number pieces between the page and the texts; the user notes come first.
    const std::vector<CriteriaField>& f = fields();
    const std::vector<Criterion> criteria = {
        f[Line].criterion(),
        f[Volume].criterion(),
        f[Issue].criterion(),
        f[Page].criterion(),
        {QStringLiteral("cod_author"), PieceKind::Number, E_cod_author->text()},
        {QStringLiteral("cod_subject"), PieceKind::Number, E_cod_subject->text()},
        f[UserNotes].criterion(),
        f[ArticleTitle].criterion(),
        f[Notes].criterion()};
    runQuery(criteria);
}

void Tvek_idx::showEntry(qint64 key)
{
    showForm();
    // An entry being edited is written first; when that is refused, the window stays on it.
    if (!writeChanges())
        return;
    RecordSet* rs = recordSet();
    const QString text = QString::number(key);
    const auto rowOfKey = [rs, &text] {
        return rs->isActive() ? rs->locate(rs->fieldIndex(QStringLiteral("pk_vek_idx")), text) : -1;
    };
    int row = rowOfKey();
    if (row < 0) {
        // Not among the entries the window holds: it shows that entry alone.
        E_messages->hide();
        runQuery({{QStringLiteral("pk_vek_idx"), PieceKind::Number, text}});
        row = rowOfKey();
    }
    if (row >= 0)
        rs->moveTo(row);
}

void Tvek_idx::runQuery(const std::vector<Criterion>& criteria)
{
    DBE_records_found->setDataSource(DS_vek_idx_count);
    DBE_records_found->setDataField(countField);
    const QbeStatement count = buildQbeStatement(vekIdxCountQuery(), criteria);
    Sqlite3DS_vek_idx_count->setSql(count.sql, count.params);
    L_records_found->show();
    DBE_records_found->show();
    const QbeStatement entries = buildQbeStatement(vekIdxQuery(), criteria);
    recordSet()->setSql(entries.sql, entries.params);
    showControls();

    // Sets still open (a run in display mode) are read afresh on the new statements.
    recordSet()->close();
    Sqlite3DS_vek_idx_count->close();
    recordSet()->open();
    Sqlite3DS_vek_idx_count->open();
    noteCount();
    if (DBE_records_found->text() == QLatin1String("0")) {
        E_messages->setGeometry(messageLeft, formHeight() - messageAbove, messageWidth(),
                                E_messages->height());
        E_messages->setText(QStringLiteral("No record was found obeying Your conditions."));
        E_messages->setCursorPosition(0);
        E_messages->show();
    }
    DBE_line->setFocus();
}

void Tvek_idx::DBM_dateClick()
{
    DBG_year_date->move(pickerLeft, pickerTop);
    DBG_year_date->show();
    DBG_year_date->raise();
    Btn_accept_date->move(DBG_year_date->x() + DBG_year_date->width() + pickerGap,
                          DBG_year_date->y() + pickerGap);
    Btn_accept_date->show();
    Btn_accept_date->raise();
    Btn_reject_date->move(Btn_accept_date->x(), Btn_accept_date->y() + Btn_accept_date->height() + pickerGap);
    Btn_reject_date->show();
    Btn_reject_date->raise();
}

void Tvek_idx::Btn_Accept_dateClick()
{
    // The boxes take the values as typed input does: a shown entry goes into edit state, and Post stores
    // them.
    if (Sqlite3DS_year_date->isActive() && Sqlite3DS_year_date->recNo() >= 0) {
        RecordSet* entries = recordSet();
        if (entries->isActive() && entries->state() == RecordSetState::Browse && entries->recordCount() > 0)
            entries->edit();
        DBE_Volume->setText(Sqlite3DS_year_date->asString(QStringLiteral("volume")));
        DBE_issue->setText(Sqlite3DS_year_date->asString(QStringLiteral("issue")));
    }
    Btn_reject_dateClick();
}

void Tvek_idx::Btn_reject_dateClick()
{
    DBG_year_date->hide();
    Btn_accept_date->hide();
    Btn_reject_date->hide();
}
