// SPDX-License-Identifier: MIT
// Files opened by their names, and the program's arguments, on Windows: a
// name is UTF-16 here, taken as it is.
#include "io/NativePath.h"

#include "io/windows/WindowsCalls.h"

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "ErrnoText.h"
#include "io/FileCalls.h"

QStringList ArgumentsFromNative(int argc, char **argv) {
    QStringList Arguments;
    int Count = 0;
    if (LPWSTR *Wide = CommandLineToArgvW(GetCommandLineW(), &Count)) {
        // The C runtime splits the same line by the same rules; should they
        // ever differ, its own reading wins.
        if (Count == argc)
            for (int I = 0; I < Count; ++I)
                Arguments.append(QString::fromWCharArray(Wide[I]));
        LocalFree(Wide);
    }
    if (Arguments.size() == argc)
        return Arguments;
    Arguments.clear();
    for (int I = 0; I < argc; ++I)
        Arguments.append(QString::fromLocal8Bit(argv[I]));
    return Arguments;
}

bool TNativeFile::open(OpenMode aMode) {
    if ((aMode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("only reading is supported"));
        return false;
    }
    const TSystemHandle Handle = OpenToRead(Path);
    if (Handle == NoSystemHandle) {
        setErrorString(SystemErrorText(errno));
        return false;
    }
    // Qt takes a C runtime descriptor, which closes the handle with it.
    const int Descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(Handle), _O_RDONLY | _O_BINARY);
    if (Descriptor < 0) {
        setErrorString(SystemErrorText(errno));
        CloseSystemHandle(Handle);
        return false;
    }
    if (!QFile::open(Descriptor, aMode, AutoCloseHandle)) {
        _close(Descriptor);
        return false;
    }
    return true;
}
