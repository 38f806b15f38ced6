// The client's main window.
#include "common/mainwindow.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("zarn"));
    resize(1280, 800);
    // Calling resize before showMaximized makes 1280 by 800 the normal size the window returns to
    // when restored.
    showMaximized();
}

MainWindow::~MainWindow() = default;
