/*
 * A row of ten buttons that drives the record set behind a data source: moving, inserting,
 * deleting, editing, posting, cancelling and refreshing. A click and a key pressed in the bar's
 * parent both end in onClick(), which runs act() under guarded(). The data source's signals lead
 * back to updateButtons(), which works out from the record set which buttons are enabled. The key
 * filter reads that same enabled and hidden state, so a key does nothing that its button could not
 * do. The look table, the enabled flags and the button array are all indexed by the value of
 * Button, so their order must agree.
 */
#include "widgets/DBNavigator.h"

#include "db/RecordSet.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"

#include "db/IndexLinks.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QToolButton>

#include <optional>

namespace {

// Both texts are read as UTF-8 by the constructor. A row left out of the table below would still
// compile and leave null pointers here.
struct ButtonLook {
    const char* glyph;
    const char* tip;
};

// In the order of DBNavigator::Button.
constexpr std::array<ButtonLook, DBNavigator::kButtonCount> kLooks{{
    {"|\u25C0", "First record (Ctrl+Home)"},
    {"\u25C0", "Prior record (Ctrl+PgUp)"},
    {"\u25B6", "Next record (Ctrl+PgDn)"},
    {"\u25B6|", "Last record (Ctrl+End)"},
    {"+", "Insert record"},
    {"\u2212", "Delete record"},
    {"\u25B2", "Edit record"},
    {"\u2714", "Post edit (Ctrl+S)"},
    {"\u2718", "Cancel edit (Esc)"},
    {"\u21BB", "Refresh data"},
}};

// The button a key presses anywhere in the bar's window, if any.
std::optional<DBNavigator::Button> buttonOfKey(const QKeyEvent& key)
{
    // The keypad flag is dropped so that Ctrl+Home on the numeric keypad counts too. The
    // comparison is exact otherwise: Ctrl+Shift+Home is not taken and stays with the control.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier) {
        switch (key.key()) {
        case Qt::Key_Home:
            return DBNavigator::nbFirst;
        case Qt::Key_PageUp:
            return DBNavigator::nbPrior;
        case Qt::Key_PageDown:
            return DBNavigator::nbNext;
        case Qt::Key_End:
            return DBNavigator::nbLast;
        case Qt::Key_S:
            return DBNavigator::nbPost;
        default:
            return std::nullopt;
        }
    }
    if (mods == Qt::NoModifier && key.key() == Qt::Key_Escape)
        return DBNavigator::nbCancel;
    return std::nullopt;
}

// The question before a delete, naming the row: "Delete the author "Walker, K."?".
QString deleteQuestion(const RecordSet& rs)
{
    // A column the set lacks gives an empty string, like an empty value, so the question falls
    // back to a less specific wording.
    auto value = [&rs](const char* column) {
        const int i = rs.fieldIndex(QLatin1String(column));
        return i < 0 ? QString() : rs.asString(i);
    };
    if (rs.tableName().compare(QLatin1String("vek_idx"), Qt::CaseInsensitive) == 0) {
        const QString title = value("article_title");
        const QString line = value("line");
        // Both values go into one arg() call, which fills the markers in a single pass: a title
        // that contains "%2" is shown as it stands.
        if (!title.isEmpty())
            return QStringLiteral("Delete the index entry \"%1\" (line %2)?").arg(title, line);
        if (!line.isEmpty())
            return QStringLiteral("Delete the index entry of line %1?").arg(line);
    } else if (const IndexLink* link = indexLinkOf(rs.tableName())) {
        const QString noun = QLatin1String(link->noun);
        const QString name = link->nameColumn ? value(link->nameColumn) : QString();
        if (!name.isEmpty())
            return QStringLiteral("Delete the %1 \"%2\"?").arg(noun, name);
        if (link->keyColumns.size() == 2)
            return QStringLiteral("Delete the %1 of volume %2, issue %3?")
                .arg(noun, value(link->keyColumns[0]), value(link->keyColumns[1]));
        return QStringLiteral("Delete the %1 with the %2 %3?")
            .arg(noun, QLatin1String(link->keyNoun), value(link->keyColumns[0]));
    }
    return QStringLiteral("Delete record?");
}

} // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QMetaEnum names = QMetaEnum::fromType<Button>();
    for (int i = 0; i < kButtonCount; ++i) {
        const auto b = Button(i);
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(names.valueToKey(i)));
        button->setText(QString::fromUtf8(kLooks[size_t(i)].glyph));
        button->setToolTip(QString::fromUtf8(kLooks[size_t(i)].tip));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // With this minimum and equal stretch the buttons share the width evenly and can shrink
        // below their size hints in a narrow bar.
        button->setMinimumWidth(1);
        connect(button, &QToolButton::clicked, this, [this, b] { onClick(b); });
        layout->addWidget(button, 1);
        m_buttons[size_t(i)] = button;
    }
    updateButtons();
}

