#include "forms/QbeForm.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "db/IndexFile.h"
#include "db/RecordSet.h"
#include "forms/DeferredOpen.h"
#include "forms/Naming.h"
#include "widgets/CtrlEnter.h"
#include "widgets/DBNavigator.h"
#include "widgets/DataSource.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"
#include "widgets/WaitCursor.h"

#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

namespace {

const QString databaseError = QStringLiteral("A database error has occurred. Technical error message: ");

// Design places: labels in a column on the left, the controls beside them one under the other, the row
// of navigator bar and query buttons under the last control.
constexpr int labelLeft = 12, labelGap = 8, labelHeight = 21;
constexpr int firstTop = 10;
constexpr int buttonRowGap = 15, buttonHeight = 33;
constexpr int navigatorWidth = 300, queryButtonWidth = 90, queryButtonGap = 20, closeWidth = 104;

} // namespace

QbeForm::QbeForm(QbeFormDesign design, QWidget* parent) : VekForm(parent), m_design(std::move(design))
{
    setObjectName(QLatin1String(m_design.name));
    setWindowTitle(QLatin1String(m_design.caption));
    resize(m_design.designSize);

    const QString table = QLatin1String(m_design.table);
    m_rs = named(new RecordSet(this), QStringLiteral("Sqlite3DS_") + table);
    m_rs->setTableName(table);
    m_rs->setPrimaryKey(QLatin1String(m_design.primaryKey));
    m_rs->setAutoIncrementKey(m_design.autoIncrement);
    m_rs->setSaveOnClose(m_design.saveOnClose);
    // Every post and every delete is written at once, one row at a time; a refusal keeps the row as the
    // user left it and is told in the "Error" box.
    m_rs->setRefusalHandler([this](const AppError& e) { showRefusal(e); });
    connect(m_rs, &RecordSet::writeStarted, this,
            [] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
    connect(m_rs, &RecordSet::writeFinished, this, [] { QGuiApplication::restoreOverrideCursor(); });
    m_ds = named(new DataSource(m_rs, this), QStringLiteral("DS_") + table);
    m_deferred = new DeferredOpen({m_rs}, this);

    createControls();
    // A query that cannot run (a criterion SQLite refuses, a file another program holds) is told in the
    // "Error" box, whose only button keeps the program.
    connect(Btn_EntQry, &QPushButton::clicked, this, [this] { queryStep([this] { Btn_EntQryClick(); }); });
    connect(Btn_ExecQry, &QPushButton::clicked, this, [this] { queryStep([this] { Btn_ExecQryClick(); }); });
    connect(Btn_Close, &QPushButton::clicked, this, guard([this] { Btn_CloseClick(); }));
    // Ctrl+Enter in any criteria box runs the query.
    for (const CriteriaField& f : m_fields)
        clickOnCtrlEnter(f.box(), Btn_ExecQry);
}

void QbeForm::createControls()
{
    const int controlLeft = m_design.controlLeft;
    const int rowGap = m_design.rowGap;
    int top = firstTop;
    m_fields.reserve(m_design.fields.size());
    for (const QbeFieldDesign& f : m_design.fields) {
        m_fields.emplace_back(this, m_ds, f.field,
                              QRect(labelLeft, top + 4, controlLeft - labelLeft - labelGap, labelHeight),
                              QRect(controlLeft, top, f.width, f.height));
        top += f.height + rowGap + f.spaceAfter;
    }

    const int buttonTop = top - rowGap + buttonRowGap;
    auto* navigator = named(new DBNavigator(this), QStringLiteral("DBN_") + QLatin1String(m_design.table));
    navigator->setGeometry(controlLeft, buttonTop, navigatorWidth, buttonHeight);
    navigator->setDataSource(m_ds);

    int left = controlLeft + navigatorWidth + queryButtonGap;
    Btn_EntQry = named(new QPushButton(QStringLiteral("&EntQry"), this), QStringLiteral("Btn_EntQry"));
    Btn_EntQry->setGeometry(left, buttonTop, queryButtonWidth, buttonHeight);
    Btn_EntQry->setToolTip(
        QStringLiteral("Clean all the fields and accept the new criteria for the next query"));
    left += queryButtonWidth + queryButtonGap;
    Btn_ExecQry =
        named(new QPushButton(QStringLiteral("ExecQr&y"), this), QLatin1String(m_design.execQryName));
    Btn_ExecQry->setGeometry(left, buttonTop, queryButtonWidth, buttonHeight);
    Btn_ExecQry->setToolTip(
        QStringLiteral("Execute the query with previously defined criteria or no criteria at all"));
    Btn_Close = named(new QPushButton(QStringLiteral("&Close"), this), QStringLiteral("Btn_Close"));
    Btn_Close->setGeometry(half(m_design.designSize.width()) - half(closeWidth),
                           m_design.designSize.height() - 50, closeWidth, buttonHeight);
    Btn_Close->setToolTip(QStringLiteral("Hide this form"));
}

void QbeForm::FormCreate()
{
    setTitleBarButtons(Qt::WindowMinimizeButtonHint);
    // The title bar offers no close command, but a window manager may: only the Close button hides the
    // window.
    setCloseCommand(CloseCommand::Ignored);
    setFormWidth(m_design.designSize.width());
    setFormHeight(m_design.designSize.height());

    m_rs->close();
    m_rs->setFileName(indexFilePath());
    m_rs->setTableName(QLatin1String(m_design.table));
    // The rows are read when the window is first shown.
    m_deferred->check();
}

void QbeForm::openRecordSets()
{
    const WaitCursor busy;
    m_deferred->openOnce();
}

void QbeForm::FormShow()
{
    // A window of fixed size is given its size here; in between, the user cannot change it.
    QWidget* f = frame();
    f->setMinimumSize(0, 0);
    f->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    if (m_design.widthBeforeCentring > 0)
        setFormWidth(m_design.widthBeforeCentring);
    setFormLeft(half(hostFormWidth()) - half(formWidth()) + 50);
    setFormTop(hostTop() + m_design.topOffset);
    setFormHeight(m_design.shownSize.height());
    setFormWidth(m_design.shownSize.width());
    if (!m_design.sizeable)
        f->setFixedSize(f->size());

    Btn_Close->move(half(formWidth()) - half(Btn_Close->width()), formHeight() - 50);
    LoadDefaultValues();
    openRecordSets();
}

void QbeForm::Btn_EntQryClick()
{
    // A row being edited is written before the fields empty; what cannot be written keeps the window as it
    // is, so that the user can mend it.
    if (!writeChanges())
        return;
    m_rs->close();
    enterCriteria();
    if (!m_fields.empty())
        m_fields.front().box()->setFocus();
}

void QbeForm::enterCriteria()
{
    for (CriteriaField& f : m_fields)
        f.enterCriteria();
}

void QbeForm::Btn_ExecQryClick()
{
    if (!writeChanges())
        return;
    std::vector<Criterion> criteria;
    for (const CriteriaField& f : m_fields)
        criteria.push_back(f.criterion());
    const QbeStatement st = buildQbeStatement(m_design.query(), criteria);
    m_rs->setSql(st.sql, st.params);
    showControls();
    // A set still open (a run in display mode) is read afresh on the new statement.
    m_rs->close();
    m_rs->open();
}

void QbeForm::Btn_CloseClick()
{
    if (!writeChanges())
        return;
    hideForm();
}

bool QbeForm::writeChanges()
{
    return !m_rs->isActive() || m_rs->finishEditing();
}

bool QbeForm::mayClose()
{
    if (writeChanges())
        return true;
    if (dialogs().confirm(this, QStringLiteral("Confirm"),
                          QStringLiteral("The change to this row could not be written. Leave the program and "
                                         "drop the change?"),
                          Dialogs::Harm::Ok) == Dialogs::Answer::Cancel) {
        showForm();
        focusRow();
        return false;
    }
    m_rs->cancel();
    return true;
}

void QbeForm::queryStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const AppError& e) {
        showRefusal(e);
    } catch (...) {
        showCurrentException();
    }
}

void QbeForm::showRefusal(const AppError& e)
{
    QString text = dynamic_cast<const DbError*>(&e) ? databaseError + e.text() : e.text();
    if (!e.where().isEmpty())
        text += QStringLiteral("\nFile: ") + QDir::toNativeSeparators(e.where());
    dialogs().error(this, QStringLiteral("Error"), text);
    focusRow();
}

void QbeForm::focusRow()
{
    // The focus goes back to the row, unless it is in one of its fields already.
    for (const CriteriaField& f : m_fields) {
        if (f.control()->hasFocus())
            return;
    }
    if (!m_fields.empty() && m_fields.front().control()->isVisibleTo(this))
        m_fields.front().control()->setFocus();
}

void QbeForm::showControls()
{
    for (CriteriaField& f : m_fields)
        f.setCriteriaMode(false);
}
