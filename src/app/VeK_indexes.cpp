/*
 * Configures SQLite before anything can open the database, runs the windows and the event loop,
 * and destroys the windows while the QApplication still exists.
 */
#include "app/Startup.h"
#include "db/Sqlite.h"

#include <QApplication>

int main(int argc, char** argv)
{
    configureSqlite();
    QApplication app(argc, argv);
    startApplication();
    const int result = QApplication::exec();
    destroyApplicationWindows();
    return result;
}
