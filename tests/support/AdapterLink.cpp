#include "AdapterLink.h"

#include <QFile>

PtyPair& AdapterLink::plug(const std::function<void(const QString& node)>& beforeLink) {
    unplug();
    m_device = std::make_unique<PtyPair>();
    if (beforeLink)
        beforeLink(m_device->slavePath());
    relink(m_path, m_device->slavePath());
    return *m_device;
}

void AdapterLink::unplug() {
    if (!m_device)
        return;
    QFile::remove(m_path);
    m_device.reset();
}

bool AdapterLink::pointNowhere() {
    unplug();
    return relink(m_path, m_path + QStringLiteral(".nowhere"));
}

bool AdapterLink::relink(const QString& link, const QString& target) {
    QFile::remove(link);
    return QFile::link(target, link);
}
