#pragma once

#include "Wire.h"

#include <QByteArray>

#include <random>

namespace devsim {

// Makes the flood: whole reply lines, alarm lines and short noise, one unit at a time, so that a
// real answer queued between two units is never torn apart. Noise holds no "!", "\r" or capital
// letters, so it can neither end a line nor spell a reply word or an alarm.
class FloodSource {
public:
    enum class Kind { Reply, Alarm, Noise };

    FloodSource(quint64 seed, bool alarms, QByteArray board, LineStyle style);

    QByteArray next(Kind* kind = nullptr);

private:
    std::mt19937_64 m_rng;
    bool m_alarms;
    QByteArray m_board;
    LineStyle m_style;
};

} // namespace devsim
