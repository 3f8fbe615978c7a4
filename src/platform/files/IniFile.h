#pragma once

#include "platform/common/Exception.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A write to an INI file that was refused; the file is left as it was.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// Reads and writes keys of one Windows-1251 INI file, by the rules of the Windows
// private-profile functions. The file is read anew, once, at every call and never held open, so
// other programs may change it between calls. What counts as the file, and how it is replaced, is
// SettingsFile's: a FIFO, device or folder reads as absent and is never written, and a write keeps
// the file's owner, mode, attributes and links. A UTF-8 byte-order mark before the text is
// skipped on reading and kept on writing.
//
// Reading rules (what Windows does, and where it leaves a choice, what was chosen):
// - section and key names match without regard to letter case, after trimming blanks (space,
//   tab, CR, VT, FF) on both sides, the names asked for included;
// - a section line is "[" then the name up to the first "]" (or the line end); text after the
//   "]" is ignored; lines before the first section line belong to no section;
// - a key line is "key=value", split at the first "="; a line without "=" is no key;
// - lines whose first non-blank character is ";" are comments, never keys;
// - the value is trimmed of blanks, then a matching pair of ' or " around it is dropped; nothing
//   else is unescaped, and a ";" inside a value is part of it;
// - the first matching section wins, and in it the first matching key; a repeated section's
//   keys are not merged into the first;
// - a value comes back whole, however long; the last line needs no line end;
// - lines end as the file's do, known by the line ends it has: in a file with any LF, at LF or
//   CR LF, a lone CR inside a line being part of it; in a file with CRs and no LF, at CR;
// - a file larger than SettingsFile::kMaxSize is not read: every key gives its default.
//
// Writing rules: the first matching key line of the first matching section is replaced by
// "key=value" (the file's spelling of the key is kept, and so is that line's own line end);
// a missing key goes after the last non-blank line of its section; a missing section goes at the
// end of the file. Every other byte stays as it was, but for blanks at the very end of the file,
// which a save cut short leaves (see SettingsFile) and a save drops. New lines end in CR alone in
// a file whose lines end so, else in CR LF. The value is stored exactly as given, so blanks or
// quotes around it are lost on the next read, as on Windows. A file too large to be read is not
// written either.
class TIniFile {
public:
    // Does not touch the file.
    explicit TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

    const QString& FileName() const { return m_fileName; }

    // The stored value, or defaultValue when the file, section or key is missing or the file
    // cannot be read. Never throws.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Several keys of one section with one reading of the file: the values in the order of the
    // keys, each as ReadString would give it. notRead, when given, is set to the operator's
    // message when the file is there but too large to be read ("Cannot read <file name>", then
    // the full path and its size, then what becomes of it), and emptied otherwise.
    QStringList ReadStrings(const QString& section,
                            const QList<QPair<QString, QString>>& keyDefaults,
                            QString* notRead = nullptr) const;

    // Stores one key at once, creating the file and the section when missing; a write that
    // leaves the text as it was writes nothing. Throws EIniFileException when the write is
    // refused: "Unable to write to <file name>", and on a second line the full path and why.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Stores several keys of one section in order, as that many WriteString calls would, but
    // with one replacement of the file: all of them or none.
    void WriteStrings(const QString& section, const QList<QPair<QString, QString>>& keyValues);

private:
    QString m_fileName;
};
