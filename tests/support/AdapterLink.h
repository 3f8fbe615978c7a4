#pragma once

#include "PtyPair.h"

#include <QString>

#include <functional>
#include <memory>

// An adapter as the panel meets it behind a stable name: a link in a test folder that leads to a
// real pseudo-terminal, unplugged and plugged in again as the system does it.
class AdapterLink {
public:
    explicit AdapterLink(QString linkPath) : m_path(std::move(linkPath)) {}
    ~AdapterLink() { unplug(); }
    AdapterLink(const AdapterLink&) = delete;
    AdapterLink& operator=(const AdapterLink&) = delete;

    // The name the panel opens.
    const QString& path() const { return m_path; }
    // The device plugged in now, or nullptr.
    PtyPair* device() const { return m_device.get(); }

    // Plugs in a new device: a fresh pseudo-terminal, set up by beforeLink (e.g. made root-only)
    // while the link does not lead to it yet, then the link pointed at it.
    PtyPair& plug(const std::function<void(const QString& node)>& beforeLink = {});
    // Unplugs: the link goes first, since the pseudo-terminal number that closing frees may be
    // taken at once by a test running beside this one, which the link must not lead to; then the
    // device goes away.
    void unplug();
    // The link leads to a device that does not exist: an adapter not plugged in yet.
    bool pointNowhere();

    // Points a link at a path, replacing what it pointed at.
    static bool relink(const QString& link, const QString& target);

private:
    QString m_path;
    std::unique_ptr<PtyPair> m_device;
    QString m_lastPath;                // the device unplugged last
    std::unique_ptr<PtyPair> m_spacer; // holds that device's number while it would come back
};
