#include "PanelAssembly.h"

#include "EventLog.h"
#include "ModuleState.h"

PanelAssembly::PanelAssembly(ModuleState& state, QString portSettingsFile, TimeSource& time)
    : State(state), Time(time), Session(std::move(portSettingsFile), time),
      Link(Session.Line(), state.Devices),
      Lighting(
          LightingPage,
          [this](const QString& adr, const QString& cmd) { Link.SendCommand(adr, cmd); },
          [this] { return State.Devices.AdrLed; }) {
    // Connected before the window's reactions, so that a line is written before a box can hold
    // the loop.
    QObject::connect(&Session, &TPortSession::Opened, &PortEvents, &PortLog::Opened);
    QObject::connect(&Session, &TPortSession::Reopened, &PortEvents, &PortLog::OpenAgain);
    QObject::connect(&Session, &TPortSession::Lost, &PortEvents, &PortLog::Lost);
    QObject::connect(&Session, &TPortSession::OpenFailed, &PortEvents, &PortLog::OpenFailed);
    QObject::connect(&Session, &TPortSession::StoreRefused, &Session, &EventLog::SaveRefused);
    // A ramp or delay on a port that has gone would only fail at each of its sends, a box a tick.
    QObject::connect(&Session, &TPortSession::NoLongerOpen, &Session, [this] { Lighting.Stop(); });
}

PanelAssembly::~PanelAssembly() {
    Session.Close();
}
