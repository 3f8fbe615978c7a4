#pragma once

#include <QString>

// Cuts received characters into lines: a line starts after "!" (or after the previous line's end)
// and ends at "\r"; a "\n" right after the "\r" belongs to the line end.
class RxFraming {
public:
    // A longer line is dropped whole; framing starts again at the next "!" or "\r".
    static constexpr qsizetype MaxLine = 1024;

    // Feeds one character; calls onLine(line) when it completes a line.
    template <typename OnLine> void Feed(QChar ch, OnLine&& onLine) {
        RxCurrent = ch;
        const bool afterLineEnd = m_afterLineEnd;
        m_afterLineEnd = false;
        if (ch == u'\n' && afterLineEnd) {
            RxCurrent.clear();
            return;
        }
        if (ch == u'!') {
            RxLine.clear();
            RxCurrent.clear();
            m_overflow = false;
            return;
        }
        if (ch == u'\r') {
            const bool complete = !m_overflow;
            m_overflow = false;
            m_afterLineEnd = true;
            if (complete) {
                // Handed over by value and emptied first, so a handler sees a clean state.
                const QString line = std::move(RxLine);
                RxLine.clear();
                onLine(line);
            } else {
                RxLine.clear();
            }
            return;
        }
        if (m_overflow)
            return;
        if (RxLine.size() >= MaxLine) {
            m_overflow = true;
            RxLine.clear();
            return;
        }
        RxLine += ch;
    }

    // Characters of the line being received; never holds "!" and never more than MaxLine.
    QString RxLine;
    // The character taken last; empty after a "!" or a line-end "\n".
    QString RxCurrent;

private:
    bool m_overflow = false;
    bool m_afterLineEnd = false;
};
