// SPDX-License-Identifier: MIT
// A named pipe for the tests, fed by the test itself: a FIFO in a folder on
// POSIX systems; on Windows, where a pipe has a name only under \\.\pipe\, a
// pipe there whose server end the test holds.
#pragma once

#include <QByteArray>
#include <QString>

namespace Fixture {

class TNamedPipe {
public:
    // aName in aFolder (POSIX), or a name of \\.\pipe\ made of aName and
    // this process's number (Windows). Valid() says whether it was made.
    TNamedPipe(const QString &aFolder, const QString &aName);
    ~TNamedPipe();
    TNamedPipe(const TNamedPipe &) = delete;
    TNamedPipe &operator=(const TNamedPipe &) = delete;
    bool Valid() const;
    // The name a reader opens it by.
    const QString &Path() const { return Name; }
    // Waits for a reader, gives it aBytes and closes the writing end: the
    // reader then sees the end. False when the reader goes away first.
    bool Feed(const QByteArray &aBytes);

private:
    QString Name;
    qintptr Server = -1; // Windows: the pipe's server end until Feed closes it
};

} // namespace Fixture
