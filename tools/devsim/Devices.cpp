/*
 * Simulates three addressed devices in memory. handleFrame splits a frame body into a command word
 * and an address, hands the word to every device at that address, and collects replies, state
 * lines and notes into one Outcome for the caller to send and log. Each device keeps its own
 * output flag, level and Thermometer, whose seeded random walk makes temperature replies
 * repeatable. An optional counter withholds the replies of every Nth answered query. Nothing here
 * reads or writes a descriptor.
 */
#include "Devices.h"

#include "Wire.h"

#include <algorithm>

namespace devsim {

namespace {

// Pads to at least three digits: 7 gives "007" and 23 gives "023"; longer numbers are not cut.
QByteArray threeDigits(int value) {
    return QByteArray::number(value).rightJustified(3, '0');
}

QString quoted(const QByteArray& bytes) {
    return QLatin1Char('"') + escapeForLog(bytes) + QLatin1Char('"');
}

} // namespace

// Starts between 200 and 280 tenths, that is 20.0 to 28.0 degrees, drawn from the seeded
// generator.
Thermometer::Thermometer(quint64 seed) : m_rng(seed) {
    m_tenths = 200 + static_cast<int>(m_rng() % 81);
}

int Thermometer::read() {
    // Steps by -3 to +3 tenths, and a step past a bound is reflected back inside: 148 becomes
    // 2*150-148 = 152.
    m_tenths += static_cast<int>(m_rng() % 7) - 3;
    if (m_tenths < MinTenths)
        m_tenths = 2 * MinTenths - m_tenths;
    if (m_tenths > MaxTenths)
        m_tenths = 2 * MaxTenths - m_tenths;
    // Tenths are never negative here, so adding 5 before dividing rounds half up: 234 gives 23 and
    // 235 gives 24.
    return (m_tenths + 5) / 10;
}

// The array order relay, sensor, led must match the DeviceKind values, because index() uses the
// kind as the position. Each thermometer gets the seed XORed with its own constant, so the three
// walks differ under one seed.
DeviceBank::DeviceBank(const Addresses& addresses, quint64 seed, int dropEvery)
    : m_devices{Device{DeviceKind::Relay, addresses.relay,
                       Thermometer(seed ^ 0x9E3779B97F4A7C15ull)},
                Device{DeviceKind::Sensor, addresses.sensor,
                       Thermometer(seed ^ 0xC2B2AE3D27D4EB4Full)},
                Device{DeviceKind::Led, addresses.led, Thermometer(seed ^ 0x165667B19E3779F9ull)}},
      m_dropEvery(dropEvery) {}

QString DeviceBank::describe(const Device& device) {
    // Indexed by DeviceKind, in enum order.
    static const char* const names[] = {"relay", "sensor", "led"};
    const QString name = QLatin1String(names[index(device.kind)]);
    return device.address.isEmpty() ? name + QLatin1String(" \"\"")
                                    : name + QLatin1Char(' ') + escapeForLog(device.address);
}

Outcome DeviceBank::handleFrame(const QByteArray& body) {
    Outcome out;
    // Only the first "_" splits. "GetC_a_b" gives the word "GetC" and the address "a_b"; "GetC_"
    // gives an empty address.
    const qsizetype separator = body.indexOf('_');
    if (separator < 0) {
        out.notes << QStringLiteral("malformed frame: no \"_\" before an address");
        return out;
    }
    const QByteArray word = body.left(separator);
    const QByteArray address = body.mid(separator + 1);
    bool ours = false;
    // Devices that share an address all act, as radios on one channel would.
    for (Device& device : m_devices) {
        if (device.address == address) {
            ours = true;
            command(device, word, out);
        }
    }
    if (!ours) {
        out.notes << QStringLiteral("not for us: no device at address %1").arg(quoted(address));
        return out;
    }
    // The counter moves only for frames that produced replies, and only while dropping is on. With
    // dropEvery 3, the replies of the 3rd, 6th and later answered frames are cleared, every reply
    // of that frame when several devices answered it.
    if (!out.replies.isEmpty() && m_dropEvery > 0 && ++m_queries % m_dropEvery == 0) {
        out.notes << QStringLiteral("query %1 left unanswered (dropping every %2)")
                         .arg(m_queries)
                         .arg(m_dropEvery);
        out.replies.clear();
    }
    return out;
}

void DeviceBank::command(Device& device, const QByteArray& word, Outcome& out) {
    // Relay and sensor take the switching words, the lighting controller takes Dac instead, and
    // GetC is accepted by all three.
    const bool switching = device.kind != DeviceKind::Led;
    if (word == "GetC") {
        out.replies << "TEMP" + threeDigits(device.thermometer.read());
        return;
    }
    if (switching && (word == "SetR1" || word == "SetR0")) {
        device.output = word == "SetR1";
        const char* what = device.kind == DeviceKind::Relay ? "relay" : "led";
        out.states << QStringLiteral("%1: %2 %3")
                          .arg(describe(device), QLatin1String(what),
                               QLatin1String(device.output ? "on" : "off"));
        return;
    }
    if (switching && word == "GetR") {
        out.replies << (device.output ? QByteArray("LEDON") : QByteArray("LEDOFF"));
        return;
    }
    // Needs exactly three decimal digits with a value up to 254. "Dac007" sets 7, while "Dac255"
    // and "Dac12" are refused and leave the level unchanged.
    if (!switching && word.startsWith("Dac")) {
        const QByteArray digits = word.mid(3);
        bool ok = digits.size() == 3 && std::all_of(digits.begin(), digits.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
        const int level = ok ? digits.toInt() : -1;
        if (ok && level <= 254) {
            device.level = level;
            out.states << QStringLiteral("%1: level %2").arg(describe(device)).arg(level);
        } else {
            out.notes << QStringLiteral("%1: invalid level %2").arg(describe(device), quoted(word));
        }
        return;
    }
    out.notes << QStringLiteral("%1: unknown command %2").arg(describe(device), quoted(word));
}

QByteArray DeviceBank::alarmLine(const QByteArray& sensor, const QByteArray& board) const {
    return "SENSOR" + sensor + board;
}

QByteArray DeviceBank::boardNumber() const {
    const QByteArray& address = m_devices[index(DeviceKind::Sensor)].address;
    // Takes the last byte: the address "12" gives "2".
    return address.isEmpty() ? QByteArray("0") : address.right(1);
}

} // namespace devsim
