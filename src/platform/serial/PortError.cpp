/*
 * Builds every text the operator reads about the serial port, and the EComPort exceptions that
 * carry them. First lines come from WithCode, which appends the system's error code, and
 * OpenFailedText may add an explanation as a second line. The Why functions build those
 * explanations from fixed sentences, filling in the port, group, owner, mode or process. Printable
 * turns foreign bytes into one escaped, length-limited line by decoding UTF-8 itself.
 */
#include "platform/serial/PortError.h"

#include "platform/common/Escapes.h"

#include <cstring>

namespace PortError {

QString WithCode(const char* text, int winCode) {
    // The code is printed in decimal: WithCode("ReadFile function failed", 5) gives "ReadFile
    // function failed (win error code: 5)".
    return QStringLiteral("%1 (win error code: %2)").arg(QLatin1String(text)).arg(winCode);
}

QString OpenFailedText(int winCode, const QString& explanation) {
    QString text = WithCode("Unable to open com port", winCode);
    // An empty explanation leaves the first line alone, with no trailing line break; otherwise the
    // two lines are joined by one newline.
    if (!explanation.isEmpty())
        text += QLatin1Char('\n') + explanation;
    return text;
}

EComPort OpenFailed(TPortCause cause, int winCode, const QString& explanation) {
    return EComPort(OpenFailedText(winCode, explanation), cause);
}

void RefuseOpen(TPortCause cause, int winCode, const QString& explanation) {
    throw OpenFailed(cause, winCode, explanation);
}

EComPort SettingRefused(int winCode) {
    return EComPort(WithCode("SetCommState function failed", winCode));
}

QString WriteFailedText(int winCode) {
    return WithCode("WriteFile function failed", winCode);
}

QString ReadFailedText(int winCode) {
    return WithCode("ReadFile function failed", winCode);
}

EComPort LoadFailed(const QString& detail) {
    // detail is appended with no separator, so a detail meant as a second line must bring its own
    // line break; an empty detail leaves the bare text.
    return EComPort(QStringLiteral("Failed to load settings") + detail);
}

EComPort StoreFailed(const QString& detail) {
    return EComPort(QStringLiteral("Failed to store settings") + detail);
}

namespace {

// Characters that would change how the rest of the line reads or where it breaks.
bool mustEscape(char32_t c) {
    // C0 controls, DEL and the C1 range are caught by number before the category lookup, which
    // handles the rest: U+202E is Other_Format and is escaped, while U+00E9 is a letter and
    // passes.
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // direction marks and overrides, zero-width characters
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The code point of the UTF-8 sequence at raw[i], and its length; 0 when the bytes there are no
// valid, shortest-form sequence.
int decodeUtf8(QByteArrayView raw, qsizetype i, char32_t& c) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(raw[k]); };
    const unsigned char lead = byte(i);
    int length = 0;
    char32_t min = 0;
    // The lead byte fixes the length and the bits it carries: 110xxxxx, 1110xxxx and 11110xxx
    // start 2-, 3- and 4-byte sequences; a stray continuation byte (10xxxxxx) or 0xf8 and above
    // falls to the else.
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2;
        c = lead & 0x1f;
        // min is the smallest code point that needs this many bytes, so an overlong form such as
        // C0 80, which decodes to 0, is refused below.
        min = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        c = lead & 0x0f;
        min = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        c = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of raw is refused before any continuation byte is read, so
    // raw is never indexed past its size.
    if (i + length > raw.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xe9, at least
        // 0x80, so 2 is returned.
        c = (c << 6) | (byte(i + k) & 0x3f);
    }
    // Values past U+10FFFF and UTF-16 surrogate code points are refused too, so every accepted c
    // is a Unicode scalar value.
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    return length;
}

// A file mode as ls and chmod write it: four octal digits.
QString modeText(unsigned mode) {
    // The width is a minimum with zero fill: 0660 gives "0660", 04 gives "0004"; a mode with bits
    // above 07777 comes out longer.
    return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
}

// The system's own words for an error number.
QString reasonOf(int errorNumber) {
    // strerror's text is in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(strerror(errorNumber));
}

} // namespace

QString Printable(QByteArrayView raw, int maxChars) {
    QString shown;
    int count = 0;
    qsizetype i = 0;
    while (i < raw.size()) {
        char32_t c = 0;
        // An invalid sequence is escaped one byte at a time and decoding resumes at the next byte,
        // so one bad byte cannot swallow valid text after it.
        const int length = decodeUtf8(raw, i, c);
        QString piece;
        if (length == 0)
            piece = Escapes::Sequence(static_cast<unsigned char>(raw[i]));
        else if (c == '\\')
            piece = QStringLiteral("\\\\");
        else if (mustEscape(c))
            piece = Escapes::Sequence(c);
        else
            piece = QString::fromUcs4(&c, 1);
        // The limit counts pieces, not QChars: a multi-character escape counts as one. The check
        // precedes appending, so "..." marks only dropped text: with maxChars 2, "ab" stays "ab"
        // while "abc" becomes "ab...". Empty input gives an empty string.
        if (count + 1 > maxChars) {
            shown += QStringLiteral("...");
            break;
        }
        shown += piece;
        ++count;
        i += length == 0 ? 1 : length;
    }
    return shown;
}

