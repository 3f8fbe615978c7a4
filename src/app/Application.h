#pragma once

#include <QApplication>
#include <QTranslator>

#include <memory>

// The application object: speaks Russian in Qt's own texts while it lives, runs the message loop
// and shows any failure that leaves an event handler in the error box, after which the loop goes
// on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Qt's translation, installed as the application starts; none when it is not installed.
    std::unique_ptr<QTranslator> m_qtTexts;
};
