#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What the lighting controller's timed runs are doing.
enum TTimerMode : std::uint8_t { tmIdle = 0, tmRamp = 1, tmDelayOn = 2, tmDelayOff = 3 };

// The lighting page's controls as the timed runs use them; the window binds them.
class LightingControls {
public:
    virtual ~LightingControls() = default;
    virtual int LevelPosition() const = 0;                 // SB1
    virtual void SetLevelPositionQuietly(int p) = 0;       // SB1, clamped, no change event
    virtual int RampDuration() const = 0;                  // UpDown1, read from Edit3
    virtual int DelayOn() const = 0;                       // UpDown2, read from Edit4
    virtual int DelayOff() const = 0;                      // UpDown3, read from Edit5
    virtual void SetRampText(const QString& text) = 0;     // Edit3
    virtual void SetDelayOnText(const QString& text) = 0;  // Edit4
    virtual void SetDelayOffText(const QString& text) = 0; // Edit5
    virtual void SetTimerEnabled(bool enabled) = 0;        // Timer1
    virtual void SetTimerInterval(int ms) = 0;             // Timer1
};

// The lighting controller: level frames, the timed ramp from 0 to full level, and the delayed
// switch-on and switch-off, all driven by one timer so that a new start replaces a run.
class LightingController {
public:
    // send(address, command) raises when the frame cannot be written.
    using Send = std::function<void(const QString& address, const QString& command)>;

    LightingController(LightingControls& controls, Send send, std::function<QString()> ledAddress)
        : m_controls(controls), m_send(std::move(send)), m_address(std::move(ledAddress)) {}

    // "Dac" and the scroll bar's level to the controller.
    void SendDacLevel();
    // Enables the timer and sets the run's mode and its ticks still to come.
    void StartTimerMode(TTimerMode mode, std::uint32_t count);

    // "Dac000" now, then one level up per tick to full level, at an interval from the ramp's
    // duration. Replaces a run in progress; when the first frame fails, nothing changes.
    void StartRamp();
    // Full level, or level 0, after the delay set; nothing is sent until then.
    void SwitchOnAfterDelay();
    void SwitchOffAfterDelay();
    // "GetC" to the controller; the reply shows the temperature.
    void AskTemperature();
    // One tick of the run in progress. A send that fails ends the run, as its end would, and the
    // failure goes on to the caller to be shown once.
    void Tick();
    // Ends a run in progress without sending anything, as its end would leave things; nothing
    // when no run is in progress.
    void Stop();

    // P × 1000 / 255, truncated: 255 ticks then last close to P seconds.
    static int RampInterval(int duration) { return duration * 1000 / 255; }

    TTimerMode TimerMode = tmIdle;
    std::uint32_t TimerCount = 0;
    std::uint32_t RampStep = 0;

private:
    void sendToLed(const QString& command) { m_send(m_address(), command); }
    void endRun();

    LightingControls& m_controls;
    Send m_send;
    std::function<QString()> m_address;
};
