/*
 * Each override forwards to one of the controls given to Bind: positions come from the scroll bar
 * and the up-downs, texts go to the line edits, and enabling and the interval go to the timer. m_c
 * starts with null pointers, so Bind must come before any of these calls.
 */
#include "LightingPage.h"

#include "platform/system/Timer.h"
#include "platform/widgets/ScrollBar.h"
#include "platform/widgets/UpDown.h"

#include <QLineEdit>

int TLightingPage::LevelPosition() const {
    return m_c.level->Position();
}
void TLightingPage::SetLevelPositionQuietly(int p) {
    m_c.level->SetPositionQuietly(p);
}
// The ramp and the delays are the up-downs' raw positions, with no conversion here.
int TLightingPage::RampDuration() const {
    return m_c.ramp->Position();
}
int TLightingPage::DelayOn() const {
    return m_c.delayOn->Position();
}
int TLightingPage::DelayOff() const {
    return m_c.delayOff->Position();
}
void TLightingPage::SetRampText(const QString& text) {
    m_c.rampText->setText(text);
}
void TLightingPage::SetDelayOnText(const QString& text) {
    m_c.delayOnText->setText(text);
}
void TLightingPage::SetDelayOffText(const QString& text) {
    m_c.delayOffText->setText(text);
}
void TLightingPage::SetTimerEnabled(bool enabled) {
    m_c.timer->SetEnabled(enabled);
}
void TLightingPage::SetTimerInterval(int ms) {
    m_c.timer->SetInterval(ms);
}
