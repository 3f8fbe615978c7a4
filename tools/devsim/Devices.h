#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <random>

namespace devsim {

// A board's temperature: a slow random walk between 15 and 45 degrees, one step per reading, so
// the same seed gives the same readings for the same queries.
class Thermometer {
public:
    static constexpr int MinTenths = 150;
    static constexpr int MaxTenths = 450;

    explicit Thermometer(quint64 seed);
    // Drifts one step and returns the temperature in whole degrees.
    int read();

private:
    std::mt19937_64 m_rng;
    int m_tenths;
};

enum class DeviceKind { Relay, Sensor, Led };

// The three devices' addresses as the panel sends them (Windows-1251 bytes).
struct Addresses {
    QByteArray relay = "1";
    QByteArray sensor = "2";
    QByteArray led = "3";
};

// What a received frame did: the lines to send back and what to log.
struct Outcome {
    QList<QByteArray> replies; // line texts, without "!" and line end
    QStringList states;        // state changes: "relay 1: relay on", "led 3: level 100"
    QStringList notes;         // frames ignored or refused, queries dropped
};

// The relay board, the sensor board and the lighting controller: answers the frames addressed to
// them and keeps their outputs, level and temperatures. Free of I/O.
class DeviceBank {
public:
    DeviceBank(const Addresses& addresses, quint64 seed, int dropEvery = 0);

    // Handles one frame body ("GetC_1" for the frame "!GetC_1\r").
    Outcome handleFrame(const QByteArray& body);

    // The alarm line of the sensor board, "SENSOR" + sensor + board.
    QByteArray alarmLine(const QByteArray& sensor, const QByteArray& board) const;
    // The board number that alarms carry by default: the last character of the sensor board's
    // address, "0" when the address is empty.
    QByteArray boardNumber() const;

    bool output(DeviceKind kind) const { return m_devices[index(kind)].output; }
    int level() const { return m_devices[index(DeviceKind::Led)].level; }

private:
    struct Device {
        DeviceKind kind;
        QByteArray address;
        Thermometer thermometer;
        bool output = false;
        int level = 0;
    };
    static std::size_t index(DeviceKind kind) { return static_cast<std::size_t>(kind); }
    static QString describe(const Device& device);
    // Carries out one command word; replies and notes go into outcome.
    void command(Device& device, const QByteArray& word, Outcome& outcome);

    std::array<Device, 3> m_devices;
    int m_dropEvery;
    int m_queries = 0;
};

} // namespace devsim
