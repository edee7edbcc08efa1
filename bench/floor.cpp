// SPDX-License-Identifier: MIT
// The start-up floor: the least a Qt Widgets window like the game's costs, with its one-item menu bar.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.menuBar()->addAction(QString::fromUtf8("Βοήθεια"));
    auto* client = new QWidget(&window);
    // One known colour, so the reader can tell when the first frame is on screen.
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    window.setCentralWidget(client);
    window.move(51, 75);
    window.resize(708, 417);
    window.show();
    return app.exec();
}
