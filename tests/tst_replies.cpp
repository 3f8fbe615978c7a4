// Frames, receive framing and reply interpretation, without a port.
#include "RecordingDisplay.h"
#include "TestMain.h"
#include "link/Frames.h"
#include "link/ParseReply.h"
#include "link/RxFraming.h"

#include <QTest>

// Checks BuildFrame, DacCommand, ParseReply and RxFraming directly, with no port open. QTest calls
// each *_data slot first and then runs the slot of the same name once for every row it added.
class TestReplies : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void dacLevels_data();
    void dacLevels();
    void interpretation_data();
    void interpretation();
    void framing_data();
    void framing();
    void overlongLineIsDroppedWhole();
};

// The rows show how a frame is built: '!', the command, '_', the address copied as it is, then
// '\r'. So "SetR1" with "1" gives "!SetR1_1\r". An empty address still keeps the '_'.
void TestReplies::frames_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("frame");
    QTest::newRow("relay on, address 1") << "1"
                                         << "SetR1"
                                         << "!SetR1_1\r";
    QTest::newRow("empty address") << ""
                                   << "GetC"
                                   << "!GetC_\r";
    QTest::newRow("two-digit address") << "12"
                                       << "GetC"
                                       << "!GetC_12\r";
    QTest::newRow("trailing blank kept") << "1 "
                                         << "GetC"
                                         << "!GetC_1 \r";
    // Nothing in the address is escaped. A '\r' inside the address reaches the frame as it is, so
    // this frame ends in two carriage returns.
    QTest::newRow("odd characters unchanged") << "_!\r"
                                              << "GetR"
                                              << "!GetR__!\r\r";
    QTest::newRow("cyrillic address") << "Ж1"
                                      << "GetR"
                                      << "!GetR_Ж1\r";
}

void TestReplies::frames() {
    QFETCH(QString, address);
    QFETCH(QString, command);
    QFETCH(QString, frame);
    QCOMPARE(BuildFrame(address, command), frame);
}

// The level is padded with zeros to three digits after "Dac", so 7 gives "Dac007"; 254 is the
// highest level tried.
void TestReplies::dacLevels_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("word");
    QTest::newRow("off") << 0 << "Dac000";
    QTest::newRow("one digit") << 7 << "Dac007";
    QTest::newRow("two digits") << 47 << "Dac047";
    QTest::newRow("hundred") << 100 << "Dac100";
    QTest::newRow("full") << 254 << "Dac254";
}

void TestReplies::dacLevels() {
    QFETCH(int, level);
    QFETCH(QString, word);
    QCOMPARE(DacCommand(level), word);
}

