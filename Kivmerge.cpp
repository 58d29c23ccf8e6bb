// SPDX-License-Identifier: MIT
// The window program: the application, its main window and the event loop.
#include <QApplication>
#include <QFileOpenEvent>

#include <new>

#include "MainUnit.h"
#include "StartUp.h"
#include "io/HeapTuning.h"
#include "io/InputFile.h"
#include "io/NativePath.h"
#include "io/StartUpGuard.h"
#include "io/StopSignals.h"
#include "io/SystemCalls.h"

namespace {

// macOS hands the files of Finder's "Open With" and of drops on the Dock icon
// to the running program as events, not as arguments. No other platform sends
// them, so the filter costs nothing elsewhere and needs no guard.
class TFileOpenFilter : public QObject {
public:
    explicit TFileOpenFilter(TMainform &aWindow) : Window(aWindow) {}

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override {
        if (aEvent->type() != QEvent::FileOpen)
            return QObject::eventFilter(aWatched, aEvent);
        const QString Path = static_cast<QFileOpenEvent *>(aEvent)->file();
        if (!Path.isEmpty())
            Window.AddLibraries({Path});
        return true;
    }

private:
    TMainform &Window;
};

// Before every static object of the program, which may find no memory.
__attribute__((constructor(101))) void GuardProgramStartUp() {
    GuardStartUp("kivmerge");
}

bool Started = false; // the event loop runs

// The application and its window, from start to the end of the event loop.
int RunWindow(int &argc, char *argv[]) {
    QApplication Application(argc, argv);
    SetProgramIdentity();
    InstallTranslations(Application);
    TMainform Window;
    Mainform = &Window;
    // Files handed over by a file manager's "Open with" start out in the list,
    // named by their exact bytes; they are checked after the window has appeared.
    Window.AddLibraries(PathsFromArguments(ArgumentsFromNative(argc, argv)));
    TFileOpenFilter FileOpenFilter(Window);
    Application.installEventFilter(&FileOpenFilter);
    // A stop signal ends the program as closing the window would, without
    // asking, and leaves nothing of a save behind.
    StopOnSignals(Window, [&Window] { Window.CancelMerge(); });
    Window.show();
    // Started: what fails from now on fails in the event loop, where the
    // window says so.
    StopEndingOnMemoryFailures();
    Started = true;
    const int Result = Application.exec();
    Mainform = nullptr;
    return Result;
}

} // namespace

int main(int argc, char *argv[]) {
    int Result = 0;
    try {
        // Before the application object: --help must work without a display.
        if (const std::optional<int> Exit = HandleCommandLine(argc, argv))
            return *Exit;
        TuneHeapForLargeLibraries();
        RaiseOpenFileLimit();
        // Past a file size limit a save must fail with a message, not end the program.
        IgnoreFileSizeLimitSignal();
        Result = RunWindow(argc, argv);
    } catch (const std::bad_alloc &) {
        EndWithLine("kivmerge",
                    Started ? "out of memory"
                            : "out of memory while starting; nothing was read or written",
                    1);
    }
    // The window and the application are gone, tidily: a stop signal now ends
    // the program itself, as it would have without being caught.
    if (const int Signal = StoppingSignal())
        EndBySignal(Signal);
    return Result;
}
