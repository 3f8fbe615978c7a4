// The simulator's device logic, framing, options and flood, in-process.
#include "Devices.h"
#include "Flood.h"
#include "Options.h"
#include "TestMain.h"
#include "Wire.h"
#include "platform/common/Win1251.h"

#include <QRegularExpression>
#include <QTest>

// Registers Options with Qt's metatype system so it can serve as a QTest data column type in
// optionsAccepted_data.
Q_DECLARE_METATYPE(devsim::Options)

using namespace devsim;

namespace {

// Turns test text into Win1251 bytes, the form the parser and the devices work in, so Cyrillic
// rows compare byte for byte with what the bank receives.
QByteArray cp(const QString& text) {
    return Win1251::encode(text);
}

// Pattern for a temperature reply: TEMP0 and then a number from 15 to 45. For example TEMP023
// matches, while TEMP014 and TEMP046 do not. Callers wrap it in anchoredPattern, so any extra
// character also fails.
const QString kTemp = QStringLiteral("TEMP0(1[5-9]|[23][0-9]|4[0-5])");

} // namespace

// QTest runs each slot once for every row that its matching _data slot adds.
class TestDevSimCore : public QObject {
    Q_OBJECT
private slots:
    void optionsAccepted_data();
    void optionsAccepted();
    void optionsRejected_data();
    void optionsRejected();
    void bank_data();
    void bank();
    void temperaturesReproducibleAndPerDevice();
    void temperaturesDriftSlowlyWithinRange();
    void alarmBoardNumber_data();
    void alarmBoardNumber();
    void frameReader_data();
    void frameReader();
    void endlessInputStaysBounded();
    void lineStyles_data();
    void lineStyles();
    void logEscaping_data();
    void logEscaping();
    void flood_data();
    void flood();
};

// Each row pairs command-line arguments with the Options they should parse into. Rows set only the
// fields the arguments change, and every other field keeps its Options default.
void TestDevSimCore::optionsAccepted_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Options>("expected");

    QTest::newRow("defaults") << QStringList{} << Options{};
    Options addresses;
    // The three entries follow the order relay, sensor, led, matching the arguments in the row.
    // The Cyrillic argument arrives as its single code-page byte, and an empty address is
    // accepted.
    addresses.addresses = {"12", "\xC6", ""};
    QTest::newRow("addresses, cyrillic and empty")
        << QStringList{"--relay", "12", "--sensor", "Ж", "--led", ""} << addresses;
    Options equals;
    equals.addresses.relay = "7";
    QTest::newRow("value after equals sign") << QStringList{"--relay=7"} << equals;
    Options faults;
    faults.replyDelayMs = 250;
    faults.byteGapMs = 5;
    // The braces follow LineStyle's order {bang, crlf}: --no-bang turns bang off and --crlf turns
    // crlf on.
    faults.style = {false, true};
    faults.dropEvery = 3;
    QTest::newRow("fault modes") << QStringList{"--reply-delay", "250",       "--byte-gap",   "5",
                                                "--crlf",        "--no-bang", "--drop-every", "3"}
                                 << faults;
    Options flood;
    flood.floodBytesPerSecond = 5000;
    flood.floodNoAlarms = true;
    // --alarm-every takes seconds, so 0.5 is stored as 500 milliseconds.
    flood.alarmEveryMs = 500;
    // This is the largest quint64 value, so the whole unsigned 64-bit range must parse. seedGiven
    // records that the seed came from the command line.
    flood.seed = 18446744073709551615ull;
    flood.seedGiven = true;
    flood.linkPath = "/tmp/ttyDEV";
    flood.quiet = true;
    QTest::newRow("flood, alarms, seed, link, quiet")
        << QStringList{"--flood",     "5000",   "--flood-no-alarms",    "--alarm-every",
                       "0.5",         "--seed", "18446744073709551615", "--link",
                       "/tmp/ttyDEV", "--quiet"}
        << flood;
}

