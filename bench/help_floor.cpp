// SPDX-License-Identifier: MIT
// The help box's floor: a plain Qt Widgets window whose F1 opens a bare modal Qt dialog.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

// Shows one main window and waits in the event loop; each F1 activation builds a new dialog, so a
// press pays for making the box as well as mapping it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setCentralWidget(new QWidget(&window));
    window.move(51, 75);
    window.resize(708, 417);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    QObject::connect(help, &QShortcut::activated, [&window] {
        QDialog box(&window);
        box.setWindowTitle(QStringLiteral("Floor"));
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(new QLabel(QStringLiteral("Help"), &box));
        auto* ok = new QPushButton(QStringLiteral("OK"), &box);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        layout->addWidget(ok);
        // Runs a nested event loop until OK or Escape ends it; the box then leaves scope and takes
        // its label and button along.
        box.exec();
    });
    window.show();
    return app.exec();
}
