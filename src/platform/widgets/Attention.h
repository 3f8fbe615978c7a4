#pragma once

#include <functional>

class QWidget;

// Asks the window system to draw the operator to a window that is minimised or not active (its
// task-bar entry flashes); a window in front is left alone.
namespace Attention {

void Request(QWidget* window);

// Replaces the window-system call, e.g. with a recorder in tests; an empty function restores it.
using Handler = std::function<void(QWidget* window)>;
void SetHandler(Handler handler);

} // namespace Attention