// Each row: the device table, the pending frame, the received line, what the display shows in
// order, and what remains pending.
void TestReplies::interpretation_data() {
    QTest::addColumn<QStringList>("addresses"); // rele, sensor, led
    QTest::addColumn<QString>("lastCommand");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("lastAfter");

    // Three different addresses let the address in a pending frame pick out exactly one device.
    // The rows with shared addresses near the end check which device takes the reply.
    const QStringList std{"1", "2", "3"};
    const QString alarm12 = "sensor:Сработал датчик 1 платы №2";
    // Any line holding "SENSOR" is an alarm, whatever is pending. It beeps, turns to the sensor
    // page and clears the pending frame. The digits come from positions 6 and 7 of the line, so
    // "TEMPSENSOR12" gives 'N' and 'S', and "xSENSOR12" gives 'R' and '1'. A position past the end
    // gives nothing.
    QTest::newRow("alarm with nothing pending")
        << std << ""
        << "SENSOR12" << QStringList{"beep:1000/100", "page:sensor", alarm12} << "";
    QTest::newRow("alarm wins over a pending query")
        << std << "!GetC_1\r"
        << "TEMPSENSOR12"
        << QStringList{"beep:1000/100", "page:sensor", "sensor:Сработал датчик N платы №S"} << "";
    QTest::newRow("alarm without board number")
        << std << ""
        << "SENSOR1"
        << QStringList{"beep:1000/100", "page:sensor", "sensor:Сработал датчик 1 платы №"} << "";
    QTest::newRow("bare alarm word")
        << std << ""
        << "SENSOR"
        << QStringList{"beep:1000/100", "page:sensor", "sensor:Сработал датчик  платы №"} << "";
    QTest::newRow("alarm positions are fixed")
        << std << ""
        << "xSENSOR12"
        << QStringList{"beep:1000/100", "page:sensor", "sensor:Сработал датчик R платы №1"} << "";
    // The "SENSOR" match is case-sensitive. With no frame pending, a line that is not an alarm
    // shows nothing.
    QTest::newRow("lower-case word is no alarm") << std << ""
                                                 << "sensor12" << QStringList{} << "";
    // A temperature is the three characters from position 4, with 'C' added. "TEMP023" gives 023,
    // "xxxx02512" gives 025, "xxxx2" gives 2, and "xxx" gives only "C". A reply taken this way
    // clears the pending frame.
    QTest::newRow("relay temperature")
        << std << "!GetC_1\r"
        << "TEMP023" << QStringList{"page:rele", "rele:Тепература платы реле: 023C"} << "";
    QTest::newRow("temperature cut to three")
        << std << "!GetC_1\r"
        << "xxxx02512" << QStringList{"page:rele", "rele:Тепература платы реле: 025C"} << "";
    QTest::newRow("temperature short line")
        << std << "!GetC_1\r"
        << "xxxx2" << QStringList{"page:rele", "rele:Тепература платы реле: 2C"} << "";
    QTest::newRow("temperature too short")
        << std << "!GetC_1\r"
        << "xxx" << QStringList{"page:rele", "rele:Тепература платы реле: C"} << "";
    // A reply for the lighting address goes to the lighting display alone, and the page does not
    // change.
    QTest::newRow("led temperature, page unchanged") << std << "!GetC_3\r"
                                                     << "TEMP025" << QStringList{"led:025C"} << "";
    // The state words may stand anywhere in the line. ON is checked before OFF, so a line holding
    // both shows both, and OFF is shown last. A line with neither word only turns the page.
    QTest::newRow("relay on") << std << "!GetR_1\r"
                              << "LEDON"
                              << QStringList{"page:rele", "rele:Состояние реле ВКЛЮЧЕНО "} << "";
    QTest::newRow("relay off") << std << "!GetR_1\r"
                               << "xLEDOFF"
                               << QStringList{"page:rele", "rele:Состояние реле ВЫКЛЮЧЕНО "} << "";
    QTest::newRow("relay both words, off wins")
        << std << "!GetR_1\r"
        << "LEDON LEDOFF"
        << QStringList{"page:rele", "rele:Состояние реле ВКЛЮЧЕНО ",
                       "rele:Состояние реле ВЫКЛЮЧЕНО "}
        << "";
    QTest::newRow("relay state without a word") << std << "!GetR_1\r"
                                                << "???" << QStringList{"page:rele"} << "";
    QTest::newRow("sensor led on")
        << std << "!GetR_2\r"
        << "LEDON" << QStringList{"page:sensor", "sensor:Состояние светодиода ВКЛЮЧЕНО "} << "";
    QTest::newRow("sensor led off")
        << std << "!GetR_2\r"
        << "LEDOFF" << QStringList{"page:sensor", "sensor:Состояние светодиода ВЫКЛЮЧЕНО "} << "";
    QTest::newRow("sensor temperature of an empty line")
        << std << "!GetC_2\r"
        << "" << QStringList{"page:sensor", "sensor:Тепература платы датчика: C"} << "";
    // Replies to Set and Dac frames, and frames for an address no device holds, show nothing and
    // leave the frame pending. Only Get replies are read.
    QTest::newRow("reply to a switch is ignored") << std << "!SetR1_1\r"
                                                  << "OK" << QStringList{} << "!SetR1_1\r";
    QTest::newRow("reply to a level is ignored") << std << "!Dac100_3\r"
                                                 << "TEMP020" << QStringList{} << "!Dac100_3\r";
    QTest::newRow("nothing pending") << std << ""
                                     << "TEMP020" << QStringList{} << "";
    QTest::newRow("frame of an address no device holds")
        << std << "!GetC_9\r"
        << "TEMP020" << QStringList{} << "!GetC_9\r";
    // The shared rows rank the devices. The relay is chosen before the lighting and the sensor.
    // For a temperature, the lighting is chosen before the sensor.
    QTest::newRow("relay and led share: relay wins")
        << QStringList{"1", "2", "1"} << "!GetC_1\r"
        << "TEMP030" << QStringList{"page:rele", "rele:Тепература платы реле: 030C"} << "";
    QTest::newRow("relay and sensor share: state goes to relay")
        << QStringList{"1", "1", "3"} << "!GetR_1\r"
        << "LEDON" << QStringList{"page:rele", "rele:Состояние реле ВКЛЮЧЕНО "} << "";
    QTest::newRow("led and sensor share: temperature goes to led")
        << QStringList{"1", "2", "2"} << "!GetC_2\r"
        << "TEMP031" << QStringList{"led:031C"} << "";
    QTest::newRow("all equal: every state to relay")
        << QStringList{"1", "1", "1"} << "!GetR_1\r"
        << "LEDOFF" << QStringList{"page:rele", "rele:Состояние реле ВЫКЛЮЧЕНО "} << "";
}

