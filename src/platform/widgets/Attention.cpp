#include "platform/widgets/Attention.h"

#include <QApplication>
#include <QWidget>

namespace Attention {
namespace {

Handler& handler() {
    static Handler h;
    return h;
}

} // namespace

void Request(QWidget* window) {
    window = window->window();
    if (window->isActiveWindow() && !window->isMinimized())
        return;
    if (handler()) {
        handler()(window);
        return;
    }
    // Until the operator comes back to the window.
    QApplication::alert(window, 0);
}

void SetHandler(Handler h) {
    handler() = std::move(h);
}

} // namespace Attention
