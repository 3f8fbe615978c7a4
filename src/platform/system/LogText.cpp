#include "platform/system/LogText.h"

#include "platform/common/Escapes.h"

#include <QStringList>

#include <algorithm>

namespace {

bool needsEscape(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:       // C0, DEL, C1
    case QChar::Other_Format:        // bidi overrides, zero-width characters
    case QChar::Separator_Line:      // U+2028
    case QChar::Separator_Paragraph: // U+2029
    case QChar::Other_Surrogate:     // an unpaired half, which UTF-8 cannot carry
        return true;
    default:
        return false;
    }
}

// Each code point with the characters it came from; an unpaired surrogate stays one code point
// of its own, so that it is escaped rather than lost.
template <typename F> void forEachCodePoint(QStringView text, F&& f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), text.sliced(i, 2));
            ++i;
        } else {
            f(char32_t(c.unicode()), text.sliced(i, 1));
        }
    }
}

// How many characters (code points) the text has, counted where it lies: a surrogate pair is one,
// an unpaired half one of its own, as toUcs4 counts them, but without a copy of the text. Most
// text has no surrogate at all; a block without one is passed over by a test that the compiler
// makes on many characters at a time.
qsizetype codePoints(QStringView text) {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    auto isHigh = [](char16_t c) { return (c & 0xFC00) == 0xD800; };
    auto isLow = [](char16_t c) { return (c & 0xFC00) == 0xDC00; };
    constexpr qsizetype kBlock = 512;
    qsizetype pairs = 0;
    for (qsizetype begin = 0; begin < size; begin += kBlock) {
        const qsizetype end = std::min(size, begin + kBlock);
        unsigned surrogates = 0;
        for (qsizetype i = begin; i < end; ++i)
            surrogates |= unsigned(char16_t(units[i] - 0xD800) < 0x800);
        if (surrogates == 0)
            continue;
        // A pair across the blocks' border is counted with its second half.
        for (qsizetype i = std::max<qsizetype>(begin, 1); i < end; ++i)
            pairs += qsizetype(isLow(units[i]) && isHigh(units[i - 1]));
    }
    return size - pairs;
}

// Escapes what needsEscape names, and also the characters in `also` with a backslash.
QString escape(QStringView text, QStringView also) {
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, QStringView chars) {
        if (needsEscape(c))
            out += Escapes::Sequence(c);
        else if (c < 0x80 && also.contains(QChar(char16_t(c)))) {
            out += QLatin1Char('\\');
            out += chars;
        } else
            out += chars;
    });
    return out;
}

// The UTF-8 bytes that escape(text, {}) takes, counted without building it: a long text is only
// read once. Letters of the two-byte blocks up to Cyrillic are never escaped (the soft hyphen
// is) and take the fast way.
qsizetype escapedUtf8Size(QStringView text) {
    qsizetype size = 0;
    forEachCodePoint(text, [&](char32_t c, QStringView) {
        if (c >= 0x20 && c < 0x7f)
            size += 1;
        else if (c >= 0xa0 && c < 0x530 && c != 0xad)
            size += 2;
        else if (needsEscape(c))
            size += Escapes::Sequence(c).size();
        else
            size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    });
    return size;
}

} // namespace

namespace LogText {

QString Escaped(const QString& text) {
    return escape(text, {});
}

QString Quoted(const QString& data) {
    QStringView kept = data;
    if (kept.size() > kMaxFieldChars) {
        // Not through the middle of a surrogate pair.
        const bool splitsPair = kept[kMaxFieldChars].isLowSurrogate();
        kept = kept.first(splitsPair ? kMaxFieldChars - 1 : kMaxFieldChars);
    }
    QString out = QLatin1Char('"') + escape(kept, u"\\\"") + QLatin1Char('"');
    if (kept.size() < data.size())
        out += QStringLiteral("... (%1 characters)").arg(codePoints(data));
    return out;
}

QString Message(const QString& message) {
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return escape(lines.join(QLatin1String("; ")), u"\\\"");
}

QByteArray Line(const QString& text) {
    // Every character takes at least one byte, so no more of the text than this can be kept:
    // only that much is escaped and converted, the rest only counted. A surrogate pair stays
    // together, so that it is counted as it is written.
    qsizetype headSize = std::min(text.size(), kMaxLineBytes + 1);
    if (headSize < text.size() && text[headSize].isLowSurrogate() &&
        text[headSize - 1].isHighSurrogate())
        ++headSize;
    QByteArray line = escape(QStringView(text).first(headSize), {}).toUtf8();
    const qsizetype rest = escapedUtf8Size(QStringView(text).sliced(headSize));
    if (rest == 0 && line.size() <= kMaxLineBytes)
        return line;
    const qsizetype whole = line.size() + rest;
    // The marker's length depends on the count it holds; the widest count is the whole line.
    const QByteArray widest = QByteArray(" ... (") + QByteArray::number(whole) + " bytes cut)";
    qsizetype keep = kMaxLineBytes - widest.size();
    // Cut before a UTF-8 continuation byte's lead, never inside a character.
    while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80)
        --keep;
    const qsizetype cut = whole - keep;
    line.truncate(keep);
    line += " ... (" + QByteArray::number(cut) + " bytes cut)";
    return line;
}

} // namespace LogText