void TestDevSimCore::optionsAccepted() {
    QFETCH(QStringList, arguments);
    QFETCH(Options, expected);
    // A program name is put first, as in argv, so the arguments under test follow it.
    const ParsedOptions parsed = parseOptions(QStringList{"velorin-devsim"} + arguments);
    QCOMPARE(parsed.error, QString());
    QVERIFY(!parsed.help);
    // The whole struct is compared with operator==, so any wrong field fails the row, but the
    // failure does not say which field.
    QVERIFY(parsed.options == expected);
}

// Each row gives arguments that must fail and a word the error text must contain, so the message
// names the offending option or argument.
void TestDevSimCore::optionsRejected_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("missing value") << QStringList{"--relay"} << "relay";
    QTest::newRow("stray argument") << QStringList{"extra"} << "extra";
    QTest::newRow("delay not a number") << QStringList{"--reply-delay", "abc"} << "reply-delay";
    QTest::newRow("negative gap") << QStringList{"--byte-gap", "-1"} << "byte-gap";
    QTest::newRow("fractional count") << QStringList{"--drop-every", "1.5"} << "drop-every";
    QTest::newRow("flood too fast") << QStringList{"--flood", "200000000"} << "flood";
    QTest::newRow("alarm period zero") << QStringList{"--alarm-every", "0"} << "alarm-every";
    QTest::newRow("alarm period text") << QStringList{"--alarm-every", "often"} << "alarm-every";
    QTest::newRow("negative seed") << QStringList{"--seed", "-1"} << "seed";
    // Addresses that hold '!' or '\r' are refused, since those bytes open and close frames in
    // FrameReader. A character with no Win1251 byte is refused as well.
    QTest::newRow("address with bang") << QStringList{"--relay", "1!"} << "relay";
    QTest::newRow("address with carriage return") << QStringList{"--led", "3\r"} << "led";
    QTest::newRow("address outside the code page") << QStringList{"--sensor", "✓"} << "sensor";
    QTest::newRow("empty link") << QStringList{"--link", ""} << "link";
}

void TestDevSimCore::optionsRejected() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    const ParsedOptions parsed = parseOptions(QStringList{"velorin-devsim"} + arguments);
    // Only the error text is checked here. The help flag and the options are not looked at for
    // rejected input.
    QVERIFY2(parsed.error.contains(mentions), qPrintable(parsed.error));
}

