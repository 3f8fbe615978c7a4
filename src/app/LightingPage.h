#pragma once

#include "panels/LightingController.h"

class QLineEdit;
class TScrollBar;
class TTimer;
class TUpDown;

// The lighting page's controls as the controller's timed runs use them: the level bar, the three
// up-down fields with their edits, and the window's one timer. Bound once the window has built
// them.
class TLightingPage : public LightingControls {
public:
    struct Controls {
        TScrollBar* level;
        TUpDown* ramp;
        QLineEdit* rampText;
        TUpDown* delayOn;
        QLineEdit* delayOnText;
        TUpDown* delayOff;
        QLineEdit* delayOffText;
        TTimer* timer;
    };
    void Bind(const Controls& controls) { m_c = controls; }

    int LevelPosition() const override;
    void SetLevelPositionQuietly(int p) override;
    int RampDuration() const override;
    int DelayOn() const override;
    int DelayOff() const override;
    void SetRampText(const QString& text) override;
    void SetDelayOnText(const QString& text) override;
    void SetDelayOffText(const QString& text) override;
    void SetTimerEnabled(bool enabled) override;
    void SetTimerInterval(int ms) override;

private:
    Controls m_c{};
};
