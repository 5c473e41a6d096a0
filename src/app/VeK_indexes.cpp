#include "app/Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    startApplication();
    const int result = QApplication::exec();
    destroyApplicationWindows();
    return result;
}