// Each row: addresses, frames sent in order, every reply (patterns), state changes and notes.
void TestDevSimCore::bank_data() {
    QTest::addColumn<QStringList>("addresses"); // relay, sensor, led
    // When zero, every answerable query gets its reply. With 3, as in the last row, the answerable
    // queries GetC_1, GetR_1, GetC_2, GetC_3, GetR_1, GetR_2 and GetC_1 count 1 to 7. The 3rd
    // (GetC_2) and the 6th (GetR_2) get a note instead of a reply.
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("notes");
    // Default rows put the relay at 1, the sensor at 2 and the led controller at 3.
    const QStringList std{"1", "2", "3"};

    // GetR answers LEDOFF or LEDON from the relay's current state. A state line appears only when
    // a SetR changes that state.
    QTest::newRow("relay switching shows in its state")
        << std << 0 << QStringList{"GetR_1", "SetR1_1", "GetR_1", "SetR0_1", "GetR_1"}
        << QStringList{"LEDOFF", "LEDON", "LEDOFF"}
        << QStringList{"relay 1: relay on", "relay 1: relay off"} << QStringList{};
    // SetR1 on the sensor switches its own led. GetR_1 still answers LEDOFF while GetR_2 answers
    // LEDON.
    QTest::newRow("sensor led apart from the relay")
        << std << 0 << QStringList{"SetR1_2", "GetR_1", "GetR_2"} << QStringList{"LEDOFF", "LEDON"}
        << QStringList{"sensor 2: led on"} << QStringList{};
    QTest::newRow("temperatures of all three")
        << std << 0 << QStringList{"GetC_1", "GetC_2", "GetC_3"} << QStringList{kTemp, kTemp, kTemp}
        << QStringList{} << QStringList{};
    // Dac takes exactly three digits from 000 to 254. It produces no reply, only a state line with
    // the level as a plain number.
    QTest::newRow("levels") << std << 0 << QStringList{"Dac000_3", "Dac254_3", "Dac047_3"}
                            << QStringList{}
                            << QStringList{"led 3: level 0", "led 3: level 254", "led 3: level 47"}
                            << QStringList{};
    // The note quotes only the part before the underscore. It covers 255, which is too high, and
    // values that are not exactly three digits.
    QTest::newRow("levels out of range or malformed")
        << std << 0
        << QStringList{"Dac255_3", "Dac12_3", "Dac1000_3", "Dac-12_3", "Dacabc_3", "Dac_3"}
        << QStringList{} << QStringList{}
        << QStringList{"led 3: invalid level \"Dac255\"",  "led 3: invalid level \"Dac12\"",
                       "led 3: invalid level \"Dac1000\"", "led 3: invalid level \"Dac-12\"",
                       "led 3: invalid level \"Dacabc\"",  "led 3: invalid level \"Dac\""};
    QTest::newRow("controller has no output to switch")
        << std << 0 << QStringList{"SetR1_3", "GetR_3"} << QStringList{} << QStringList{}
        << QStringList{"led 3: unknown command \"SetR1\"", "led 3: unknown command \"GetR\""};
    QTest::newRow("boards have no level")
        << std << 0 << QStringList{"Dac100_1"} << QStringList{} << QStringList{}
        << QStringList{"relay 1: unknown command \"Dac100\""};
    QTest::newRow("commands are case-sensitive")
        << std << 0 << QStringList{"getc_1", "GETR_2"} << QStringList{} << QStringList{}
        << QStringList{"relay 1: unknown command \"getc\"", "sensor 2: unknown command \"GETR\""};
    // The address after the underscore must equal a device's bytes exactly. There is no trimming
    // and no numeric match, so "01" and "1 " miss address 1.
    QTest::newRow("other addresses are not ours")
        << std << 0 << QStringList{"GetC_4", "GetC_", "GetC_1 ", "GetC_01"} << QStringList{}
        << QStringList{}
        << QStringList{"not for us: no device at address \"4\"",
                       "not for us: no device at address \"\"",
                       "not for us: no device at address \"1 \"",
                       "not for us: no device at address \"01\""};
    QTest::newRow("frame without separator") << std << 0 << QStringList{"GetC1"} << QStringList{}
                                             << QStringList{} << QStringList{"malformed frame"};
    // The frame splits at the first underscore. So GetC_1_2 reaches the relay at "1_2", and GetC_1
    // finds nobody at "1".
    QTest::newRow("address runs from the first underscore")
        << QStringList{"1_2", "2", "3"} << 0 << QStringList{"GetC_1_2", "GetC_1"}
        << QStringList{kTemp} << QStringList{}
        << QStringList{"not for us: no device at address \"1\""};
    // An empty sensor address matches a frame that ends in the underscore. State lines quote an
    // empty address as "".
    QTest::newRow("cyrillic and empty addresses")
        << QStringList{"Ж1", "", "3"} << 0 << QStringList{"GetR_Ж1", "GetC_", "SetR1_"}
        << QStringList{"LEDOFF", kTemp} << QStringList{"sensor \"\": led on"} << QStringList{};
    // With all three at "1", GetC gives three replies. SetR1 switches the relay and the sensor
    // while the led controller notes an unknown command, and GetR then answers twice.
    QTest::newRow("a shared address: every device there acts")
        << QStringList{"1", "1", "1"} << 0 << QStringList{"GetC_1", "SetR1_1", "GetR_1"}
        << QStringList{kTemp, kTemp, kTemp, "LEDON", "LEDON"}
        << QStringList{"relay 1: relay on", "sensor 1: led on"}
        << QStringList{"led 1: unknown command \"SetR1\"", "led 1: unknown command \"GetR\""};
    // Only queries that would be answered count: switches, levels and other addresses do not.
    QTest::newRow("every third query dropped")
        << std << 3 << QStringList{"GetC_1",   "SetR1_1", "GetR_1", "GetC_2", "GetC_9",
                                   "Dac010_3", "GetC_3",  "GetR_1", "GetR_2", "GetC_1"}
        << QStringList{kTemp, "LEDON", kTemp, "LEDON", kTemp}
        << QStringList{"relay 1: relay on", "led 3: level 10"}
        << QStringList{"query 3 left unanswered", "not for us: no device at address \"9\"",
                       "query 6 left unanswered"};
}

