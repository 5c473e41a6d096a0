#include "widgets/DBNavigator.h"

#include "db/RecordSet.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"

#include <QHBoxLayout>
#include <QMetaEnum>
#include <QToolButton>

namespace {

struct ButtonLook {
    const char* glyph;
    const char* tip;
};

// In the order of DBNavigator::Button.
constexpr std::array<ButtonLook, DBNavigator::kButtonCount> kLooks{{
    {"|\u25C0", "First record"},
    {"\u25C0", "Prior record"},
    {"\u25B6", "Next record"},
    {"\u25B6|", "Last record"},
    {"+", "Insert record"},
    {"\u2212", "Delete record"},
    {"\u25B2", "Edit record"},
    {"\u2714", "Post edit"},
    {"\u2718", "Cancel edit"},
    {"\u21BB", "Refresh data"},
}};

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
        button->setMinimumWidth(1);
        connect(button, &QToolButton::clicked, this, [this, b] { onClick(b); });
        layout->addWidget(button, 1);
        m_buttons[size_t(i)] = button;
    }
    updateButtons();
}

void DBNavigator::setDataSource(DataSource* ds)
{
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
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
        if (!m_buttons[size_t(i)]->isHidden())
            shown.push_back(Button(i));
    }
    return shown;
}

void DBNavigator::onClick(Button b)
{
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
        if (dialogs().confirm(this, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                              Dialogs::Harm::None) == Dialogs::Answer::Ok)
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

void DBNavigator::updateButtons()
{
    const RecordSet* rs = m_ds ? m_ds->recordSet() : nullptr;
    const bool active = rs && rs->isActive();
    const bool browsing = active && rs->state() == RecordSetState::Browse;
    const bool editing = active && !browsing;
    const bool hasRows = active && rs->recordCount() > 0;
    const bool canGoBack = hasRows && rs->recNo() > 0;
    const bool canGoOn = hasRows && rs->recNo() < rs->recordCount() - 1;
    const std::array<bool, kButtonCount> enabled{
        canGoBack,           canGoBack,           canGoOn, canGoOn, browsing,
        browsing && hasRows, browsing && hasRows, editing, editing, active};
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[size_t(i)]->setEnabled(enabled[size_t(i)]);
}
