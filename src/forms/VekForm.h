#pragma once
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class FrameHost;
class QMdiSubWindow;

// The base of every window of the program. A window is created once and then only shown and hidden.
// When it is a child of the main frame, "the window" (its place, size, visibility) is its MDI frame;
// otherwise it is the widget itself. Places are relative to the main frame's client area; widths and heights
// are those of the window's own client area, as designed.
class VekForm : public QWidget {
    Q_OBJECT
public:
    explicit VekForm(QWidget* parent = nullptr);
    ~VekForm() override;

    // What the close command of the window's title bar (its close button, its system menu, Alt+F4, a
    // window manager's close) does: hide the window, or nothing, for a window that only its own Close
    // button hides. A window is never destroyed.
    enum class CloseCommand { Hides, Ignored };
    void setCloseCommand(CloseCommand command) { m_closeCommand = command; }
    CloseCommand closeCommand() const { return m_closeCommand; }

    // Puts the form into an MDI frame; its close command then applies to that frame.
    void attachFrame(QMdiSubWindow* frame);
    QWidget* frame() const;
    // The title bar of the MDI frame: its title and the given buttons only (any of
    // Qt::WindowMinimizeButtonHint, Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint). A top-level
    // window keeps the window manager's title bar.
    void setTitleBarButtons(Qt::WindowFlags buttons);
    // The main window that holds this form; null while it has none.
    void setHost(const FrameHost* host) { m_host = host; }
    const FrameHost* host() const { return m_host; }
    // The host's place and widths, or 0 without a host.
    int hostLeft() const;
    int hostTop() const;
    int hostWidth() const;
    int hostFormWidth() const;

    int formLeft() const;
    int formTop() const;
    int formWidth() const;
    int formHeight() const;
    void setFormLeft(int left);
    void setFormTop(int top);
    void setFormWidth(int width);
    void setFormHeight(int height);

    // Makes the window visible, running FormShow when it changes from hidden to visible (the labels then
    // fit their texts in the font it applied, and the edit boxes show the start of their texts); a window
    // already visible is only brought to the front.
    void showForm();
    void hideForm();
    // The window's place and client size (see WindowPlaces).
    QRect windowPlace() const;
    // Records the place of a top-level window the user moved (a work window's is recorded as the user
    // drags it); called as it is hidden and as the program ends.
    void notePlace();
    bool isFormVisible() const;
    // A window whose bottom lies below the screen (for a child window: below the frame's client area) is
    // moved up until it fits, or up to the top when it is higher than that; it keeps its size.
    void keepOnScreen();

    // Create and show handlers; exceptions are shown by the caller's guard.
    virtual void FormCreate() {}
    virtual void FormShow() {}
    // Asked before the program ends: true when the window may go. A window with typed input writes it
    // first, and may ask the user.
    virtual bool mayClose() { return true; }
    // Applies the saved font to this window and to its pop-up menus and lists.
    virtual void LoadDefaultValues();
    // Fits the controls to the texts they show in the window's font: labels, buttons and boxes grow, and
    // what lies right of them on their row moves on. Runs at every showing and after a change of font.
    void fitToFont();

protected:
    // The first move after the window manager framed a top-level window fits it on the screen again.
    void moveEvent(QMoveEvent* e) override;
    // The close command of a top-level window (a child window's goes to its frame).
    void closeEvent(QCloseEvent* e) override;
    // A control the window's code moved, showed, hid or gave another text is fitted again, once the
    // handler is done.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A window the user placed opens where the user left it, moved onto the room it has now.
    void goToRememberedPlace();
    void watchForRefit();
    // No two shown buttons of the window share an access key.
    void keepAccessKeysUnique();
    void watchChild(QWidget* w);
    void refitLater();
    QMargins frameMargins() const;
    void showStartOfTexts();
    void moveFrame(const QPoint& place);

    QPointer<QMdiSubWindow> m_frame;
    const FrameHost* m_host = nullptr;
    // The place set while a top-level window is hidden. Once such a window has been shown, Qt reports the
    // place of its hidden frame without the frame border until it is shown again, so the place set is kept.
    std::optional<QPoint> m_hiddenPlace;
    bool m_fitWhenFramed = false;
    CloseCommand m_closeCommand = CloseCommand::Hides;
    // The client size the window's code gave last, and the one fitting gave it.
    QSize m_designSize;
    std::optional<QSize> m_fittedSize;
    bool m_watching = false;
    // The frame's geometry when a mouse button went down on it; the place given at the last showing.
    std::optional<QRect> m_dragFrom;
    const QObject* m_frameObject = nullptr;
    std::optional<QPoint> m_shownPlace;
    bool m_fitting = false;
    bool m_refitPending = false;
};
