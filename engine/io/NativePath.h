// SPDX-License-Identifier: MIT
// File names are bytes, not text: a name need not be UTF-8. A name becomes a
// QString losslessly, each byte that is not part of valid UTF-8 as a lone
// surrogate U+DC80..U+DCFF (Python's "surrogateescape"), and goes back to
// exactly its bytes. Every file the program reads or writes is opened here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

QString PathFromNative(QByteArrayView aBytes);
QByteArray NativeFromPath(QStringView aPath);
// As NativeFromPath; false when aPath holds a surrogate that stands for no
// byte and no character, which no name on the disk has.
bool NativeBytesOf(QStringView aPath, QByteArray &aBytes);
// argv as a list of strings that give back the exact bytes.
QStringList ArgumentsFromNative(int argc, char **argv);

#ifndef _WIN32
// POSIX's open(2) on the path's exact bytes, close-on-exec; -1 and errno on
// failure. aFlags: open(2)'s O_ flags; aMode: the permission bits of a file it
// creates. The portable units open files through FileCalls.h.
int OpenNativePath(const QString &aPath, int aFlags, unsigned aMode = 0666);
int OpenNativePath(const QByteArray &aBytes, int aFlags, unsigned aMode = 0666);
#endif

// A file opened by the exact bytes of its name. Its fileName() is empty.
class TNativeFile : public QFile {
public:
    explicit TNativeFile(const QString &aPath) : Path(aPath) {}
    // Read-only modes only; the system's reason is the error string.
    bool open(OpenMode aMode) override;

private:
    QString Path;
};

// Text made safe to print on a terminal or in a line-based report: a
// backslash as \\ (but on Windows, where it separates folders), tab, line
// feed and carriage return as \t, \n and \r, any other C0 control code and
// DEL as \xHH, a C1 control code, a bidirectional control or a line or
// paragraph separator as \u{HHHH}, and a byte of a file name that is not
// UTF-8 as \xHH (always 80..FF, so never mistaken for a control code).
QString EscapeForDisplay(QStringView aText);
