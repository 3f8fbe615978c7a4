#pragma once

#include <QString>

class TForm1;

// Where the port settings are kept between runs, relative to the working folder.
inline const QString kPortSettingsFile = QStringLiteral("./test.ini");

// The port set-up: the dialog, the settings stored (after Cancel too), the port opened afresh,
// then the port-dependent buttons enabled. A failure stops at its step; a port that is missing
// is then watched for and opened when it comes. Without a settings file the dialog opens at the
// system's first port.
void SetupAndOpenPort(TForm1& form);
