#pragma once

#include "DialogDriver.h"
#include "PtyPair.h"
#include "ScopedSeam.h"
#include "app/ModuleState.h"
#include "app/PanelAssembly.h"
#include "app/Unit1.h"
#include "platform/common/TimeSource.h"
#include "platform/serial/ComPort.h"
#include "platform/widgets/ComSetupDialog.h"
#include "platform/widgets/ErrorBox.h"

#include <QStringList>
#include <QTest>

#include <memory>

// Whether a FormFixture opens the port on its pseudo-terminal, or leaves it closed for the
// start-up or the failure under test.
enum class PortAtStart { Open, Closed };

// The real main window and the application's parts, as the program makes them, with the port
// session's settings on a pseudo-terminal (and the port opened there, unless asked not to), and
// error boxes recorded instead of shown. Everything timed runs on the given clock (a TestClock's,
// which the test turns), or on the real one.
struct FormFixture {
    PtyPair pty;
    ModuleState state;
    TimeSource& time;
    PanelAssembly panel{state, kPortSettingsFile, time};
    QStringList errors; // "title|text" of each box, in order
    // Before the window, so that it records the window's boxes until the window has gone.
    ScopedSeam<ErrorBox::SetPresenter> recordedBoxes{
        [this](const QString& title, const QString& text) { errors << title + "|" + text; }};
    std::unique_ptr<TForm1> form;

    explicit FormFixture(PortAtStart port = PortAtStart::Open,
                         TimeSource& clock = TimeSource::Real())
        : time(clock) {
        form = std::make_unique<TForm1>(panel);
        TComPortSettings s;
        s.Port = pty.slavePath();
        panel.Session.SetSettings(s);
        if (port == PortAtStart::Open)
            panel.Session.Open();
    }

    // The start-up as the program runs it, the set-up dialog answered as a person would: act()
    // may change its lists, then OK, or Cancel when accept is false. Returns how many times the
    // dialog was shown.
    int startUp(bool accept = true, std::function<void(TComSetupFrm&)> act = {}) {
        DialogDriver<TComSetupFrm> dialog(accept, std::move(act));
        form->FormCreate();
        return dialog.shown;
    }

    // A "./test.ini" whose port is the given one (this fixture's pseudo-terminal by default),
    // followed by further lines of the section.
    QByteArray portSettings(const QByteArray& more = {}) const {
        return portSettings(pty.slavePath(), more);
    }
    static QByteArray portSettings(const QString& port, const QByteArray& more = {}) {
        return "[ComPort]\r\nPort=" + port.toUtf8() + "\r\n" + more;
    }

    // A key pressed and released on the window, as the window system delivers it to the widget
    // with the focus.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(form->windowHandle(), k, m);
    }
    // Text typed on the window character by character, as a keyboard layout gives it.
    void type(const QString& text) {
        for (QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, form->windowHandle(), Qt::Key_unknown, QString(ch),
                                {});
    }

    // The frames written since the last call, split at their "\r".
    QStringList frames() {
        const QByteArray bytes = pty.readAvailable();
        QStringList out;
        for (const QByteArray& piece : bytes.split('\r'))
            if (!piece.isEmpty())
                out << QString::fromLatin1(piece) + "\r";
        return out;
    }
};
