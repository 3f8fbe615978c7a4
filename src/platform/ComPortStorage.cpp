#include "ComPortStorage.h"

#include "ComPort.h"
#include "IniFile.h"

#include <exception>

namespace {

const QString kSection = QStringLiteral("ComPort");

template <typename Enum> QString textOf(const QStringList& texts, Enum value) {
    return texts.at(static_cast<int>(value));
}

// The list entry that the stored text names, letter case aside; the fallback for any other text.
template <typename Enum>
Enum readChoice(const TIniFile& ini, const QString& key, const QStringList& texts, Enum current,
                Enum fallback) {
    const QString text = ini.ReadString(kSection, key, textOf(texts, current));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (QString::compare(texts[i], text, Qt::CaseInsensitive) == 0)
            return static_cast<Enum>(i);
    }
    return fallback;
}

// A rate must be a positive decimal whole number; anything else, a missing key included, gives
// 9600.
int readCustomBaudRate(const TIniFile& ini) {
    bool ok = false;
    const int rate =
        ini.ReadString(kSection, QStringLiteral("CustomBaudRate"), QString()).toInt(&ok, 10);
    return ok && rate > 0 ? rate : 9600;
}

} // namespace

void LoadComPortSettings(TComPortSettings& settings, const QString& iniPath) {
    try {
        const TIniFile ini(iniPath);
        // Read into a copy, so that a failure leaves the caller's settings whole.
        TComPortSettings loaded = settings;
        loaded.Port = ini.ReadString(kSection, QStringLiteral("Port"), settings.Port);
        loaded.BaudRate = readChoice(ini, QStringLiteral("BaudRate"), ComPortTexts::BaudRates(),
                                     settings.BaudRate, TBaudRate::br9600);
        if (loaded.BaudRate == TBaudRate::brCustom)
            loaded.CustomBaudRate = readCustomBaudRate(ini);
        loaded.StopBits = readChoice(ini, QStringLiteral("StopBits"), ComPortTexts::StopBits(),
                                     settings.StopBits, TStopBits::sbOneStopBit);
        loaded.DataBits = readChoice(ini, QStringLiteral("DataBits"), ComPortTexts::DataBits(),
                                     settings.DataBits, TDataBits::dbEight);
        loaded.Parity = readChoice(ini, QStringLiteral("Parity"), ComPortTexts::Parities(),
                                   settings.Parity, TParityBits::prNone);
        // "Custom", or a text not in the list, leaves the individual flags as they are.
        loaded.FlowControl.SetFlowControl(
            readChoice(ini, QStringLiteral("FlowControl"), ComPortTexts::FlowControls(),
                       settings.FlowControl.GetFlowControl(), TFlowControl::fcCustom));
        settings = loaded;
    } catch (const std::exception&) {
        throw EComPort(QStringLiteral("Failed to load settings"));
    }
}

void StoreComPortSettings(const TComPortSettings& settings, const QString& iniPath) {
    try {
        QList<QPair<QString, QString>> keys{
            {QStringLiteral("Port"), settings.Port},
            {QStringLiteral("BaudRate"), textOf(ComPortTexts::BaudRates(), settings.BaudRate)}};
        if (settings.BaudRate == TBaudRate::brCustom)
            keys.append(
                {QStringLiteral("CustomBaudRate"), QString::number(settings.CustomBaudRate)});
        keys.append(
            {QStringLiteral("StopBits"), textOf(ComPortTexts::StopBits(), settings.StopBits)});
        keys.append(
            {QStringLiteral("DataBits"), textOf(ComPortTexts::DataBits(), settings.DataBits)});
        keys.append({QStringLiteral("Parity"), textOf(ComPortTexts::Parities(), settings.Parity)});
        keys.append({QStringLiteral("FlowControl"),
                     textOf(ComPortTexts::FlowControls(), settings.FlowControl.GetFlowControl())});
        // One replacement of the file for all keys: the settings are stored together or not at
        // all, and the start-up waits for one flush to the disk instead of seven.
        TIniFile(iniPath).WriteStrings(kSection, keys);
    } catch (const std::exception&) {
        throw EComPort(QStringLiteral("Failed to store settings"));
    }
}
