#pragma once

#include "AlarmLog.h"
#include "LightingPage.h"
#include "PortLog.h"
#include "PortSession.h"
#include "link/DeviceLink.h"
#include "panels/LightingController.h"
#include "platform/common/TimeSource.h"
#include "platform/system/ToneWorker.h"

struct ModuleState;

// The application's parts beside the window, made before it and ending after it: the port
// session, the device link on the session's line, the lighting controller on the lighting page's
// controls, the alarm tones and the alarms' record, and the system log's lines of the port's life.
// The window binds its controls to them and reacts to them; it makes none of them.
//
// A lighting run (a ramp, a delayed switch) follows the port's life here, and only here: it ends
// when the port it sends on is lost or closed. While the port is not open, a change of what the
// session waits for ends nothing: a delayed switch started meanwhile sends its frame at its end
// if the port is open again by then, and shows the write error if it is not.
class PanelAssembly {
public:
    // Everything timed (the port's waits and retries, the lighting runs, the window's timers)
    // runs on the given clock.
    explicit PanelAssembly(ModuleState& state, QString portSettingsFile = kPortSettingsFile,
                           TimeSource& time = TimeSource::Real());
    // The port closes first, so that nothing more arrives for the parts that end after it.
    ~PanelAssembly();
    PanelAssembly(const PanelAssembly&) = delete;
    PanelAssembly& operator=(const PanelAssembly&) = delete;

    ModuleState& State;
    TimeSource& Time;
    // The port's whole life: its settings file, opening, loss and the wait to open it again.
    TPortSession Session;
    DeviceLink Link;
    // The lighting page's controls for the controller's runs, bound by the window once it has
    // built them.
    TLightingPage LightingPage;
    LightingController Lighting;
    // Alarm tones, played beside the window so that a burst of alarms never holds it.
    ToneWorker Tones;
    // Alarms in the system log, summed when they come faster than one a second.
    AlarmLog Alarms;
    // The port's life in the system log, summed when it changes faster than once a second.
    PortLog PortEvents;
};
