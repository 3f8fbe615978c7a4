#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// How a text too long to lay out is shown: its first ShownLength characters and a mark that
// stands for the rest. Qt lays out a line whole, at a cost in time and memory that grows with its
// length, and a stored value may be megabytes long; no more than this fits in a field or on a
// page anyway.
namespace LongText {

// A longer text is shown cut. Far more than a field or a page shows; a thousand characters in
// each field and label still took a third of a start's time to lay out.
inline constexpr qsizetype ShownLength = 256;

// Stands for the rest. It is no Windows-1251 character, so no stored value holds it, and typing
// or pasting it is refused; the one in a field is always the mark.
inline constexpr QChar Mark = QChar(0x22EF); // "⋯"

// Whether text is shown cut. A text whose shown part already holds the mark character (none
// that comes from a file does) is never cut, so that the mark is never ambiguous.
inline bool IsLong(const QString& text) {
    return text.size() > ShownLength && !QStringView(text).first(ShownLength).contains(Mark);
}

// The text as shown: the text itself, or its first ShownLength characters and the mark.
inline QString Shown(const QString& text) {
    return IsLong(text) ? text.first(ShownLength) + Mark : text;
}

// The whole value back from its shown text as edited: the mark, wherever the edits left it, stands
// for the value's rest. Typed or pasted, the mark is refused, so the one in shown is always this.
inline QString Whole(QStringView shown, const QString& value) {
    const qsizetype mark = shown.indexOf(Mark);
    if (mark < 0)
        return shown.toString();
    const QStringView rest = QStringView(value).sliced(ShownLength);
    QString out;
    out.reserve(shown.size() - 1 + rest.size());
    out.append(shown.first(mark)).append(rest).append(shown.sliced(mark + 1));
    return out;
}

} // namespace LongText
