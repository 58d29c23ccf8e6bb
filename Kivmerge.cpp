// The window program: the application, its main window and the event loop.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "MainUnit.h"
#include "StartUp.h"

int main(int argc, char *argv[]) {
    // Before the application object: --help must work without a display.
    if (const std::optional<int> Exit = HandleCommandLine(argc, argv))
        return *Exit;
    QApplication Application(argc, argv);
    SetProgramIdentity();
    InstallTranslations(Application);
    TMainform Window;
    Mainform = &Window;
    // Files handed over by a file manager's "Open with" start out in the list;
    // they are checked after the window has appeared.
    Window.AddLibraries(TMainform::PathsFromArguments(QCoreApplication::arguments()));
    Window.show();
    const int Result = Application.exec();
    Mainform = nullptr;
    return Result;
}
