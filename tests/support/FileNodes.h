// SPDX-License-Identifier: MIT
// Nodes of every kind a file name can name, made for the tests of the code
// that looks at them: Linux only.
#pragma once

#include <QByteArray>
#include <QString>

namespace Fixture {

// A file by the exact bytes of its name, holding aBytes.
bool WriteNative(const QByteArray &aPath, const QByteArray &aBytes);
// Makes a node of aKind ("regular file" holding aContent, "empty file",
// "named pipe", "device", "directory", "socket") at aPath: false where this
// system or user cannot.
bool MakeNode(const QString &aKind, const QString &aPath, const QByteArray &aContent = {});

} // namespace Fixture
