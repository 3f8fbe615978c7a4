#include "platform/files/IniFile.h"

#include "platform/common/Win1251.h"
#include "platform/files/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <optional>

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
// Editors on Windows put this mark before the text; it is no part of the first line.
const QByteArray kByteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// A span of the file's bytes.
struct Span {
    qsizetype begin = 0;
    qsizetype size = 0;
};

// The blanks of the C locale's isspace, less the line feed that ends a line. A no-break space
// (0xA0 in Windows-1251) is a character of the name, as it is for Windows. Windows-1251 has one
// byte per character, so the file is parsed as bytes and only names and values are decoded.
bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}

Span trimmed(const QByteArray& bytes, Span span) {
    while (span.size > 0 && isBlank(bytes[span.begin])) {
        ++span.begin;
        --span.size;
    }
    while (span.size > 0 && isBlank(bytes[span.begin + span.size - 1]))
        --span.size;
    return span;
}

bool isBlank(QChar ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\v' || ch == u'\f';
}

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// A matching pair of ' or " around a value is dropped. Done on the bytes, so that a long value
// is decoded once and never copied.
Span unquoted(const QByteArray& bytes, Span span) {
    const char first = span.size >= 2 ? bytes[span.begin] : '\0';
    if ((first == '"' || first == '\'') && bytes[span.begin + span.size - 1] == first)
        return {span.begin + 1, span.size - 2};
    return span;
}

// How the file's lines end, known by the line ends it has. A file with any LF has its lines end
// in LF or CR LF, and a lone CR inside a line is part of it; a file with CRs and no LF has its
// lines end in CR alone (classic Mac editors and some device tools write them). Lines that this
// program adds end as the file's do, and in a file without line ends yet, in CR LF.
struct LineEnds {
    char last = '\n';         // the byte a line ends with
    QByteArray added = kCrLf; // what an added line ends with
};

LineEnds lineEndsOf(const QByteArray& bytes) {
    if (bytes.contains('\n') || !bytes.contains('\r'))
        return {};
    return {'\r', QByteArrayLiteral("\r")};
}

enum class LineKind { Blank, Comment, Section, Key, Other };

// One line: where it is, where its line end starts, and what it holds.
struct Line {
    qsizetype begin = 0;
    qsizetype textEnd = 0; // where the line end starts, or the file's end
    qsizetype end = 0;     // after the line end
    LineKind kind = LineKind::Other;
    Span name;  // section or key name, trimmed
    Span value; // key lines only: trimmed, quotes still on
};

