#pragma once

#include "ScratchFolder.h"

#include <QDir>

// A scratch folder that is the process's working folder while it lives, since the program names
// its settings files relative to it.
class WorkingFolder : public ScratchFolder {
public:
    WorkingFolder() { QDir::setCurrent(path()); }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_previous = QDir::currentPath();
};
