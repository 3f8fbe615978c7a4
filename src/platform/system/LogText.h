#pragma once

#include <QByteArray>
#include <QString>

// Outside text (from a device, a file, the operator) made safe for one line of the system log:
// escaped so that it cannot start a line of its own or steer a terminal, and bounded in length.
namespace LogText {

// Characters of outside text kept in one field; the rest is counted, not shown.
constexpr qsizetype kMaxFieldChars = 200;
// Bytes of one finished line (UTF-8); the syslog protocol's classic limit.
constexpr qsizetype kMaxLineBytes = 1024;

// Control, format and line-separator characters as escapes: "\r", "\n", "\t", "\x1b",
// "\u202e"; everything else as it is.
QString Escaped(const QString& text);

// Outside text as one field in double quotes: backslash and quote escaped too, so that the
// field's end cannot be forged; cut at kMaxFieldChars before anything else is done with it, with
// the full length said (counted, not converted), so that a text of any length costs little more
// than a short one.
QString Quoted(const QString& data);

// A message the operator saw (its reason on a second line) as the last field of a line: its lines
// joined by "; ", and backslash and quote escaped as in a quoted field, since it holds names (a
// port's, a file's) that are outside text and must not read as a field or an event of their own.
QString Message(const QString& message);

// The line as written: escaped, UTF-8, cut at a character's end to at most kMaxLineBytes, with
// the number of bytes left out said at the end.
QByteArray Line(const QString& text);

} // namespace LogText
