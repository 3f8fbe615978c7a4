// The INI layer under arbitrary input: any existing file, then a series of writes with arbitrary
// names and values. After each write every line that was not written is still there byte for
// byte, the written key reads back, every key written earlier still reads back, and a refused
// write leaves the file exactly as it was.
#include "platform/common/Win1251.h"
#include "platform/files/IniFile.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "INI invariant broken: %s [%s]\n", what,
                 detail.toPercentEncoding().constData());
    std::abort();
}

// Files live on tmpfs where there is one: every save is synced to disk.
QTemporaryDir& folder() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/velorin-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/velorin-fuzz-XXXXXX"));
    return dir;
}

// The file's bytes; a missing file is told apart from an empty one.
std::optional<QByteArray> contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

struct Line {
    QByteArray text;
    QByteArray end;
    bool operator==(const Line&) const = default;
};

// The byte that ends a line: LF (after an optional CR) in a file with any LF or without CRs, CR in
// a file with CRs and no LF.
char lineEndOf(const QByteArray& bytes) {
    return bytes.contains('\n') || !bytes.contains('\r') ? '\n' : '\r';
}

QList<Line> linesOf(const QByteArray& bytes, char last) {
    QList<Line> lines;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype newline = bytes.indexOf(last, start);
        if (newline < 0) {
            lines.append({bytes.mid(start), {}});
            break;
        }
        const qsizetype textEnd =
            last == '\n' && newline > start && bytes[newline - 1] == '\r' ? newline - 1 : newline;
        lines.append(
            {bytes.mid(start, textEnd - start), bytes.mid(textEnd, newline + 1 - textEnd)});
        start = newline + 1;
    }
    return lines;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString trimmed(QString s) {
    while (!s.isEmpty() && isBlank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// What a reader gets back for a stored value: blanks around it go, then one pair of quotes.
QString asRead(const QString& value) {
    QString v = trimmed(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool same(const QString& a, const QString& b) {
    return QString::compare(trimmed(a), trimmed(b), Qt::CaseInsensitive) == 0;
}

QString text(FuzzedDataProvider& in, size_t most) {
    return Win1251::decode(QByteArray::fromStdString(in.ConsumeRandomLengthString(most)));
}

// Names a reader can find again: a section name ends at its first "]", a key name at its first
// "=", and a key line that reads as a comment or a section line is none. Line breaks stay in, to be
// refused.
QString sectionName(FuzzedDataProvider& in) {
    return text(in, 12).remove(u']');
}
QString keyName(FuzzedDataProvider& in) {
    QString key = text(in, 12).remove(u'=');
    const QString t = trimmed(key);
    if (t.startsWith(u';') || t.startsWith(u'['))
        key.prepend(u'k');
    return key;
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

struct Written {
    QString section, key, value;
};

// The only lines a write may change: the key's own line (the file's spelling of the key kept), a
// last line that gains a line end, a new section line and a new key line; new lines end in CR in
// a file whose lines end in CR alone, else in CRLF. Blanks at the very end of
// the file are no text (a save cut short leaves them) and a write drops them.
// A UTF-8 byte-order mark before the text is no part of the first line, and a write keeps it.
void checkOnlyTheKeyChanged(QByteArray before, const QByteArray& after, const Written& w) {
    while (before.endsWith(' '))
        before.chop(1);
    const QByteArray mark("\xEF\xBB\xBF");
    const bool marked = before.startsWith(mark);
    if (marked && !after.startsWith(mark))
        fail("the byte-order mark was lost", after);
    const qsizetype skip = marked ? mark.size() : 0;
    const char last = lineEndOf(before);
    const QList<Line> b = linesOf(before.mid(skip), last);
    const QList<Line> a = linesOf(after.mid(skip), last);
    qsizetype head = 0;
    while (head < b.size() && head < a.size() && b[head] == a[head])
        ++head;
    qsizetype tail = 0;
    while (tail < b.size() - head && tail < a.size() - head &&
           b[b.size() - 1 - tail] == a[a.size() - 1 - tail])
        ++tail;
    const QList<Line> gone = b.mid(head, b.size() - head - tail);
    QList<Line> added = a.mid(head, a.size() - head - tail);
    if (gone.size() > 1 || added.size() > 3 || a.size() < b.size() || a.size() > b.size() + 2)
        fail("more than the key's lines changed", after);

    const QByteArray newLine(last == '\r' ? "\r" : "\r\n");
    if (gone.size() == 1) {
        const Line& old = gone.front();
        if (added.isEmpty())
            fail("a line vanished", old.text);
        const Line& next = added.front();
        if (old.end.isEmpty() && next.text == old.text && next.end == newLine) {
            // the last line gained its line end
        } else {
            const QString oldText = Win1251::decode(old.text);
            const qsizetype eq = oldText.indexOf(u'=');
            if (eq < 0 || !same(oldText.left(eq), w.key))
                fail("a line that is not the key's was changed", old.text);
            if (next.end != old.end ||
                next.text != Win1251::encode(trimmed(oldText.left(eq)) + u'=' + w.value))
                fail("the key's line was not replaced as written", next.text);
        }
        added.removeFirst();
    }
    const QByteArray sectionLine = Win1251::encode(u'[' + trimmed(w.section) + u']');
    const QByteArray keyLine = Win1251::encode(trimmed(w.key) + u'=' + w.value);
    for (const Line& line : added) {
        if (line.end != newLine || (line.text != sectionLine && line.text != keyLine))
            fail("a line appeared that was not written", line.text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString path = folder().filePath(QStringLiteral("options.ini"));
    QFile::remove(path);
    if (in.ConsumeBool()) {
        QFile f(path);
        const std::string old = in.ConsumeRandomLengthString(4096);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write(old.data(), qint64(old.size())) != qint64(old.size()))
            fail("cannot set up the file");
    }

    TIniFile ini(path);
    QList<Written> done;
    for (int n = 0; n < 8 && in.remaining_bytes() > 0; ++n) {
        Written w;
        w.section = sectionName(in);
        w.key = keyName(in);
        w.value = text(in, 40);
        const std::optional<QByteArray> before = contents(path);
        bool refused = false;
        try {
            ini.WriteString(w.section, w.key, w.value);
        } catch (const EIniFileException&) {
            refused = true;
        }
        const std::optional<QByteArray> after = contents(path);
        const bool breaks = hasLineBreak(w.section) || hasLineBreak(w.key) || hasLineBreak(w.value);
        if (refused != breaks)
            fail(refused ? "a write was refused" : "a line break was written", after.value_or(""));
        if (refused) {
            if (after != before)
                fail("a refused write changed the file", after.value_or("<missing>"));
            continue;
        }
        if (!after)
            fail("the file is gone after a write");
        checkOnlyTheKeyChanged(before.value_or(QByteArray()), *after, w);

        // The latest write of each key wins; every key written reads back.
        done.removeIf(
            [&](const Written& d) { return same(d.section, w.section) && same(d.key, w.key); });
        done.append(w);
        for (const Written& d : done) {
            const QString got = ini.ReadString(d.section, d.key, QStringLiteral("\x01missing"));
            if (got != asRead(d.value))
                fail("a written key does not read back", Win1251::encode(d.key + u'=' + got));
        }
    }
    if (QDir(folder().path()).entryList(QDir::Files | QDir::Hidden).size() > 1)
        fail("a temporary file was left behind");
    return 0;
}