void DBNavigator::setDataSource(DataSource* ds)
{
    // Without this the former source would go on triggering updates, and setting the same source
    // twice would connect it twice.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        // A braced list has one element type, so the signals of one loop must share a signature;
        // those with another signature need a loop of their own.
        for (auto signal : {&DataSource::recordSetChanged, &DataSource::stateChanged,
                            &DataSource::currentChanged, &DataSource::rowsReset})
            connect(ds, signal, this, guard([this] { updateButtons(); }));
        for (auto signal : {&DataSource::rowInserted, &DataSource::rowRemoved, &DataSource::rowChanged})
            connect(ds, signal, this, guard([this] { updateButtons(); }));
        connect(ds, &QObject::destroyed, this, guard([this] { updateButtons(); }));
    }
    updateButtons();
}

void DBNavigator::setVisibleButtons(const QList<Button>& buttons)
{
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[size_t(i)]->setVisible(buttons.contains(Button(i)));
}

QList<DBNavigator::Button> DBNavigator::visibleButtons() const
{
    QList<Button> shown;
    for (int i = 0; i < kButtonCount; ++i) {
        // isHidden() tells what was set on the button itself; isVisible() would be false for every
        // button while the bar is not shown.
        if (!m_buttons[size_t(i)]->isHidden())
            shown.push_back(Button(i));
    }
    return shown;
}

void DBNavigator::onClick(Button b)
{
    // The signal depends on guarded() alone: act() returns nothing, so clicked also goes out after
    // a declined delete or without a record set.
    if (guarded([&] { act(b); }))
        emit clicked(b);
}

void DBNavigator::act(Button b)
{
    RecordSet* rs = m_ds ? m_ds->recordSet() : nullptr;
    if (!rs)
        return;
    switch (b) {
    case nbFirst:
        return rs->first();
    case nbPrior:
        return rs->prior();
    case nbNext:
        return rs->next();
    case nbLast:
        return rs->last();
    case nbInsert:
        return rs->insert();
    case nbDelete:
        if (dialogs().confirm(this, QStringLiteral("Confirm"), deleteQuestion(*rs), Dialogs::Harm::None) ==
            Dialogs::Answer::Ok)
            rs->deleteRecord();
        return;
    case nbEdit:
        return rs->edit();
    case nbPost:
        rs->post();
        return;
    case nbCancel:
        return rs->cancel();
    case nbRefresh:
        return rs->refresh();
    }
}

void DBNavigator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keys work anywhere in the window that holds the bar: on every control of it.
    if (m_keysWatched || !parentWidget())
        return;
    // Show events come repeatedly, but the filters are installed once. A bar without a parent
    // leaves the flag unset and tries again at its next show.
    m_keysWatched = true;
    parentWidget()->installEventFilter(this);
    for (QWidget* w : parentWidget()->findChildren<QWidget*>())
        w->installEventFilter(this);
}

bool DBNavigator::eventFilter(QObject* watched, QEvent* event)
{
    // Widgets added directly to the parent after the first show get the filter here; the event
    // itself still goes on its way.
    if (event->type() == QEvent::ChildAdded && watched == parentWidget()) {
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            w->installEventFilter(this);
    }
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QWidget::eventFilter(watched, event);
    // Escape while browsing, for instance, maps to nbCancel, which is disabled then, so the key
    // goes on to the control.
    const std::optional<Button> b = buttonOfKey(*static_cast<QKeyEvent*>(event));
    // A key whose button is not on the bar, or not enabled now, does what it does in the control.
    if (!b || button(*b)->isHidden() || !button(*b)->isEnabled())
        return QWidget::eventFilter(watched, event);
    onClick(*b);
    // The key is used up here: Ctrl+End moves to the last record and does not also move the text
    // cursor of an edit box.
    return true;
}

void DBNavigator::updateButtons()
{
    const RecordSet* rs = m_ds ? m_ds->recordSet() : nullptr;
    const bool active = rs && rs->isActive();
    const bool browsing = active && rs->state() == RecordSetState::Browse;
    // Any active state other than Browse counts as editing, so Post and Cancel are enabled exactly
    // when Insert is not.
    const bool editing = active && !browsing;
    const bool hasRows = active && rs->recordCount() > 0;
    // recNo() counts from 0. With three rows, row 0 can only go on (0 < 2), row 1 both ways, row 2
    // only back; a single row enables none of the four moves.
    const bool canGoBack = hasRows && rs->recNo() > 0;
    const bool canGoOn = hasRows && rs->recNo() < rs->recordCount() - 1;
    const std::array<bool, kButtonCount> enabled{
        canGoBack,           canGoBack,           canGoOn, canGoOn, browsing,
        browsing && hasRows, browsing && hasRows, editing, editing, active};
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[size_t(i)]->setEnabled(enabled[size_t(i)]);
}
