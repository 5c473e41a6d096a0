/*
 * Keeps the frame in the global VeK_menu, which addChild also uses, so two MainFrame objects must
 * not overlap.
 */
#include "support/MainFrame.h"

#include "app/frm_vek_menu.h"
#include "forms/VekForm.h"

MainFrame::MainFrame(QSize size, QPoint place)
{
    VeK_menu = new TVeK_menu;
    VeK_menu->resize(size);
    VeK_menu->move(place);
}

MainFrame::~MainFrame()
{
    delete VeK_menu;
    VeK_menu = nullptr;
}

void MainFrame::addChild(VekForm* form)
{
    VeK_menu->addChildForm(form);
}
