#include "platform/widgets/Win1251Validator.h"

#include "platform/common/Win1251.h"

#include <algorithm>

namespace {

bool isLineBreak(QChar ch) {
    return ch == u'\r' || ch == u'\n';
}

// What an edit inserted: [begin, end) of the new text took the place of a stretch of the old one,
// and everything around it is old text. An edit leaves the cursor at the end of what was typed or
// pasted, so where equal characters allow several answers, the one that ends there is taken.
struct Inserted {
    qsizetype begin = 0;
    qsizetype end = 0;
};

Inserted inserted(const QString& before, const QString& after, qsizetype cursor) {
    const qsizetype oldSize = before.size();
    const qsizetype newSize = after.size();
    const qsizetype shorter = std::min(oldSize, newSize);
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    const qsizetype oldCursor = cursor + oldSize - newSize;
    if (cursor >= 0 && cursor <= newSize && oldCursor >= 0 &&
        QStringView(after).sliced(cursor) == QStringView(before).sliced(oldCursor))
        return {std::min({prefix, cursor, oldCursor}), cursor};
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && before[oldSize - 1 - suffix] == after[newSize - 1 - suffix])
        ++suffix;
    return {prefix, newSize - suffix};
}

} // namespace

QValidator::State Win1251Validator::validate(QString& input, int& pos) const {
    if (m_restoring) {
        m_before = input;
        return Acceptable;
    }
    const Inserted in = inserted(m_before, input, pos);
    // Of a pasted text with line breaks only the first line goes in; what stood after the place
    // of the paste stays.
    qsizetype lineEnd = in.end;
    for (qsizetype i = in.begin; i < in.end && lineEnd == in.end; ++i) {
        if (isLineBreak(input[i]))
            lineEnd = i;
    }
    bool clean = lineEnd == in.end;
    for (qsizetype i = in.begin; i < lineEnd && clean; ++i)
        clean = Win1251::Holds(input[i]);
    if (!clean) {
        QString kept = input.left(in.begin);
        qsizetype newPos = pos;
        for (qsizetype i = in.begin; i < in.end; ++i) {
            if (i < lineEnd && Win1251::Holds(input[i]))
                kept += input[i];
            else if (i < pos)
                --newPos;
        }
        kept += QStringView(input).sliced(in.end);
        input = kept;
        pos = static_cast<int>(newPos);
    }
    m_before = input;
    return Acceptable;
}
