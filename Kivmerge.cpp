// SPDX-License-Identifier: MIT
// The window program: the application, its main window and the event loop.
#include <QApplication>

#include "MainUnit.h"

int main(int argc, char *argv[]) {
    QApplication Application(argc, argv);
    TMainform Window;
    Mainform = &Window;
    // Files handed over by a file manager's "Open with" start out in the list.
    Window.AddLibraries(TMainform::PathsFromArguments(QCoreApplication::arguments()));
    Window.show();
    const int Result = Application.exec();
    Mainform = nullptr;
    return Result;
}
