#include "forms/VekForm.h"

#include "forms/FontSettings.h"
#include "forms/FrameHost.h"
#include "forms/WindowPlaces.h"
#include "widgets/ErrorBox.h"
#include "widgets/FontFit.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QCloseEvent>
#include <QHash>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QScreen>

#include <algorithm>

namespace {

// The close command of an MDI frame does what its form says, and never destroys the frame.
class FrameCloseCommand : public QObject {
public:
    FrameCloseCommand(const VekForm* form, QObject* parent) : QObject(parent), m_form(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        if (m_form->closeCommand() == VekForm::CloseCommand::Hides)
            static_cast<QWidget*>(watched)->hide();
        return true;
    }

private:
    const VekForm* m_form;
};

} // namespace

VekForm::VekForm(QWidget* parent) : QWidget(parent) {}

VekForm::~VekForm()
{
    // The children outlive this part of the window: a record set destroyed among them still updates
    // its boxes, and their signals must no longer reach a window that is half gone.
    m_watching = false;
    for (QLineEdit* box : findChildren<QLineEdit*>())
        disconnect(box, nullptr, this, nullptr);
}

void VekForm::attachFrame(QMdiSubWindow* frame)
{
    m_frame = frame;
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->installEventFilter(new FrameCloseCommand(this, frame));
    // A drag of the frame's title bar or border is the user placing the window.
    m_frameObject = frame;
    frame->installEventFilter(this);
    frame->hide();
}

void VekForm::setTitleBarButtons(Qt::WindowFlags buttons)
{
    if (m_frame)
        m_frame->setWindowFlags((m_frame->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                                Qt::WindowTitleHint | buttons);
}

void VekForm::closeEvent(QCloseEvent* e)
{
    if (!m_frame && m_closeCommand == CloseCommand::Ignored)
        e->ignore();
    else
        QWidget::closeEvent(e);
}

QWidget* VekForm::frame() const
{
    return m_frame ? static_cast<QWidget*>(m_frame.data()) : const_cast<VekForm*>(this);
}

int VekForm::hostLeft() const
{
    return m_host ? m_host->hostLeft() : 0;
}
int VekForm::hostTop() const
{
    return m_host ? m_host->hostTop() : 0;
}
int VekForm::hostWidth() const
{
    return m_host ? m_host->hostWidth() : 0;
}
int VekForm::hostFormWidth() const
{
    return m_host ? m_host->hostFormWidth() : 0;
}

int VekForm::formLeft() const
{
    return m_hiddenPlace ? m_hiddenPlace->x() : frame()->x();
}
int VekForm::formTop() const
{
    return m_hiddenPlace ? m_hiddenPlace->y() : frame()->y();
}
// Widths and heights are those of the client area, as in the window's design: the MDI frame adds its
// title bar and borders around it.
QMargins VekForm::frameMargins() const
{
    return m_frame ? m_frame->contentsMargins() : QMargins();
}
int VekForm::formWidth() const
{
    return frame()->width() - frameMargins().left() - frameMargins().right();
}
int VekForm::formHeight() const
{
    return frame()->height() - frameMargins().top() - frameMargins().bottom();
}
void VekForm::setFormLeft(int left)
{
    moveFrame(QPoint(left, formTop()));
}
void VekForm::setFormTop(int top)
{
    moveFrame(QPoint(formLeft(), top));
}

void VekForm::moveFrame(const QPoint& place)
{
    frame()->move(place);
    if (frame()->isHidden())
        m_hiddenPlace = place;
    else
        m_hiddenPlace.reset();
}

void VekForm::setFormWidth(int width)
{
    frame()->resize(width + frameMargins().left() + frameMargins().right(), frame()->height());
}

void VekForm::setFormHeight(int height)
{
    frame()->resize(frame()->width(), height + frameMargins().top() + frameMargins().bottom());
}

void VekForm::showForm()
{
    QWidget* f = frame();
    if (!isFormVisible()) {
        guarded([this] { FormShow(); });
        fitToFont();
        if (m_frame)
            show();
        f->show();
        m_hiddenPlace.reset();
        keepOnScreen();
        goToRememberedPlace();
        // A window manager adds the title bar and borders of a top-level window only once it is mapped.
        m_fitWhenFramed = !m_frame && f->frameGeometry() == f->geometry();
    }
    // A minimised window is restored, so that it really comes to the front.
    f->setWindowState(f->windowState() & ~Qt::WindowMinimized);
    f->raise();
    f->activateWindow();
    if (m_frame)
        m_frame->setFocus();
}

void VekForm::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (m_fitWhenFramed && frameGeometry() != geometry()) {
        m_fitWhenFramed = false;
        keepOnScreen();
    }
}

