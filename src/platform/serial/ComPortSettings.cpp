/*
 * Converts between the individual flow-control flags and the one-word choice, and between
 * baud-rate enum values and their numbers. The text lists also serve as the stored values.
 * GetFlowControl recognises exactly the three flag patterns that SetFlowControl writes, so
 * fcHardware, fcSoftware and fcNone each read back as themselves. The lists must stay in enum
 * order, because BaudRateValue uses the enum's number as a list index.
 */
#include "platform/serial/ComPortSettings.h"

TFlowControl TComFlowControl::GetFlowControl() const {
    if (ControlRTS == TRTSFlowControl::rtsHandshake && OutCTSFlow && !XonXoffIn && !XonXoffOut)
        return TFlowControl::fcHardware;
    if (ControlRTS == TRTSFlowControl::rtsDisable && !OutCTSFlow && XonXoffIn && XonXoffOut)
        return TFlowControl::fcSoftware;
    if (ControlRTS == TRTSFlowControl::rtsDisable && !OutCTSFlow && !XonXoffIn && !XonXoffOut)
        return TFlowControl::fcNone;
    // Any other mix reads as custom. For example, rtsEnable, or CTS flow together with XON/XOFF,
    // gives fcCustom.
    return TFlowControl::fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl choice) {
    switch (choice) {
    case TFlowControl::fcHardware:
        ControlRTS = TRTSFlowControl::rtsHandshake;
        OutCTSFlow = true;
        XonXoffIn = XonXoffOut = false;
        break;
    case TFlowControl::fcSoftware:
        ControlRTS = TRTSFlowControl::rtsDisable;
        OutCTSFlow = false;
        XonXoffIn = XonXoffOut = true;
        break;
    case TFlowControl::fcNone:
        ControlRTS = TRTSFlowControl::rtsDisable;
        OutCTSFlow = false;
        XonXoffIn = XonXoffOut = false;
        break;
    case TFlowControl::fcCustom:
        break;
    }
}

int TComPortSettings::EffectiveBaudRate() const {
    // BaudRateValue gives 0 for brCustom, so the custom rate is taken instead. br115200, at index
    // 13, gives 115200.
    return BaudRate == TBaudRate::brCustom ? CustomBaudRate : ComPortTexts::BaudRateValue(BaudRate);
}

namespace ComPortTexts {

const QStringList& BaudRates() {
    static const QStringList list{"Custom", "110",    "300",    "600",   "1200",  "2400",
                                  "4800",   "9600",   "14400",  "19200", "38400", "56000",
                                  "57600",  "115200", "128000", "256000"};
    return list;
}
const QStringList& StopBits() {
    static const QStringList list{"1", "1.5", "2"};
    return list;
}
const QStringList& DataBits() {
    static const QStringList list{"5", "6", "7", "8"};
    return list;
}
const QStringList& Parities() {
    static const QStringList list{"None", "Odd", "Even", "Mark", "Space"};
    return list;
}
const QStringList& FlowControls() {
    static const QStringList list{"Hardware", "Software", "None", "Custom"};
    return list;
}
int BaudRateValue(TBaudRate rate) {
    // The enum's number is the list index. br9600 is 7, which reads "9600" and converts to 9600.
    return rate == TBaudRate::brCustom ? 0 : BaudRates().at(static_cast<int>(rate)).toInt();
}

} // namespace ComPortTexts
