#pragma once

#include <QApplication>

// The application object: runs the message loop and shows any failure that leaves an event
// handler in the error box, after which the loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
