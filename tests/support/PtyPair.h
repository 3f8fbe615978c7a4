#pragma once

#include <QByteArray>
#include <QString>

// A real pseudo-terminal for tests: the product opens the slave by its path, the test plays the
// devices on the master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0; }
    const QString& slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes all bytes to the master.
    bool write(const QByteArray& bytes);
    // Everything readable now, without waiting.
    QByteArray readAvailable();
    // Reads until at least `count` bytes have come or the time is up (the event loop is kept
    // running meanwhile, so the product can write).
    QByteArray readAtLeast(qsizetype count, int timeoutMs = 3000);
    // Everything collected so far by readAvailable calls, for QTRY_* checks.
    const QByteArray& received();
    void clearReceived() { m_received.clear(); }
    // The device goes away: closes the master.
    void closeMaster();
    // The line hangs up and the device stays, as a modem's carrier drop leaves it: whatever has
    // the slave open reads its end, and the node opens again at once. Needs CAP_SYS_ADMIN.
    bool hangUp();

private:
    int m_master = -1;
    QString m_slavePath;
    QByteArray m_received;
};
