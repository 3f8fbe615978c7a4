/*
 * Produces the flood one unit per call from a seeded generator: mostly formatted reply lines, some
 * alarm lines and raw noise. The kind of each unit is reported through the optional pointer so the
 * caller can count them.
 */
#include "Flood.h"

namespace devsim {

FloodSource::FloodSource(quint64 seed, bool alarms, QByteArray board, LineStyle style)
    : m_rng(seed ^ 0xF100D5EEDull), m_alarms(alarms), m_board(std::move(board)), m_style(style) {}

QByteArray FloodSource::next(Kind* kind) {
    const auto pick = m_rng() % 10;
    // Out of ten draws, 0-5 give a reply, 6-7 noise and 8-9 an alarm. With alarms off, the alarm
    // share becomes replies.
    Kind what = pick < 6 ? Kind::Reply : pick < 8 ? Kind::Noise : Kind::Alarm;
    if (what == Kind::Alarm && !m_alarms)
        what = Kind::Reply;
    if (kind)
        *kind = what;

    switch (what) {
    case Kind::Alarm:
        return formatLine("SENSOR" + QByteArray::number(1 + m_rng() % 4) + m_board, m_style);
    case Kind::Noise: {
        QByteArray noise(1 + static_cast<qsizetype>(m_rng() % 16), Qt::Uninitialized);
        for (char& byte : noise) {
            char c;
            do {
                c = static_cast<char>(m_rng() & 0xFF);
            } while (c == '!' || c == '\r' || (c >= 'A' && c <= 'Z'));
            byte = c;
        }
        return noise;
    }
    case Kind::Reply:
        break;
    }
    switch (m_rng() % 4) {
    case 0:
        return formatLine("LEDON", m_style);
    case 1:
        return formatLine("LEDOFF", m_style);
    default:
        // Half of the replies are temperatures from 15 to 45 padded to three digits, such as
        // "TEMP023".
        return formatLine("TEMP" + QByteArray::number(15 + m_rng() % 31).rightJustified(3, '0'),
                          m_style);
    }
}

} // namespace devsim
