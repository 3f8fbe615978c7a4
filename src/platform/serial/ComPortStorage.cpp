#include "platform/serial/ComPortStorage.h"

#include "platform/files/IniFile.h"
#include "platform/serial/ComPort.h"
#include "platform/serial/PortError.h"

#include <exception>
#include <optional>

namespace {

const QString kSection = QStringLiteral("ComPort");

template <typename Enum> QString textOf(const QStringList& texts, Enum value) {
    return texts.at(static_cast<int>(value));
}

// The list entry that the stored text names, letter case aside; the fallback for any other text.
template <typename Enum>
Enum choiceOf(const QString& text, const QStringList& texts, Enum fallback) {
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (QString::compare(texts[i], text, Qt::CaseInsensitive) == 0)
            return static_cast<Enum>(i);
    }
    return fallback;
}

// A rate must be a positive decimal whole number; anything else, a missing key included, gives
// 9600.
int customBaudRateOf(const QString& text) {
    bool ok = false;
    const int rate = text.toInt(&ok, 10);
    return ok && rate > 0 ? rate : 9600;
}

// The lines of a message after its first (the full path and why), for the operator; empty when
// none.
QString detailOf(const QString& message) {
    const qsizetype newline = message.indexOf(u'\n');
    return newline < 0 ? QString() : message.sliced(newline);
}

QString detailOf(const std::exception& failure) {
    const auto* e = dynamic_cast<const Exception*>(&failure);
    return e ? detailOf(e->Message()) : QString();
}

} // namespace

void LoadComPortSettings(TComPortSettings& settings, const QString& iniPath) {
    QString notRead;
    std::optional<TComPortSettings> loaded;
    try {
        // One reading of the file for all keys; each key's default is the current setting.
        const QStringList v = TIniFile(iniPath).ReadStrings(
            kSection,
            {{QStringLiteral("Port"), settings.Port},
             {QStringLiteral("BaudRate"), textOf(ComPortTexts::BaudRates(), settings.BaudRate)},
             {QStringLiteral("CustomBaudRate"), QString()},
             {QStringLiteral("StopBits"), textOf(ComPortTexts::StopBits(), settings.StopBits)},
             {QStringLiteral("DataBits"), textOf(ComPortTexts::DataBits(), settings.DataBits)},
             {QStringLiteral("Parity"), textOf(ComPortTexts::Parities(), settings.Parity)},
             {QStringLiteral("FlowControl"),
              textOf(ComPortTexts::FlowControls(), settings.FlowControl.GetFlowControl())}},
            &notRead);
        // Read into a copy, so that a failure leaves the caller's settings whole.
        loaded = settings;
        loaded->Port = v[0];
        loaded->BaudRate = choiceOf(v[1], ComPortTexts::BaudRates(), TBaudRate::br9600);
        // "CustomBaudRate" counts only with a custom rate.
        if (loaded->BaudRate == TBaudRate::brCustom)
            loaded->CustomBaudRate = customBaudRateOf(v[2]);
        loaded->StopBits = choiceOf(v[3], ComPortTexts::StopBits(), TStopBits::sbOneStopBit);
        loaded->DataBits = choiceOf(v[4], ComPortTexts::DataBits(), TDataBits::dbEight);
        loaded->Parity = choiceOf(v[5], ComPortTexts::Parities(), TParityBits::prNone);
        // "Custom", or a text not in the list, leaves the individual flags as they are.
        loaded->FlowControl.SetFlowControl(
            choiceOf(v[6], ComPortTexts::FlowControls(), TFlowControl::fcCustom));
    } catch (const std::exception&) {
        throw PortError::LoadFailed();
    }
    // A file too large to be read leaves the settings as a missing one does, and is told.
    if (!notRead.isEmpty())
        throw PortError::LoadFailed(detailOf(notRead));
    settings = *loaded;
}

void StoreComPortSettings(const TComPortSettings& settings, const QString& iniPath) {
    // A name loaded from a file with a lone CR in it: shown, kept, and never stored cut.
    if (settings.Port.contains(u'\r') || settings.Port.contains(u'\n'))
        throw PortError::StoreFailed(QStringLiteral("\nThe port name holds a line break, which %1 "
                                                    "cannot store; the file is left as it was")
                                         .arg(iniPath));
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
    } catch (const std::exception& e) {
        // The component's text, and where the INI layer said why, the file and the reason.
        throw PortError::StoreFailed(detailOf(e));
    }
}
