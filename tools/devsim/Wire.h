#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace devsim {

// How the simulated devices end and open their lines; the fault modes change both.
struct LineStyle {
    bool bang = true;  // lines open with "!"
    bool crlf = false; // lines end "\r\n" instead of "\r"
};

// One line as the devices put it on the wire.
QByteArray formatLine(const QByteArray& text, LineStyle style);

// Windows-1251 bytes as UTF-8 text for the log, control characters escaped (\r, \n, \xNN) and a
// backslash doubled. At most maxBytes are shown; a longer text ends in "...".
QString escapeForLog(const QByteArray& bytes, qsizetype maxBytes = 160);

// Cuts the bytes coming from the panel into frames "!" body "\r". Bytes outside a frame are junk;
// a frame longer than MaxFrame is dropped, so endless input never grows the pending frame.
class FrameReader {
public:
    static constexpr qsizetype MaxFrame = 256;
    // Junk is reported with its first bytes only.
    static constexpr qsizetype JunkShown = 64;

    // A frame, a run of junk, or a frame dropped for its length.
    struct Event {
        enum Kind { Frame, Junk, Overlong };
        Kind kind;
        QByteArray bytes; // Frame: the body without "!" and "\r"; otherwise the first bytes
        qsizetype size;   // how many bytes the event stands for
    };

    // Feeds received bytes; junk still pending at the end of the chunk is reported too, so each
    // read gives at most a few log lines.
    QList<Event> feed(const QByteArray& bytes);

    // Bytes kept for the frame being received.
    qsizetype pending() const { return m_body.size(); }

private:
    enum class State { Outside, InFrame, Skipping };
    void addJunk(char byte);
    void flushJunk(QList<Event>& events);

    State m_state = State::Outside;
    QByteArray m_body;
    QByteArray m_junk;
    qsizetype m_junkSize = 0;
};

} // namespace devsim
