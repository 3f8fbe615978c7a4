#pragma once

#include "PtyPair.h"
#include "app/ModuleState.h"
#include "app/Unit1.h"
#include "platform/serial/ComPort.h"
#include "platform/widgets/ErrorBox.h"

#include <QStringList>

#include <memory>

// The real main window with its port opened on a pseudo-terminal, and error boxes recorded
// instead of shown.
struct FormFixture {
    PtyPair pty;
    ModuleState state;
    std::unique_ptr<TForm1> form;
    QStringList errors; // "title|text" of each box, in order

    explicit FormFixture(bool openPort = true) {
        ErrorBox::SetPresenter(
            [this](const QString& title, const QString& text) { errors << title + "|" + text; });
        form = std::make_unique<TForm1>(state);
        TComPortSettings s;
        s.Port = pty.slavePath();
        form->ComPort->SetSettings(s);
        if (openPort)
            form->ComPort->Open();
    }
    ~FormFixture() {
        form.reset();
        ErrorBox::SetPresenter({});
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
