#pragma once

#include <QTranslator>

#include <memory>

// Qt's own texts in the window (context menus of the edit fields and the scroll bar, standard
// buttons) in Russian, like the rest of it, from Qt's translation files. Returns the installed
// translator, which stays in use while it lives; nullptr when none is found, and Qt's texts stay
// English.
std::unique_ptr<QTranslator> InstallQtTranslation();
