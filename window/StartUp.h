// SPDX-License-Identifier: MIT
// What the window program does before and around its main window: the
// command line that needs no display, the program's icon and its texts in the
// user's language.
#pragma once

#include <QLocale>
#include <QStringList>

#include <optional>

class QCoreApplication;
class TMainform;

// Handles --help and --version, and refuses options that are neither Qt's own
// nor the program's, before any application object (and so any display)
// exists. Returns the exit code when the program is to end at once.
std::optional<int> HandleCommandLine(int argc, char *argv[]);
// The files named on a command line that HandleCommandLine accepted (Qt has
// already taken its own options out): everything that is not an option, and
// everything after "--".
QStringList FileArguments(const QStringList &aArguments);

// Installs the program's translation (and Qt's own, where present) for
// aLocale; false when the program has none for it.
bool InstallTranslations(QCoreApplication &aApplication, const QLocale &aLocale = QLocale());
// Sets the window icon, the desktop file name and the names QSettings uses.
void SetProgramIdentity();

// Stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the program as closing
// aWindow would, without asking: the temporary file of a save in progress is
// removed at once, then, on the event loop, a running merge stops, writing
// nothing, and the event loop ends with 128 + the signal's number. False when
// this cannot be set up.
bool StopOnSignals(TMainform &aWindow);
