// SPDX-License-Identifier: MIT
// What the window program does before and around its main window: the
// command line that needs no display, the program's icon and its texts in the
// user's language.
#pragma once

#include <QLocale>
#include <QStringList>

#include <functional>
#include <optional>

class QCoreApplication;
class QObject;

// Handles --help and --version, and refuses options that are neither Qt's own
// nor the program's, before any application object (and so any display)
// exists. Returns the exit code when the program is to end at once.
std::optional<int> HandleCommandLine(int argc, char *argv[]);
// The files named on a command line that HandleCommandLine accepted (Qt has
// already taken its own options out): everything that is not an option, and
// everything after "--".
QStringList FileArguments(const QStringList &aArguments);
// The paths given to the program, made absolute, a folder giving the .kvl
// files directly in it as a folder dropped on the list does; Qt's own
// options are already gone.
QStringList PathsFromArguments(const QStringList &aArguments);

// "kivmerge" for /usr/bin/kivmerge, "Kivmerge" for C:\...\Kivmerge.exe.
QString ApplicationTitle(const QString &aProgramFile);
QString ApplicationTitle();
// The title of message boxes: the application's title, begun with a capital.
QString MessageTitle();

// Installs the program's translation (and Qt's own, where present) for
// aLocale; false when the program has none for it.
bool InstallTranslations(QCoreApplication &aApplication, const QLocale &aLocale = QLocale());
// Sets the window icon, the desktop file name and the names QSettings uses.
void SetProgramIdentity();

// Stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the program as closing
// the window would, without asking: the temporary file of a save in progress
// is removed at once, then, on the event loop, aStop stops a running merge,
// writing nothing, and the event loop ends with 128 + the signal's number.
// The handling lives as long as aOwner. False when it cannot be set up.
bool StopOnSignals(QObject &aOwner, std::function<void()> aStop);
// The stop signal that ended the event loop, 0 if none did: once the window
// is gone, the program ends by it (EndBySignal), so that a calling script
// learns that it was stopped and stops too.
int StoppingSignal();
