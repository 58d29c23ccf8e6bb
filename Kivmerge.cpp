// The window program: the application, its main window and the event loop.
#include <QApplication>

#include <csignal>

#include "MainUnit.h"
#include "NativePath.h"

int main(int argc, char *argv[]) {
    // Past a file size limit a save must fail with a message, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication Application(argc, argv);
    TMainform Window;
    Mainform = &Window;
    // Files handed over by a file manager's "Open with" start out in the list,
    // named by their exact bytes.
    Window.AddLibraries(TMainform::PathsFromArguments(ArgumentsFromNative(argc, argv)));
    Window.show();
    const int Result = Application.exec();
    Mainform = nullptr;
    return Result;
}
