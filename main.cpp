// Entry of zarn: brings the client up in order and takes it down again.
#include "common/mainwindow.h"

#include <QApplication>

void zarnInitResources();

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zarnInitResources();
    MainWindow window;
    window.show();
    return app.exec();
}