namespace Why {

QString NoPortChosen() {
    return QStringLiteral("No port is chosen. Choose one in the \"Setup\" dialog.");
}

QString NoSuchPort(const QString& port) {
    return QStringLiteral("There is no port %1. Check that the adapter is plugged in, or choose "
                          "another port.")
        .arg(port);
}

QString LinkLeadsNowhere(const QString& port, const QString& target) {
    return QStringLiteral("%1 leads to %2, which does not exist. Check that the adapter is "
                          "plugged in, or choose another port.")
        .arg(port, target);
}

QString Folder(const QString& port) {
    return QStringLiteral("%1 is a folder, not a serial port.").arg(port);
}

QString NotSerialPort(const QString& port) {
    return QStringLiteral("%1 is not a serial port.").arg(port);
}

QString SystemError(const QString& path, int errorNumber) {
    return QStringLiteral("%1: %2.").arg(path, reasonOf(errorNumber));
}

QString JoinGroup(const QString& port, const QString& group) {
    return QStringLiteral("You have no permission to use %1. Add your user to the group \"%2\" "
                          "(sudo adduser $USER %2), then log out and log in again.")
        .arg(port, group);
}

QString NewLoginNeeded(const QString& port, const QString& group) {
    return QStringLiteral("You have no permission to use %1 yet: your user is in the group "
                          "\"%2\", but this session began before it was added. Log out and log "
                          "in again, then start the panel again.")
        .arg(port, group);
}

QString GroupHasNoRights(const QString& port, const QString& group, const QString& owner,
                         const QString& ownerGroup, unsigned mode) {
    // The multi-argument arg fills %1 to %5 by number, not by their order in the text, so the
    // group (%2) may appear twice after the owner fields.
    return QStringLiteral("You have no permission to use %1 yet: it belongs to %3:%4 with mode "
                          "%5, which gives your group \"%2\" no access. Right after an adapter is "
                          "plugged in this settles within seconds; if it lasts, the system's "
                          "device rules do not give the port to \"%2\".")
        .arg(port, group, owner, ownerGroup, modeText(mode));
}

QString GivenToNoGroup(const QString& port, const QString& owner, const QString& ownerGroup,
                       unsigned mode) {
    return QStringLiteral("You have no permission to use %1: it belongs to %2:%3 with mode %4, "
                          "which gives its group no access, so joining a group would not help. No "
                          "device rule of the system gives this port to a group: ask an "
                          "administrator to add a udev rule for it, or to grant you access.")
        .arg(port, owner, ownerGroup, modeText(mode));
}

QString RefusedInGroup(const QString& port, const QString& group) {
    return QStringLiteral("You have no permission to use %1, although you are in its group "
                          "\"%2\". Ask an administrator to check the device's access rights.")
        .arg(port, group);
}

QString InUseBy(const QString& port, qint64 pid, const QString& program) {
    // The multi-argument arg takes only strings, hence QString::number for the pid there.
    const QString who = program.isEmpty()
                            ? QStringLiteral("process %1").arg(pid)
                            : QStringLiteral("%1 (process %2)").arg(program, QString::number(pid));
    return QStringLiteral("%1 is in use by %2. Close that program or choose another port.")
        .arg(port, who);
}

QString BusyWithoutHolder(const QString& port) {
    return QStringLiteral("%1 is busy, but no program that you can see has it open: a program "
                          "of another user may hold it, or a program that ended left it marked "
                          "for its sole use. Unplug the adapter and plug it in again, or choose "
                          "another port.")
        .arg(port);
}

QString LockedByAnother(const QString& port, const QString& lockPath) {
    return QStringLiteral("%1 is locked by another program (lock file %2). Close that program or "
                          "choose another port.")
        .arg(port, lockPath);
}

QString StaleLockOfOtherUser(const QString& lockPath, qint64 pid) {
    return QStringLiteral("The lock file %1 was left by process %2, which no longer runs. Ask an "
                          "administrator to delete it, then try again.")
        .arg(lockPath, QString::number(pid));
}

QString ReusedLockOfOtherUser(const QString& lockPath, qint64 pid, const QString& program) {
    const QString who =
        program.isEmpty()
            ? QStringLiteral("process %1").arg(pid)
            : QStringLiteral("process %1 (now %2)").arg(QString::number(pid), program);
    return QStringLiteral("The lock file %1 names %2, which does not use the port. Ask an "
                          "administrator to delete it, then try again.")
        .arg(lockPath, who);
}

QString LockNotAFile(const QString& lockPath, const QString& what) {
    return QStringLiteral("The lock file %1 is %2, not a lock. Ask an administrator to delete "
                          "it, then try again.")
        .arg(lockPath, what);
}

QString LockUnreadable(const QString& lockPath, int errorNumber) {
    return QStringLiteral("The lock file %1 cannot be read (%2), so whether a program holds the "
                          "port cannot be told. Ask an administrator to check it.")
        .arg(lockPath, reasonOf(errorNumber));
}

QString LockNamesNoProcess(const QString& lockPath) {
    return QStringLiteral("The lock file %1 names no process that could hold the port. Ask an "
                          "administrator to delete it, then try again.")
        .arg(lockPath);
}

} // namespace Why

} // namespace PortError