void VekForm::hideForm()
{
    notePlace();
    frame()->hide();
}

QRect VekForm::windowPlace() const
{
    return {formLeft(), formTop(), formWidth(), formHeight()};
}

void VekForm::notePlace()
{
    // A top-level window is moved by the window manager only for the user; the place the program gave
    // it at its showing is not remembered.
    if (m_frame || !isFormVisible() || !m_shownPlace || *m_shownPlace == windowPlace().topLeft())
        return;
    WindowPlaces::current().setPlace(objectName(), windowPlace());
}

void VekForm::goToRememberedPlace()
{
    const WindowPlaces& places = WindowPlaces::current();
    if (places.has(objectName())) {
        const QRect r = places.place(objectName());
        QWidget* f = frame();
        // A window of fixed size keeps it; only the place is the user's.
        if (f->minimumSize() != f->maximumSize()) {
            setFormWidth(r.width());
            setFormHeight(r.height());
        }
        QRect room;
        if (m_frame && f->parentWidget())
            room = f->parentWidget()->rect();
        else if (f->screen())
            room = f->screen()->availableGeometry();
        const QRect outer(r.topLeft(), m_frame ? f->size() : f->frameGeometry().size());
        const QPoint at = room.isEmpty() ? outer.topLeft() : placeOnto(outer, room);
        setFormLeft(at.x());
        setFormTop(at.y());
    }
    m_shownPlace = windowPlace().topLeft();
}

bool VekForm::isFormVisible() const
{
    return !frame()->isHidden();
}

void VekForm::fitToFont()
{
    // A window whose layout places its controls fits them by itself.
    if (layout()) {
        showStartOfTexts();
        return;
    }
    watchForRefit();
    m_fitting = true;
    const QSize growth = fitToText(*this);
    // The window grows by as much as its controls spread; a size its code set since is its new design.
    const QSize now(formWidth(), formHeight());
    if (!m_fittedSize || *m_fittedSize != now)
        m_designSize = now;
    const QSize fitted = m_designSize + growth;
    if (fitted != now) {
        // A window of fixed size keeps a fixed size, the one its controls need.
        QWidget* f = frame();
        const bool fixed = f->minimumSize() == f->maximumSize();
        if (fixed) {
            f->setMinimumSize(0, 0);
            f->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        }
        setFormWidth(fitted.width());
        setFormHeight(fitted.height());
        if (fixed)
            f->setFixedSize(f->size());
    }
    m_fittedSize = QSize(formWidth(), formHeight());
    keepAccessKeysUnique();
    m_fitting = false;
    showStartOfTexts();
}

