#pragma once
#include "forms/FrameHost.h"

#include <QFont>
#include <QMainWindow>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class VekForm;

// The main window: the frame in which the work windows appear, with the menu that shows them, the exit
// button, the display of the saved font, the font command and the help command.
class TVeK_menu : public QMainWindow, public FrameHost {
    Q_OBJECT
public:
    explicit TVeK_menu(QWidget* parent = nullptr);
    ~TVeK_menu() override;
    TVeK_menu(const TVeK_menu&) = delete;
    TVeK_menu& operator=(const TVeK_menu&) = delete;

    // The frame's client area, which holds the child windows.
    QMdiArea* mdiArea() const { return m_mdiArea; }
    // The main window's width and height as its handlers and the other windows use them: those of the
    // client area below the menu bar, in which the exit button, the font display and the child windows lie.
    int formWidth() const;
    int formHeight() const;
    int hostLeft() const override { return x(); }
    int hostTop() const override { return y(); }
    int hostWidth() const override { return width(); }
    int hostFormWidth() const override { return formWidth(); }
    // Makes form a child window of the frame (hidden; closing it only hides it).
    QMdiSubWindow* addChildForm(VekForm* form);

    void FormCreate();
    void FormShow();
    void FormResize();
    void Btn_ExitClick();
    void file_exitClick();
    void ImportClick();
    void chosefontClick();
    void query_VeK_IndexClick();
    void maintain_VeK_idxClick();
    void maintain_AuthorsClick();
    void maintain_subjectsClick();
    void maintain_cross_issue_dateClick();
    void CallBrowserClick();
    void aboutClick();
    void find_articlesClick();
    void undo_last_changeClick();
    void change_historyClick();
    // Every window shows the rows of indexPath again, after an undo wrote to it; a window in the middle
    // of an edit keeps the user's input.
    void showIndexChanges(const QString& indexPath);

    void LoadDefaultValues();
    void SaveDefaultValues();
    // The exit's care: every window writes its edits in progress, and a refusal asks the user. True when
    // the program may end.
    bool mayExit();
    // Keeps the places of the windows the user moved in the settings file.
    void rememberPlaces();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The program ends only when every window lets it go (typed input is written first).
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenu();
    void createClientControls();
    // Btn_Exit centred, its top offset pixels above the window height.
    void centreExitButton(int offset);
    // Centres the exit button 100 pixels up and shows the work window, if there is one.
    void showWorkWindow(VekForm* form);
    // Sizes the font display and the memo to their texts in the font in force.
    void fitClientControls();
    // Gives the font in force to the main window and to every work window, open or hidden.
    void applyFontToEveryWindow();

    QMdiArea* m_mdiArea = nullptr;
    // The offset of the exit button's last placement; none before the first.
    std::optional<int> m_exitOffset;
    QPushButton* Btn_Exit = nullptr;
    QLineEdit* E_font_app = nullptr;
    QLineEdit* E_font_size = nullptr;
    QLabel* L_font = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* M_Patient = nullptr;

    // The font of the last font command of this run; empty until then.
    QString Font_App;
    QString Font_Size;
};

extern TVeK_menu* VeK_menu;