Line parseLine(const QByteArray& bytes, qsizetype begin, const LineEnds& ends) {
    Line line;
    line.begin = begin;
    const qsizetype newline = bytes.indexOf(ends.last, begin);
    line.end = newline < 0 ? bytes.size() : newline + 1;
    line.textEnd = newline < 0 ? bytes.size() : newline;
    // Only an LF line end drops the "\r" before it; a last line without one keeps it in its text.
    if (ends.last == '\n' && newline >= 0 && line.textEnd > begin &&
        bytes[line.textEnd - 1] == '\r')
        --line.textEnd;
    const Span text = trimmed(bytes, {begin, line.textEnd - begin});
    if (text.size == 0) {
        line.kind = LineKind::Blank;
        return line;
    }
    const char first = bytes[text.begin];
    if (first == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    const QByteArrayView view(bytes.constData() + text.begin, text.size);
    if (first == '[') {
        const qsizetype close = view.indexOf(']');
        const qsizetype nameEnd = close < 0 ? text.size : close;
        line.kind = LineKind::Section;
        line.name = trimmed(bytes, {text.begin + 1, nameEnd - 1});
        return line;
    }
    const qsizetype equals = view.indexOf('=');
    if (equals < 0)
        return line;
    line.kind = LineKind::Key;
    line.name = trimmed(bytes, {text.begin, equals});
    line.value = trimmed(bytes, {text.begin + equals + 1, text.size - equals - 1});
    return line;
}

QString decode(const QByteArray& bytes, Span span) {
    return Win1251::decode(QByteArray::fromRawData(bytes.constData() + span.begin, span.size));
}

// Names match without regard to letter case; a Windows-1251 character folds to one character, so
// names of other lengths never match and are not decoded.
bool sameName(const QByteArray& bytes, Span span, const QString& name) {
    return span.size == name.size() &&
           QString::compare(decode(bytes, span), name, Qt::CaseInsensitive) == 0;
}

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

qsizetype textStart(const QByteArray& bytes) {
    return bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// Goes once through the lines of the first section named `section`, calling f for each line
// after the section line; f(nullptr) is never called. Returns the section line, or nothing.
template <typename F>
std::optional<Line> forEachLineOfSection(const QByteArray& bytes, const LineEnds& ends,
                                         const QString& section, F f) {
    std::optional<Line> sectionLine;
    for (qsizetype at = textStart(bytes); at < bytes.size();) {
        const Line line = parseLine(bytes, at, ends);
        at = line.end;
        if (!sectionLine) {
            if (line.kind == LineKind::Section && sameName(bytes, line.name, section))
                sectionLine = line;
            continue;
        }
        if (line.kind == LineKind::Section)
            break;
        f(line);
    }
    return sectionLine;
}

bool hasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

QString absolutePath(const QString& fileName) {
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

// The refusal, with the full path and the reason on a second line for the operator.
EIniFileException refusal(const QString& fileName, const QString& reason) {
    return EIniFileException(QStringLiteral("Unable to write to %1\n%2: %3")
                                 .arg(fileName, absolutePath(fileName), reason));
}

} // namespace

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    return ReadStrings(section, {{key, defaultValue}}).front();
}

QStringList TIniFile::ReadStrings(const QString& section,
                                  const QList<QPair<QString, QString>>& keyDefaults,
                                  QString* notRead) const {
    QStringList values;
    QList<QString> names;
    for (const auto& [key, defaultValue] : keyDefaults) {
        values.append(defaultValue);
        names.append(trimBlanks(key));
    }
    QString tooLarge;
    const std::optional<QByteArray> bytes = SettingsFile::ReadAll(m_fileName, &tooLarge);
    if (notRead)
        *notRead = tooLarge.isEmpty()
                       ? QString()
                       : QStringLiteral("Cannot read %1\n%2: %3\nThe file is left as it is: its "
                                        "settings are not used, and it is not written over")
                             .arg(m_fileName, absolutePath(m_fileName), tooLarge);
    if (!bytes)
        return values;
    QList<bool> found(names.size(), false);
    forEachLineOfSection(*bytes, lineEndsOf(*bytes), trimBlanks(section), [&](const Line& line) {
        if (line.kind != LineKind::Key)
            return;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (!found[i] && sameName(*bytes, line.name, names[i])) {
                values[i] = decode(*bytes, unquoted(*bytes, line.value));
                found[i] = true;
            }
        }
    });
    return values;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const QString& section,
                            const QList<QPair<QString, QString>>& keyValues) {
    // A line break would end the line early and turn the rest into a line of its own.
    bool lineBreak = hasLineBreak(section);
    for (const auto& [key, value] : keyValues)
        lineBreak = lineBreak || hasLineBreak(key) || hasLineBreak(value);
    if (lineBreak)
        throw EIniFileException(QStringLiteral("Cannot store a line break in %1").arg(m_fileName));

    // The keys as that many single writes would leave them: a key given twice keeps its first
    // place and spelling and its last value.
    struct Wanted {
        QString name;
        QString value;
        std::optional<Line> line; // its line in the file, when present
    };
    QList<Wanted> wanted;
    for (const auto& [key, value] : keyValues) {
        const QString name = trimBlanks(key);
        auto same = std::find_if(wanted.begin(), wanted.end(),
                                 [&](const Wanted& w) { return sameName(w.name, name); });
        if (same != wanted.end())
            same->value = value;
        else
            wanted.append({name, value, std::nullopt});
    }

    SettingsFile file(m_fileName);
    if (!file.Open())
        throw refusal(m_fileName, file.Reason());
    const QByteArray& old = file.Bytes();
    const LineEnds ends = lineEndsOf(old);

    // One pass finds each key's line and the section's last non-blank line.
    const QString sectionName = trimBlanks(section);
    std::optional<Line> lastNonBlank;
    const std::optional<Line> sectionLine =
        forEachLineOfSection(old, ends, sectionName, [&](const Line& line) {
            if (line.kind != LineKind::Blank)
                lastNonBlank = line;
            if (line.kind != LineKind::Key)
                return;
            for (Wanted& w : wanted) {
                if (!w.line && sameName(old, line.name, w.name))
                    w.line = line;
            }
        });

    QByteArray added; // the missing keys' lines
    for (const Wanted& w : wanted) {
        if (!w.line)
            added += Win1251::encode(w.name + u'=' + w.value) + ends.added;
    }
    const Line last = sectionLine ? lastNonBlank.value_or(*sectionLine) : Line{};

    // The new text as pieces: spans of the old bytes, not copied, and the lines that change. A
    // large file is then written without a second copy of it in memory.
    QList<QByteArray> pieces;
    qsizetype copied = 0;
    // Replaced lines in file order; the file's spelling of each key and its line end are kept.
    QList<const Wanted*> replaced;
    for (const Wanted& w : wanted) {
        if (w.line)
            replaced.append(&w);
    }
    std::sort(replaced.begin(), replaced.end(),
              [](const Wanted* a, const Wanted* b) { return a->line->begin < b->line->begin; });
    auto copyUpTo = [&](qsizetype to) {
        if (to > copied)
            pieces.append(QByteArray::fromRawData(old.constData() + copied, to - copied));
        copied = to;
    };
    auto insertAddedAfter = [&](const Line& line) {
        copyUpTo(line.end);
        pieces.append(old[line.end - 1] != ends.last ? ends.added + added : added);
    };
    bool inserted = !sectionLine || added.isEmpty();
    for (const Wanted* w : replaced) {
        if (!inserted && last.end <= w->line->begin) {
            insertAddedAfter(last);
            inserted = true;
        }
        copyUpTo(w->line->begin);
        pieces.append(old.sliced(w->line->name.begin, w->line->name.size) + '=' +
                      Win1251::encode(w->value));
        copied = w->line->textEnd;
    }
    if (!inserted)
        insertAddedAfter(last);
    copyUpTo(old.size());
    if (!sectionLine && !added.isEmpty()) {
        // No section means nothing above was replaced: the old text is copied whole.
        const bool lastLineOpen = old.size() > textStart(old) && !old.endsWith(ends.last);
        pieces.append((lastLineOpen ? ends.added : QByteArray()) +
                      Win1251::encode(u'[' + sectionName + u']') + ends.added + added);
    }

    if (!file.Write(pieces))
        throw refusal(m_fileName, file.Reason());
}
