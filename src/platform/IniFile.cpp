#include "IniFile.h"

#include "Win1251.h"

#include <QFile>
#include <QList>
#include <QSaveFile>

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// One line of the file as stored: its bytes without the line end, and the line end itself
// ("\r\n", "\n", or empty for a last line that has none). Joining them gives the file back.
struct RawLine {
    QByteArray text;
    QByteArray end;
};

QList<RawLine> splitLines(const QByteArray& bytes) {
    QList<RawLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            lines.append({bytes.mid(start), {}});
            break;
        }
        qsizetype textEnd = newline;
        if (textEnd > start && bytes[textEnd - 1] == '\r')
            --textEnd;
        lines.append(
            {bytes.mid(start, textEnd - start), bytes.mid(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return lines;
}

QByteArray joinLines(const QList<RawLine>& lines) {
    QByteArray bytes;
    for (const RawLine& line : lines)
        bytes += line.text + line.end;
    return bytes;
}

// The blanks of the C locale's isspace, less the line feed that ends a line. A no-break space
// (0xA0 in Windows-1251) is a character of the name, as it is for Windows.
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

QString unquote(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key lines only: trimmed and unquoted
};

ParsedLine parseLine(const QByteArray& raw) {
    const QString line = trimBlanks(Win1251::decode(raw));
    if (line.isEmpty())
        return {LineKind::Blank, {}, {}};
    if (line.front() == u';')
        return {LineKind::Comment, {}, {}};
    if (line.front() == u'[') {
        const qsizetype close = line.indexOf(u']');
        const qsizetype nameEnd = close < 0 ? line.size() : close;
        return {LineKind::Section, trimBlanks(QStringView(line).sliced(1, nameEnd - 1)), {}};
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {LineKind::Other, {}, {}};
    return {LineKind::Key, trimBlanks(QStringView(line).first(equals)),
            unquote(trimBlanks(QStringView(line).sliced(equals + 1)))};
}

// Where a key stands in the file. Indexes are -1 when not found; sectionEnd is the index of the
// line after the section's last line.
struct Location {
    qsizetype section = -1;
    qsizetype sectionEnd = -1;
    qsizetype key = -1;
    ParsedLine keyLine;
};

Location locate(const QList<RawLine>& lines, const QString& section, const QString& key) {
    Location at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ParsedLine parsed = parseLine(lines[i].text);
        if (at.section < 0) {
            if (parsed.kind == LineKind::Section && sameName(parsed.name, section))
                at.section = i;
            continue;
        }
        if (parsed.kind == LineKind::Section) {
            at.sectionEnd = i;
            return at;
        }
        if (parsed.kind == LineKind::Key && sameName(parsed.name, key)) {
            at.key = i;
            at.keyLine = std::move(parsed);
            return at;
        }
    }
    if (at.section >= 0)
        at.sectionEnd = lines.size();
    return at;
}

bool hasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QList<RawLine> lines = splitLines(file.readAll());
    const Location at = locate(lines, trimBlanks(section), trimBlanks(key));
    return at.key < 0 ? defaultValue : at.keyLine.value;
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
    const QString refused = QStringLiteral("Unable to write to %1").arg(m_fileName);

    QByteArray old;
    QFile current(m_fileName);
    if (current.exists()) {
        // Rewriting a file that cannot be read would lose its other keys.
        if (!current.open(QIODevice::ReadOnly))
            throw EIniFileException(refused);
        old = current.readAll();
        if (current.error() != QFileDevice::NoError)
            throw EIniFileException(refused);
        current.close();
    }

    QList<RawLine> lines = splitLines(old);
    const QString sectionName = trimBlanks(section);
    for (const auto& [key, value] : keyValues) {
        const QString keyName = trimBlanks(key);
        const Location at = locate(lines, sectionName, keyName);
        if (at.key >= 0) {
            lines[at.key].text = Win1251::encode(at.keyLine.name + u'=' + value);
        } else {
            const RawLine keyLine{Win1251::encode(keyName + u'=' + value), kCrLf};
            if (at.section >= 0) {
                qsizetype after = at.section;
                for (qsizetype i = at.section + 1; i < at.sectionEnd; ++i) {
                    if (parseLine(lines[i].text).kind != LineKind::Blank)
                        after = i;
                }
                if (lines[after].end.isEmpty())
                    lines[after].end = kCrLf;
                lines.insert(after + 1, keyLine);
            } else {
                if (!lines.isEmpty() && lines.last().end.isEmpty())
                    lines.last().end = kCrLf;
                lines.append({Win1251::encode(u'[' + sectionName + u']'), kCrLf});
                lines.append(keyLine);
            }
        }
    }

    // QSaveFile writes a temporary file beside the old one and renames it over the old one only
    // once everything has reached the disk. It also refuses an existing file that is read-only.
    const QByteArray bytes = joinLines(lines);
    QSaveFile out(m_fileName);
    if (!out.open(QIODevice::WriteOnly))
        throw EIniFileException(refused);
    // The explicit flush matters: commit() does not see a failure of the flush it does itself
    // (a full disk, a file-size limit) and would put a cut-off file in place of the old one.
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw EIniFileException(refused);
    }
    if (!out.commit())
        throw EIniFileException(refused);
}