// All frames go through one bank, so state such as the relay position carries from frame to frame.
// Replies, states and notes are gathered flat across frames before they are checked.
void TestDevSimCore::bank() {
    QFETCH(QStringList, addresses);
    QFETCH(int, dropEvery);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, states);
    QFETCH(QStringList, notes);

    // The seed is fixed at 1. The addresses are encoded the same way as the frames so that
    // Cyrillic entries match.
    DeviceBank devices({cp(addresses[0]), cp(addresses[1]), cp(addresses[2])}, 1, dropEvery);
    QStringList gotReplies, gotStates, gotNotes;
    for (const QString& frame : frames) {
        const Outcome outcome = devices.handleFrame(cp(frame));
        for (const QByteArray& reply : outcome.replies)
            gotReplies << QString::fromLatin1(reply);
        gotStates << outcome.states;
        gotNotes << outcome.notes;
    }
    QCOMPARE(gotReplies.size(), replies.size());
    for (qsizetype i = 0; i < replies.size(); ++i) {
        // Expected replies are patterns because temperatures vary. Anchoring makes the whole reply
        // match, not just a part of it.
        const QRegularExpression re(QRegularExpression::anchoredPattern(replies[i]));
        QVERIFY2(re.match(gotReplies[i]).hasMatch(),
                 qPrintable(QStringLiteral("reply %1: %2").arg(i).arg(gotReplies[i])));
    }
    // States must match exactly and in order. Notes only need to contain the expected text.
    QCOMPARE(gotStates, states);
    QCOMPARE(gotNotes.size(), notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i)
        QVERIFY2(gotNotes[i].contains(notes[i]), qPrintable(gotNotes[i]));
}

namespace {

// Sends the same frame count times and reads the number after the first four bytes of the first
// reply, so TEMP023 gives 23. With no reply, value(0) is empty and the reading is 0.
QList<int> temperatures(DeviceBank& devices, const QByteArray& frame, int count) {
    QList<int> readings;
    for (int i = 0; i < count; ++i)
        readings << devices.handleFrame(frame).replies.value(0).mid(4).toInt();
    return readings;
}

} // namespace

void TestDevSimCore::temperaturesReproducibleAndPerDevice() {
    // The same seed must give the same sequence, and a different seed a different one. These banks
    // are built from {}, yet the test expects answers at 1, 2 and 3.
    DeviceBank a({}, 7), b({}, 7), c({}, 8);
    const QList<int> relayA = temperatures(a, "GetC_1", 300);
    QCOMPARE(temperatures(b, "GetC_1", 300), relayA);
    QVERIFY(temperatures(c, "GetC_1", 300) != relayA);

    // Asking one device does not move another's readings.
    DeviceBank quiet({}, 7), busy({}, 7);
    // The busy bank reads devices 1 and 2 first. Device 3 must still read like the quiet bank's,
    // so each device keeps its own sequence.
    temperatures(busy, "GetC_1", 50);
    temperatures(busy, "GetC_2", 50);
    QCOMPARE(temperatures(busy, "GetC_3", 100), temperatures(quiet, "GetC_3", 100));
    // And the three devices do not read alike.
    DeviceBank fresh({}, 7);
    // Device 2 under the same seed must not repeat device 1's readings.
    QVERIFY(temperatures(fresh, "GetC_2", 300) != relayA);
}

