/*
 * Formats the lines the simulated devices write, turns wire bytes into readable log text, and cuts
 * the panel's byte stream into frames. FrameReader is a three-state machine (outside a frame,
 * inside one, skipping an overlong one) that keeps only the pending body and a capped sample of
 * junk between calls to feed.
 */
#include "Wire.h"

#include "platform/common/Win1251.h"

namespace devsim {

QByteArray formatLine(const QByteArray& text, LineStyle style) {
    QByteArray line;
    // At most one "!" and two end bytes are added to the text.
    line.reserve(text.size() + 3);
    if (style.bang)
        line += '!';
    line += text;
    line += style.crlf ? "\r\n" : "\r";
    return line;
}

QString escapeForLog(const QByteArray& bytes, qsizetype maxBytes) {
    QString out;
    const qsizetype shown = std::min(bytes.size(), maxBytes);
    out.reserve(shown + 8);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r') {
            out += QLatin1String("\\r");
        } else if (byte == '\n') {
            out += QLatin1String("\\n");
        } else if (byte == '\\') {
            out += QLatin1String("\\\\");
        } else if (byte < 0x20 || byte == 0x7F || byte == 0x98) {
            // 0x98 has no letter in the code page and decodes to a C1 control character.
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        } else {
            out += Win1251::toChar(byte);
        }
    }
    if (shown < bytes.size())
        out += QLatin1String("...");
    return out;
}

QList<FrameReader::Event> FrameReader::feed(const QByteArray& bytes) {
    QList<Event> events;
    for (const char byte : bytes) {
        switch (m_state) {
        case State::Outside:
            if (byte == '!') {
                flushJunk(events);
                m_state = State::InFrame;
            } else {
                addJunk(byte);
            }
            break;
        case State::InFrame:
            if (byte == '!') {
                // The panel never sends "!" inside a frame: what came before was cut off.
                flushJunk(events);
                // The size counts the cut-off body and its opening "!"; the state stays InFrame
                // because this "!" opens the next frame.
                events.append({Event::Junk, '!' + m_body.left(JunkShown), m_body.size() + 1});
                m_body.clear();
            } else if (byte == '\r') {
                // The size adds the "!" and the "\r", so "!AB\r" gives body "AB" and size 4.
                events.append({Event::Frame, m_body, m_body.size() + 2});
                m_body.clear();
                m_state = State::Outside;
            } else if (m_body.size() >= MaxFrame) {
                events.append({Event::Overlong, '!' + m_body.left(JunkShown), m_body.size() + 2});
                m_body.clear();
                m_state = State::Skipping;
            } else {
                m_body += byte;
            }
            break;
        // Skipped bytes are neither kept nor reported; a "!" starts a fresh frame at once.
        case State::Skipping:
            if (byte == '!')
                m_state = State::InFrame;
            else if (byte == '\r')
                m_state = State::Outside;
            break;
        }
    }
    // Junk is reported at the end of every chunk, so one run split over two reads gives two Junk
    // events.
    flushJunk(events);
    return events;
}

void FrameReader::addJunk(char byte) {
    // Only the first JunkShown bytes are kept, while the count covers the whole run.
    if (m_junk.size() < JunkShown)
        m_junk += byte;
    ++m_junkSize;
}

void FrameReader::flushJunk(QList<Event>& events) {
    if (m_junkSize == 0)
        return;
    events.append({Event::Junk, m_junk, m_junkSize});
    m_junk.clear();
    m_junkSize = 0;
}

} // namespace devsim
