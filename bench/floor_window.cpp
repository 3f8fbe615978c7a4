// The floor for start-up and memory: the least a Qt 6 Widgets program with the panel's sequence
// can do. A modal dialog with one OK button, then one empty window, both of the panel's sizes.
//   floor_window DIALOG_W DIALOG_H MAIN_W MAIN_H
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv) {
    auto arg = [&](int i, int fallback) { return argc > i ? std::atoi(argv[i]) : fallback; };
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("Floor setup"));
        dialog.setFixedSize(arg(1, 300), arg(2, 200));
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        ok->move(10, 10);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.exec();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor main"));
    window.setFixedSize(arg(3, 473), arg(4, 398));
    window.show();
    return QApplication::exec();
}
