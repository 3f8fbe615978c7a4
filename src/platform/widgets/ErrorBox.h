#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one way the program reports a failure: a modal stop box titled after the executable.
namespace ErrorBox {

// Adds "." when the message's last byte (Windows-1251) is above "."; in a message of several
// lines, to each line by the same rule.
QString Text(const QString& message);
// The executable's file name without folder and from its first "." on; every character after
// the first in lower case.
QString Title(const QString& executablePath);

// Shows the box for a message; returns when the operator has closed it. One box per failure at
// a time: while a box with the same text is open, the failure adds no box and this returns at
// once. A control held down (a scroll bar's or a button's auto-repeat) is let go as the box
// opens.
void Show(const QString& message);
// Shows the box for a caught exception: its message, or an empty text for a foreign one.
void Show(std::exception_ptr failure);

// Replaces the box, e.g. with a recorder in tests; an empty function restores the real box.
using Presenter = std::function<void(const QString& title, const QString& text)>;
void SetPresenter(Presenter presenter);

// Runs a handler and shows whatever it throws; the program carries on.
template <typename F> void Guard(F&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        Show(std::current_exception());
    }
}

} // namespace ErrorBox
