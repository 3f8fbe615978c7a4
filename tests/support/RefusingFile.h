#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

// A settings file made to refuse writes for real, in one of two ways that bind root as well:
// "chmod 444" (a read-only file, which the settings files refuse even to root) or "chattr +i"
// (immutable). Writable again when this goes.
class RefusingFile {
public:
    RefusingFile(QString path, const QString& how) : m_path(std::move(path)) {
        if (how == QLatin1String("chmod 444")) {
            m_made = QFile::setPermissions(m_path,
                                           QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        } else if (how == QLatin1String("chattr +i")) {
            m_made =
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
            m_unsupported = !m_made;
        }
    }
    ~RefusingFile() { QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path}); }
    RefusingFile(const RefusingFile&) = delete;
    RefusingFile& operator=(const RefusingFile&) = delete;

    bool made() const { return m_made; }
    // The file system cannot make a file immutable: the test has nothing to try.
    bool unsupported() const { return m_unsupported; }

private:
    QString m_path;
    bool m_made = false;
    bool m_unsupported = false;
};
