/*
 * Runs the lighting page's timed actions on one timer. A ramp raises the level one step per tick,
 * and a delayed switch-on or switch-off counts down, then sends full level or level 0. Start
 * methods set the mode and count. Tick does one step, and when the count runs out it sends the
 * final frame and ends the run through endRun, which restores the timer and the ramp text.
 */
#include "panels/LightingController.h"

#include "link/Frames.h"

void LightingController::SendDacLevel() {
    sendToLed(DacCommand(m_controls.LevelPosition()));
}

void LightingController::StartTimerMode(TTimerMode mode, std::uint32_t count) {
    m_controls.SetTimerEnabled(true);
    TimerCount = count;
    TimerMode = mode;
}

// A spin position is a signed 16-bit number; widened as such.
void LightingController::SwitchOnAfterDelay() {
    StartTimerMode(tmDelayOn, static_cast<std::uint32_t>(m_controls.DelayOn()));
}

void LightingController::SwitchOffAfterDelay() {
    StartTimerMode(tmDelayOff, static_cast<std::uint32_t>(m_controls.DelayOff()));
}

void LightingController::AskTemperature() {
    sendToLed(QStringLiteral("GetC"));
}

void LightingController::StartRamp() {
    // The first level goes out before any state changes, so a failed write leaves the run in
    // progress as it was.
    sendToLed(DacCommand(0));
    RampStep = 0;
    m_controls.SetTimerInterval(RampInterval(m_controls.RampDuration()));
    StartTimerMode(tmRamp, 255);
}

void LightingController::Tick() {
    try {
        switch (TimerMode) {
        case tmDelayOn:
            m_controls.SetDelayOnText(QString::number(TimerCount));
            break;
        case tmDelayOff:
            m_controls.SetDelayOffText(QString::number(TimerCount));
            break;
        case tmRamp: {
            ++RampStep;
            // The level goes out before the step is shown, as a change of the scroll bar would
            // send it; sent here so that a failure stays in this tick.
            const int before = m_controls.LevelPosition();
            m_controls.SetLevelPositionQuietly(
                static_cast<int>(qMin<std::uint32_t>(RampStep, 254)));
            if (m_controls.LevelPosition() != before)
                SendDacLevel();
            m_controls.SetRampText(QString::number(RampStep));
            break;
        }
        case tmIdle:
            break;
        }
        // Post-decrement: the tick that sees a count of 0 is the last, so a count of N gives N + 1
        // ticks. A ramp of 255 reaches step 256, with its level held at 254.
        const std::uint32_t remembered = TimerCount--;
        if (remembered != 0)
            return;
        if (TimerMode == tmDelayOff)
            sendToLed(DacCommand(0));
        if (TimerMode == tmDelayOn)
            sendToLed(DacCommand(254));
    } catch (...) {
        endRun();
        throw;
    }
    endRun();
}

void LightingController::Stop() {
    if (TimerMode != tmIdle)
        endRun();
}

void LightingController::endRun() {
    m_controls.SetTimerEnabled(false);
    m_controls.SetTimerInterval(1000);
    TimerMode = tmIdle;
    RampStep = 0;
    m_controls.SetRampText(QStringLiteral("25"));
}
