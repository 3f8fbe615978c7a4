#include "platform/widgets/Win1251Validator.h"

#include "platform/common/Win1251.h"

namespace {

bool holds(QChar ch) {
    return ch == u'?' || Win1251::toByte(ch) != '?';
}

} // namespace

QValidator::State Win1251Validator::validate(QString& input, int& pos) const {
    // The field never holds a line break, so a break comes from the text just inserted, which
    // ends at the cursor: the inserted text is cut at the break, what stood after it is kept.
    qsizetype lineEnd = -1;
    for (qsizetype i = 0; i < input.size() && lineEnd < 0; ++i)
        if (input[i] == u'\r' || input[i] == u'\n')
            lineEnd = i;
    if (lineEnd >= 0) {
        input = input.left(lineEnd) + (pos > lineEnd ? input.mid(pos) : QString());
        pos = static_cast<int>(lineEnd);
    }

    qsizetype kept = 0;
    int newPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (holds(input[i]))
            input[kept++] = input[i];
        else if (i < pos)
            --newPos;
    }
    input.truncate(kept);
    pos = newPos;
    return Acceptable;
}
