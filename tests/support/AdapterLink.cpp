#include "AdapterLink.h"

#include <QFile>

PtyPair& AdapterLink::plug(const std::function<void(const QString& node)>& beforeLink) {
    unplug();
    m_device = std::make_unique<PtyPair>();
    // A replugged adapter is a new device node. A pseudo-terminal number freed a moment ago comes
    // back as the same node (same number, same inode, and the same time stamp within a clock
    // tick), which no real replug gives: that number is held aside and the next one is taken.
    if (m_device->slavePath() == m_lastPath) {
        m_spacer = std::move(m_device);
        m_device = std::make_unique<PtyPair>();
    } else {
        m_spacer.reset();
    }
    if (beforeLink)
        beforeLink(m_device->slavePath());
    relink(m_path, m_device->slavePath());
    return *m_device;
}

void AdapterLink::unplug() {
    if (!m_device)
        return;
    QFile::remove(m_path);
    m_lastPath = m_device->slavePath();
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