// lastCommand is compared after the call. So these rows check both the display calls, in order,
// and whether ParseReply left the frame pending or cleared it.
void TestReplies::interpretation() {
    QFETCH(QStringList, addresses);
    QFETCH(QString, lastCommand);
    QFETCH(QString, line);
    QFETCH(QStringList, ops);
    QFETCH(QString, lastAfter);

    DeviceTable devices;
    devices.AdrRele = addresses[0];
    devices.AdrSensor = addresses[1];
    devices.AdrLed = addresses[2];
    RecordingDisplay display;
    ParseReply(line, lastCommand, devices, display);
    QCOMPARE(display.ops, ops);
    QCOMPARE(lastCommand, lastAfter);
}

// In these rows, '!' throws away whatever was collected and starts a new line. '\r' passes the
// line on, even when no '!' came before it. A '\n' right after '\r' is dropped; anywhere else it
// is kept. rxLineAfter is the unclosed rest.
void TestReplies::framing_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("rxLineAfter");
    QTest::newRow("one line") << "!TEMP023\r" << QStringList{"TEMP023"} << "";
    QTest::newRow("text before the first bang") << "SENSOR12\r" << QStringList{"SENSOR12"} << "";
    QTest::newRow("line feed belongs to the line end") << "!A\r\n!B\r\n"
                                                       << QStringList{"A", "B"} << "";
    QTest::newRow("second CR does not repeat the line")
        << "!ABC\rDEF\r" << QStringList{"ABC", "DEF"} << "";
    // A second '\r' in a row passes on an empty line rather than the alarm again.
    QTest::newRow("alarm with two CRs is one alarm")
        << "!SENSOR12\r\r" << QStringList{"SENSOR12", ""} << "";
    QTest::newRow("lines without bangs")
        << "SENSOR12\rSENSOR13\r" << QStringList{"SENSOR12", "SENSOR13"} << "";
    QTest::newRow("double bang") << "!!" << QStringList{} << "";
    QTest::newRow("bang mid-line discards") << "!AB!CD\r" << QStringList{"CD"} << "";
    QTest::newRow("empty line") << "!\r" << QStringList{""} << "";
    QTest::newRow("unclosed line waits") << "!TEMP0" << QStringList{} << "TEMP0";
    QTest::newRow("unclosed line discarded by next bang")
        << "!TEMP0!LEDON\r" << QStringList{"LEDON"} << "";
    QTest::newRow("line feed elsewhere is a character") << "!A\nB\r" << QStringList{"A\nB"} << "";
    QTest::newRow("line feed after CR then text") << "!A\r\nB\r" << QStringList{"A", "B"} << "";
}

// Characters are fed one at a time, like a port delivering bytes, and every completed line is
// collected through the callback. The last check holds for every row because a '!' always restarts
// RxLine.
void TestReplies::framing() {
    QFETCH(QString, input);
    QFETCH(QStringList, lines);
    QFETCH(QString, rxLineAfter);
    RxFraming framing;
    QStringList got;
    for (QChar ch : input)
        framing.Feed(ch, [&](const QString& line) { got << line; });
    QCOMPARE(got, lines);
    QCOMPARE(framing.RxLine, rxLineAfter);
    QVERIFY(!framing.RxLine.contains(u'!'));
}

// A line exactly MaxLine long is passed on whole. One character more throws the whole line away up
// to its '\r', while RxLine never grows past MaxLine.
void TestReplies::overlongLineIsDroppedWhole() {
    RxFraming framing;
    QStringList got;
    auto feed = [&](const QString& text) {
        for (QChar ch : text)
            framing.Feed(ch, [&](const QString& line) { got << line; });
    };
    const QString exact(RxFraming::MaxLine, u'x');
    feed("!" + exact + "\r");
    QCOMPARE(got, QStringList{exact});

    got.clear();
    feed("!" + exact + "yz");
    QVERIFY(framing.RxLine.size() <= RxFraming::MaxLine);
    // The '\r' ends the overlong line without passing anything on, and the next '!' starts clean
    // framing again.
    feed("more junk\r");
    QVERIFY(got.isEmpty());
    // Framing starts again at the line end: the next line is whole.
    feed("!TEMP021\r");
    QCOMPARE(got, QStringList{"TEMP021"});

    got.clear();
    // No line is passed on for the 3000 characters that come before any '!'. The '!' after them
    // still starts a line that arrives whole.
    feed(QString(3000, u'q') + "!LEDON\r");
    QCOMPARE(got, QStringList{"LEDON"});
}

VELORIN_TEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