// For 20 seeds and 20000 reads each, every reading stays within 15 to 45 and moves by at most 1
// per read. Over a run it must also span at least 3 degrees.
void TestDevSimCore::temperaturesDriftSlowlyWithinRange() {
    for (quint64 seed = 0; seed < 20; ++seed) {
        Thermometer thermometer(seed);
        int previous = thermometer.read();
        int lowest = previous, highest = previous;
        for (int i = 0; i < 20000; ++i) {
            const int t = thermometer.read();
            QVERIFY2(t >= 15 && t <= 45, qPrintable(QString::number(t)));
            QVERIFY2(std::abs(t - previous) <= 1,
                     qPrintable(QStringLiteral("%1 -> %2").arg(previous).arg(t)));
            lowest = std::min(lowest, t);
            highest = std::max(highest, t);
            previous = t;
        }
        QVERIFY2(highest - lowest >= 3, "the temperature never moved");
    }
}

// The board number is the last byte of the sensor's address, and "0" when that address is empty;
// for example "15" gives "5".
void TestDevSimCore::alarmBoardNumber_data() {
    QTest::addColumn<QString>("sensorAddress");
    QTest::addColumn<QByteArray>("board");
    QTest::newRow("one digit") << "2" << QByteArray("2");
    QTest::newRow("last character of two") << "15" << QByteArray("5");
    QTest::newRow("cyrillic") << "Ж" << QByteArray("\xC6");
    QTest::newRow("empty address") << "" << QByteArray("0");
}

void TestDevSimCore::alarmBoardNumber() {
    QFETCH(QString, sensorAddress);
    QFETCH(QByteArray, board);
    DeviceBank devices({"1", cp(sensorAddress), "3"}, 1);
    QCOMPARE(devices.boardNumber(), board);
    // The first argument becomes the character after SENSOR and the board number follows it, so
    // "1" with board "5" gives SENSOR15.
    QCOMPARE(devices.alarmLine("1", devices.boardNumber()), "SENSOR1" + board);
}

namespace {

// Formats an event as kind letter, size and bytes. The letters are indexed by the enum value, so
// the enum order must match F, J, O.
QString describe(const FrameReader::Event& event) {
    static const char* const kinds[] = {"F", "J", "O"};
    return QStringLiteral("%1:%2:%3")
        .arg(QLatin1String(kinds[event.kind]))
        .arg(event.size)
        .arg(QString::fromLatin1(event.bytes));
}

} // namespace

void TestDevSimCore::frameReader_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("events");
    // The size counts the '!' and the '\r', here 8 bytes, while the bytes hold only the body
    // between them.
    QTest::newRow("one frame") << QByteArrayList{"!GetC_1\r"} << QStringList{"F:8:GetC_1"};
    QTest::newRow("frame split over reads")
        << QByteArrayList{"!Ge", "tC_", "1\r"} << QStringList{"F:8:GetC_1"};
    QTest::newRow("two frames in one read")
        << QByteArrayList{"!SetR1_1\r!GetR_1\r"} << QStringList{"F:9:SetR1_1", "F:8:GetR_1"};
    QTest::newRow("junk before a frame")
        << QByteArrayList{"ab\x01!GetR_2\r"} << QStringList{"J:3:ab\x01", "F:8:GetR_2"};
    // The '\r' closes the frame and the trailing '\n' becomes junk at the end of that read. It is
    // not joined with the next read's bytes.
    QTest::newRow("junk reported per read")
        << QByteArrayList{"!X_1\r\n", "zz"} << QStringList{"F:5:X_1", "J:1:\n", "J:2:zz"};
    // A second '!' before the '\r' abandons the partial frame. Those 4 bytes, including their '!',
    // are reported as junk.
    QTest::newRow("bang restarts a frame")
        << QByteArrayList{"!Get!GetC_1\r"} << QStringList{"J:4:!Get", "F:8:GetC_1"};
    QTest::newRow("empty frame") << QByteArrayList{"!\r"} << QStringList{"F:2:"};
    // A '\r' with no open frame is plain junk.
    QTest::newRow("carriage returns outside a frame")
        << QByteArrayList{"\r\r"} << QStringList{"J:2:\r\r"};
    // A body of exactly MaxFrame bytes is still a frame, and its size is MaxFrame + 2.
    const QByteArray longest(FrameReader::MaxFrame, 'a');
    QTest::newRow("frame of the longest length")
        << QByteArrayList{"!" + longest + "\r"}
        << QStringList{QStringLiteral("F:%1:").arg(longest.size() + 2) + longest};
    // One more body byte turns the frame into an O event with size MaxFrame + 2. The shown bytes
    // are the '!' and the first JunkShown body bytes. The closing '\r' produces no event, and the
    // next frame arrives whole.
    QTest::newRow("longer frame dropped, the next one whole")
        << QByteArrayList{"!" + longest + "b\r", "!GetC_1\r"}
        << QStringList{QStringLiteral("O:%1:!").arg(longest.size() + 2) +
                           longest.left(FrameReader::JunkShown),
                       "F:8:GetC_1"};
    // The size is again MaxFrame + 2, so the over-long event is reported when the limit is passed.
    // The rest is discarded until the '!' that starts the next frame.
    QTest::newRow("longer frame cut short by a bang")
        << QByteArrayList{"!" + longest + "bbb!GetC_1\r"}
        << QStringList{QStringLiteral("O:%1:!").arg(longest.size() + 2) +
                           longest.left(FrameReader::JunkShown),
                       "F:8:GetC_1"};
}