void VekForm::keepAccessKeysUnique()
{
    const char* const ownText = "vekAccessText";
    // The buttons in stacking order: the one in front (a picker shown over the window) keeps a key that
    // two shown buttons share; the other shows its caption without it until the first is hidden again.
    QHash<QChar, QAbstractButton*> holder;
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    for (QAbstractButton* b : buttons) {
        const QVariant own = b->property(ownText);
        // A caption the window's code set since is the button's own again.
        if (own.isValid() && QString(own.toString()).remove(u'&') != b->text())
            b->setProperty(ownText, QVariant());
    }
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        QAbstractButton* b = *it;
        const QVariant own = b->property(ownText);
        const QString text = own.isValid() ? own.toString() : b->text();
        const qsizetype amp = text.indexOf(u'&');
        if (amp < 0 || amp + 1 >= text.size()) {
            continue;
        }
        const QChar key = text.at(amp + 1).toLower();
        const bool clash = !b->isHidden() && holder.contains(key);
        if (!b->isHidden() && !clash)
            holder.insert(key, b);
        if (clash && !own.isValid()) {
            b->setProperty(ownText, text);
            b->setText(QString(text).remove(amp, 1));
        } else if (!clash && own.isValid()) {
            b->setText(text);
            b->setProperty(ownText, QVariant());
        }
    }
}

void VekForm::watchForRefit()
{
    if (m_watching)
        return;
    m_watching = true;
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        watchChild(w);
}

void VekForm::watchChild(QWidget* w)
{
    w->installEventFilter(this);
    // A box that shows and takes nothing is no stop for Tab.
    if (auto* box = qobject_cast<QLineEdit*>(w); box && box->isReadOnly())
        box->setFocusPolicy(Qt::ClickFocus);
    // A value shown in a box must be seen whole.
    if (auto* box = qobject_cast<QLineEdit*>(w))
        connect(box, &QLineEdit::textChanged, this, [this] { refitLater(); });
}

bool VekForm::eventFilter(QObject* watched, QEvent* event)
{
    // The frame is compared by address only: as it is destroyed it still sends events, when it is no
    // longer a QMdiSubWindow.
    if (watched == m_frameObject) {
        const QEvent::Type t = event->type();
        if (t == QEvent::MouseButtonPress)
            m_dragFrom = static_cast<QWidget*>(watched)->geometry();
        else if (t == QEvent::MouseButtonRelease && m_dragFrom) {
            if (*m_dragFrom != static_cast<QWidget*>(watched)->geometry())
                WindowPlaces::current().setPlace(objectName(), windowPlace());
            m_dragFrom.reset();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (m_watching && !m_fitting) {
        const QEvent::Type t = event->type();
        if (watched == this) {
            // A label or button given another text asks its parent for room.
            if (t == QEvent::LayoutRequest)
                refitLater();
            else if (t == QEvent::ChildAdded) {
                auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
                if (child)
                    watchChild(child);
            }
        } else if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide ||
                   t == QEvent::FontChange || t == QEvent::FocusOut) {
            refitLater();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VekForm::refitLater()
{
    if (m_refitPending || !isFormVisible())
        return;
    m_refitPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refitPending = false;
            if (isFormVisible())
                fitToFont();
        },
        Qt::QueuedConnection);
}

void VekForm::showStartOfTexts()
{
    // Boxes filled by the show handler would show the end of a text wider than they are.
    for (QLineEdit* box : findChildren<QLineEdit*>())
        if (!box->hasFocus())
            box->setCursorPosition(0);
}

void VekForm::keepOnScreen()
{
    QWidget* f = frame();
    // A child window lies in the frame's client area, which scrolls to what does not fit; a top-level
    // window on the screen's free area, title bar included.
    const QRect outer = m_frame ? f->geometry() : f->frameGeometry();
    // The client area of a main window not yet shown has no size of its own yet.
    QRect room;
    if (m_frame) {
        if (f->parentWidget() && f->parentWidget()->isVisible())
            room = f->parentWidget()->rect();
    } else if (f->screen())
        room = f->screen()->availableGeometry();
    if (room.isEmpty() || outer.bottom() <= room.bottom())
        return;
    setFormTop(std::max(room.top(), room.bottom() + 1 - outer.height()));
}

void VekForm::LoadDefaultValues()
{
    if (applySavedFont(*this))
        spreadFont(*this);
}
