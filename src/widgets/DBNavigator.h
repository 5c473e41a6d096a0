#pragma once
#include "widgets/DataSource.h"

#include <QList>
#include <QWidget>

#include <array>

class QToolButton;

// The navigator bar: one row of record buttons that act on a data source's record set. The buttons share
// the bar's width. Their enabled states follow the record set: all are disabled while it is closed; First
// and Prior are disabled on the first row, Next and Last on the last row; Insert needs browse state, Delete
// and Edit browse state with a row, Post and Cancel edit or insert state; Refresh needs an open set.
// Delete first asks with OK and Cancel, naming the row ("Delete the author "Walker, K."?"; "Delete record?"
// for a table it does not know), and deletes only on OK. Anywhere in the window that holds the bar,
// Ctrl+Home, Ctrl+PgUp, Ctrl+PgDn and Ctrl+End press First, Prior, Next and Last, Ctrl+S Post and Escape
// Cancel, when that button is on the bar and enabled. An error raised by an action is shown in its box.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    // The buttons, in their order on the bar; each button's objectName is its enumerator's name.
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    Q_ENUM(Button)
    static constexpr int kButtonCount = nbRefresh + 1;

    explicit DBNavigator(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return m_ds; }
    // The buttons shown; all ten by default.
    void setVisibleButtons(const QList<Button>& buttons);
    QList<Button> visibleButtons() const;
    QToolButton* button(Button b) const { return m_buttons[size_t(b)]; }

signals:
    // After the action of a button, unless the action raised an error.
    void clicked(DBNavigator::Button button);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onClick(Button b);
    void act(Button b);
    void updateButtons();

    std::array<QToolButton*, kButtonCount> m_buttons{};
    QPointer<DataSource> m_ds;
    bool m_keysWatched = false;
};