void TestDevSimCore::frameReader() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, events);
    FrameReader reader;
    QStringList got;
    for (const QByteArray& chunk : chunks)
        for (const FrameReader::Event& event : reader.feed(chunk))
            got << describe(event);
    QCOMPARE(got, events);
}

// A megabyte of 'x' with no '!' yields only junk events, each showing at most JunkShown bytes, and
// nothing stays pending.
void TestDevSimCore::endlessInputStaysBounded() {
    FrameReader reader;
    const QByteArray junk(4096, 'x');
    for (int i = 0; i < 256; ++i) {
        for (const FrameReader::Event& event : reader.feed(junk)) {
            QCOMPARE(event.kind, FrameReader::Event::Junk);
            QVERIFY(event.bytes.size() <= FrameReader::JunkShown);
        }
    }
    QCOMPARE(reader.pending(), 0);

    // After a '!', the junk fills an over-long frame. The shown bytes may hold one extra byte for
    // the '!', and the buffer never exceeds MaxFrame.
    reader.feed("!");
    for (int i = 0; i < 256; ++i) {
        for (const FrameReader::Event& event : reader.feed(junk))
            QVERIFY(event.bytes.size() <= FrameReader::JunkShown + 1);
        QVERIFY(reader.pending() <= FrameReader::MaxFrame);
    }
    // The '\r' ends the discarded frame, so the frame that follows must still come out whole as
    // the last event.
    const auto events = reader.feed("\r!GetC_1\r");
    QVERIFY(!events.isEmpty());
    QCOMPARE(describe(events.last()), QStringLiteral("F:8:GetC_1"));
}

// bang puts '!' in front of the line, and crlf ends it with "\r\n" instead of "\r".
void TestDevSimCore::lineStyles_data() {
    QTest::addColumn<bool>("bang");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("usual") << true << false << QByteArray("!LEDON\r");
    QTest::newRow("crlf") << true << true << QByteArray("!LEDON\r\n");
    QTest::newRow("no bang") << false << false << QByteArray("LEDON\r");
    QTest::newRow("no bang, crlf") << false << true << QByteArray("LEDON\r\n");
}

void TestDevSimCore::lineStyles() {
    QFETCH(bool, bang);
    QFETCH(bool, crlf);
    QFETCH(QByteArray, line);
    QCOMPARE(formatLine("LEDON", LineStyle{bang, crlf}), line);
}

