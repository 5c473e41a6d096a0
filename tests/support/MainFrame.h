#pragma once
#include <QPoint>
#include <QSize>

// The main frame as VeK_menu, at a fixed place and size, for tests of the work windows. Deleting it
// deletes the windows added to it and clears VeK_menu. Declare it after the test's TestDb, so that the
// windows are gone before the database file is.
class MainFrame {
public:
    explicit MainFrame(QSize size = {1400, 700}, QPoint place = {30, 40});
    ~MainFrame();
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // Adds a work window as start-up does: into the frame, then its create handler runs.
    template <typename Form> Form* add(Form* form)
    {
        addChild(form);
        form->FormCreate();
        return form;
    }

private:
    void addChild(class VekForm* form);
};
