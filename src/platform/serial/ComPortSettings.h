#pragma once

#include <QString>
#include <QStringList>

// Line settings of the serial port as a value: what the set-up dialog edits, "./test.ini" stores
// and the port applies when it opens.

enum class TBaudRate {
    brCustom,
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum class TDTRFlowControl { dtrDisable, dtrEnable, dtrHandshake };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum class TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };

// The individual flow-control flags; the one-word choice is read back from them.
struct TComFlowControl {
    bool OutCTSFlow = false;
    bool OutDSRFlow = false;
    TDTRFlowControl ControlDTR = TDTRFlowControl::dtrDisable;
    TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
    bool XonXoffOut = false;
    bool XonXoffIn = false;

    TFlowControl GetFlowControl() const;
    // fcCustom leaves every flag as it is; DTR and DSR flow are never touched.
    void SetFlowControl(TFlowControl choice);

    bool operator==(const TComFlowControl&) const = default;
};

struct TComPortSettings {
    QString Port = QStringLiteral("COM1");
    TBaudRate BaudRate = TBaudRate::br9600;
    int CustomBaudRate = 9600;
    TStopBits StopBits = TStopBits::sbOneStopBit;
    TDataBits DataBits = TDataBits::dbEight;
    TParityBits Parity = TParityBits::prNone;
    TComFlowControl FlowControl;

    // The rate the line runs at: the custom rate when BaudRate is brCustom.
    int EffectiveBaudRate() const;

    bool operator==(const TComPortSettings&) const = default;
};

// The texts of each choice, in the order of its enum; they are both the set-up dialog's list
// items and the values stored in "./test.ini".
namespace ComPortTexts {
const QStringList& BaudRates();
const QStringList& StopBits();
const QStringList& DataBits();
const QStringList& Parities();
const QStringList& FlowControls();
int BaudRateValue(TBaudRate rate); // 0 for brCustom
} // namespace ComPortTexts