// Rows check that '\r' and '\n' become escapes and other control bytes become lowercase \xHH.
// Backslashes are doubled and code-page letters are decoded. maxBytes cuts the input and adds
// "...".
void TestDevSimCore::logEscaping_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("frame") << QByteArray("!GetC_1\r") << 160 << "!GetC_1\\r";
    QTest::newRow("line feed") << QByteArray("A\r\n") << 160 << "A\\r\\n";
    QTest::newRow("controls") << QByteArray("\x01\x1f\x7f", 3) << 160 << "\\x01\\x1f\\x7f";
    QTest::newRow("nul") << QByteArray("a\0b", 3) << 160 << "a\\x00b";
    // A byte with no character in the code page is shown in hex instead of being decoded.
    QTest::newRow("byte without a letter") << QByteArray("\x98") << 160 << "\\x98";
    QTest::newRow("backslash doubled") << QByteArray("a\\b") << 160 << "a\\\\b";
    QTest::newRow("cyrillic and numero")
        << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2 \xB9") << 160 << "Привет №";
    // Four bytes are kept and "..." marks the cut.
    QTest::newRow("cut") << QByteArray("abcdef") << 4 << "abcd...";
}

void TestDevSimCore::logEscaping() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxBytes);
    QFETCH(QString, text);
    QCOMPARE(escapeForLog(bytes, maxBytes), text);
}

// Rows turn alarms on or off and vary the line style, so both patterns are checked under each
// framing.
void TestDevSimCore::flood_data() {
    QTest::addColumn<bool>("alarms");
    QTest::addColumn<bool>("bang");
    QTest::addColumn<bool>("crlf");
    QTest::newRow("with alarms") << true << true << false;
    QTest::newRow("without alarms") << false << true << false;
    QTest::newRow("crlf, no bang") << true << false << true;
}

void TestDevSimCore::flood() {
    QFETCH(bool, alarms);
    QFETCH(bool, bang);
    QFETCH(bool, crlf);
    const LineStyle style{bang, crlf};
    const QString open = bang ? "!" : "";
    const QString end = crlf ? "\r\n" : "\r";
    // A reply unit is LEDON, LEDOFF or a temperature, framed the way the style says.
    const QRegularExpression reply(
        QRegularExpression::anchoredPattern(open + "(LEDON|LEDOFF|" + kTemp + ")" + end));
    // An alarm is SENSOR, a digit from 1 to 4, and the board byte "7" passed to FloodSource.
    const QRegularExpression alarm(
        QRegularExpression::anchoredPattern(open + "SENSOR[1-4]7" + end));

    // Two sources built from the same arguments must produce identical units, and this is checked
    // unit by unit.
    FloodSource flood(3, alarms, "7", style), again(3, alarms, "7", style);
    QMap<FloodSource::Kind, int> counts;
    QByteArray stream;
    for (int i = 0; i < 20000; ++i) {
        FloodSource::Kind kind;
        const QByteArray unit = flood.next(&kind);
        QCOMPARE(again.next(), unit);
        ++counts[kind];
        stream += unit;
        switch (kind) {
        case FloodSource::Kind::Reply:
            QVERIFY2(reply.match(QString::fromLatin1(unit)).hasMatch(), unit.constData());
            break;
        case FloodSource::Kind::Alarm:
            QVERIFY2(alarm.match(QString::fromLatin1(unit)).hasMatch(), unit.constData());
            break;
        // Noise is 1 to 16 bytes and never holds '!', '\r' or an uppercase letter, so it cannot be
        // taken for a frame start, a line end or a reply word.
        case FloodSource::Kind::Noise:
            QVERIFY(unit.size() >= 1 && unit.size() <= 16);
            for (const char c : unit)
                QVERIFY2(c != '!' && c != '\r' && !(c >= 'A' && c <= 'Z'),
                         unit.toHex().constData());
            break;
        }
    }
    QVERIFY(counts[FloodSource::Kind::Reply] > 0);
    QVERIFY(counts[FloodSource::Kind::Noise] > 0);
    // Alarm units appear exactly when alarms are enabled. The search over the joined stream also
    // finds SENSOR formed across unit boundaries.
    QCOMPARE(counts[FloodSource::Kind::Alarm] > 0, alarms);
    QCOMPARE(stream.contains("SENSOR"), alarms);
}

// Runs the test slots through the entry-point macro from TestMain.h.
VELORIN_TEST_GUILESS_MAIN(TestDevSimCore)
#include "tst_devsim_core.moc"
