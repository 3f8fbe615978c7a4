/*
 * Turns the command line into an Options value. Each value is checked as it is read, and parsing
 * stops at the first refusal with a message in ParsedOptions.error. Help and version requests end
 * parsing before any value is checked. Numbers go through readNumber's inclusive ranges, and
 * addresses go through readAddress's encoding and framing checks.
 */
#include "Options.h"

#include "platform/common/Win1251.h"

#include <QCommandLineParser>

namespace devsim {

// Every field takes part, nested addresses and line style included, so a field added to Options
// must be compared here too.
bool Options::operator==(const Options& o) const {
    return addresses.relay == o.addresses.relay && addresses.sensor == o.addresses.sensor &&
           addresses.led == o.addresses.led && seed == o.seed && seedGiven == o.seedGiven &&
           replyDelayMs == o.replyDelayMs && byteGapMs == o.byteGapMs &&
           style.bang == o.style.bang && style.crlf == o.style.crlf && dropEvery == o.dropEvery &&
           floodBytesPerSecond == o.floodBytesPerSecond && floodNoAlarms == o.floodNoAlarms &&
           alarmEveryMs == o.alarmEveryMs && quiet == o.quiet && linkPath == o.linkPath;
}

namespace {

QString badValue(const QString& name, const QString& value, const QString& expected) {
    // Gives, for example, "invalid value "x" for --seed: expected an unsigned 64-bit number".
    return QStringLiteral("invalid value \"%1\" for --%2: expected %3").arg(value, name, expected);
}

// An integer option in [min, max]; leaves target alone when the option is absent.
template <typename T>
bool readNumber(const QCommandLineParser& parser, const QString& name, qint64 min, qint64 max,
                const QString& what, T& target, QString& error) {
    // An absent option leaves the default in target and counts as success.
    if (!parser.isSet(name))
        return true;
    const QString value = parser.value(name);
    bool ok = false;
    // Whitespace around the number is ignored, but "12ms" or "1.5" fails to convert and is
    // refused.
    const qint64 number = value.trimmed().toLongLong(&ok);
    if (!ok || number < min || number > max) {
        error =
            badValue(name, value, QStringLiteral("%1 from %2 to %3").arg(what).arg(min).arg(max));
        return false;
    }
    // Every caller's bounds fit its target type, so the cast keeps the value.
    target = static_cast<T>(number);
    return true;
}

bool readAddress(const QCommandLineParser& parser, const QString& name, QByteArray& target,
                 QString& error) {
    if (!parser.isSet(name))
        return true;
    const QString value = parser.value(name);
    // Text that Win1251::Holds rejects is refused before encoding.
    if (!Win1251::Holds(value)) {
        error = badValue(name, value, QStringLiteral("an address in Windows-1251 characters"));
        return false;
    }
    const QByteArray bytes = Win1251::encode(value);
    // The frame reader starts a frame at "!" and ends it at "\r": such an address never arrives.
    if (bytes.contains('!') || bytes.contains('\r')) {
        error =
            badValue(name, value, QStringLiteral("an address without \"!\" or carriage return"));
        return false;
    }
    target = bytes;
    return true;
}

} // namespace

ParsedOptions parseOptions(const QStringList& arguments) {
    ParsedOptions result;
    Options& o = result.options;
    QCommandLineParser parser;
    // Single-dash words are read as long options, so "-relay 5" means the same as "--relay 5".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Only -h has a short form. Help is not printed by the parser; it comes back as a flag in the
    // result.
    parser.addOptions({
        {{"h", "help"}, "help"},
        {"relay", "relay address", "ADR"},
        {"sensor", "sensor address", "ADR"},
        {"led", "lighting address", "ADR"},
        {"seed", "seed", "N"},
        {"reply-delay", "delay", "MS"},
        {"byte-gap", "gap", "MS"},
        {"crlf", "crlf"},
        {"drop-every", "drop", "N"},
        {"no-bang", "no bang"},
        {"flood", "flood", "BYTES_PER_SECOND"},
        {"flood-no-alarms", "no alarms in flood"},
        {"alarm-every", "alarm period", "SECONDS"},
        {"link", "symlink", "PATH"},
        {"quiet", "no log"},
        {"version", "version"},
    });
    // Unknown options and missing values are refused here with the parser's own message.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    // Help, then version, win over everything checked after them, including values that would be
    // refused.
    if (parser.isSet("help")) {
        result.help = true;
        return result;
    }
    if (parser.isSet("version")) {
        result.version = true;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error =
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return result;
    }

    // Each reader writes into result.error when it fails, so the chain can return at once and the
    // first failing option is the one reported.
    QString& error = result.error;
    if (!readAddress(parser, "relay", o.addresses.relay, error) ||
        !readAddress(parser, "sensor", o.addresses.sensor, error) ||
        !readAddress(parser, "led", o.addresses.led, error) ||
        !readNumber(parser, "reply-delay", 0, 600000, "milliseconds", o.replyDelayMs, error) ||
        !readNumber(parser, "byte-gap", 0, 10000, "milliseconds", o.byteGapMs, error) ||
        !readNumber(parser, "drop-every", 0, 1000000, "a count", o.dropEvery, error) ||
        !readNumber(parser, "flood", 0, 100000000, "bytes per second", o.floodBytesPerSecond,
                    error))
        return result;

    // The seed is read apart from readNumber because it uses the full unsigned 64-bit range.
    // seedGiven records that it was set, so a given seed of 0 is kept rather than replaced.
    if (parser.isSet("seed")) {
        bool ok = false;
        o.seed = parser.value("seed").trimmed().toULongLong(&ok);
        if (!ok) {
            error = badValue("seed", parser.value("seed"), "an unsigned 64-bit number");
            return result;
        }
        o.seedGiven = true;
    }
    if (parser.isSet("alarm-every")) {
        bool ok = false;
        const double seconds = parser.value("alarm-every").trimmed().toDouble(&ok);
        // The negated range test also refuses NaN. Values are rounded to whole milliseconds: 1.5
        // gives 1500, and 0.0104 gives 10.
        if (!ok || !(seconds >= 0.01 && seconds <= 86400)) {
            error =
                badValue("alarm-every", parser.value("alarm-every"), "seconds from 0.01 to 86400");
            return result;
        }
        o.alarmEveryMs = qRound(seconds * 1000);
    }
    if (parser.isSet("link")) {
        o.linkPath = parser.value("link");
        // An empty --link value is refused rather than read as no link at all.
        if (o.linkPath.isEmpty()) {
            error = badValue("link", o.linkPath, "a path for the symbolic link");
            return result;
        }
    }
    // Flags are set last because none of them can be refused; bang stays on unless --no-bang is
    // given.
    o.style.crlf = parser.isSet("crlf");
    o.style.bang = !parser.isSet("no-bang");
    o.floodNoAlarms = parser.isSet("flood-no-alarms");
    o.quiet = parser.isSet("quiet");
    return result;
}

QString helpText() {
    // This text repeats the option names, defaults and ranges that parseOptions checks, and has to
    // be changed along with them.
    return QStringLiteral(
        R"(Usage: velorin-devsim [OPTIONS]

Plays the relay board, the sensor board and the lighting controller on a pseudo-terminal.
The first line on stdout is "PTY <slave path>"; open that path as the serial port.
Runs until SIGINT or SIGTERM, then exits with status 0.

Devices (addresses are any text without "!" or carriage return, Windows-1251 on the wire):
  --relay ADR            relay board address (default 1): SetR1, SetR0, GetR, GetC
  --sensor ADR           sensor board address (default 2): SetR1, SetR0, GetR, GetC, alarms
  --led ADR              lighting controller address (default 3): Dac000..Dac254, GetC
  --seed N               seed of the temperature drift (default: random, logged at start)

Alarms ("!SENSOR<sensor><board>\r"; board = last character of the sensor board's address):
  stdin "alarm [S [B]]"  send an alarm for sensor S (default 1) of board B
  SIGUSR1                send an alarm for sensor 1
  --alarm-every SECONDS  send an alarm for sensor 1 periodically

Fault modes:
  --reply-delay MS       answer queries MS milliseconds late
  --byte-gap MS          write every byte on its own, MS milliseconds apart
  --crlf                 end lines with "\r\n" instead of "\r"
  --drop-every N         leave every Nth answerable query unanswered
  --no-bang              leave out the "!" that opens a line
  --flood BYTES_PER_SECOND
                         also send a stream of replies, alarms and noise at this rate; noise
                         never holds "!", "\r" or capital letters; queries are still answered
  --flood-no-alarms      leave alarm lines out of the flood

Other:
  --link PATH            make a symbolic link PATH to the slave, removed at exit; a stale
                         link is replaced, a link whose simulator still runs is refused
                         (exit status 1); PATH.lock beside it is locked while this runs
  --quiet                no log, only the first line
  -h, --help             this text
  --version              the version

Log (stdout, one line each, flushed): "<ms> ms  <kind>  <text>", ms on a monotonic clock since
start; kinds: start, rx (frame received), tx (line sent), state (relay on, led off, level N),
note (ignored or refused frames, dropped queries), junk (bytes outside frames), alarm, flood
(a summary each second), stop. Text is shown as UTF-8 with \r, \n and \xNN escapes.

Exit status: 0 after SIGINT/SIGTERM, 1 when the pseudo-terminal or link cannot be made or
the link belongs to a simulator that still runs, 2 for a bad option or value.
)");
}

} // namespace devsim
