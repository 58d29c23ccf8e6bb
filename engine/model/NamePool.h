// SPDX-License-Identifier: MIT
// The names of a library's items, side by side in shared blocks.
//
// A name of a dozen characters made as a string of its own takes 64 bytes
// of heap (Qt's header, the characters, malloc's rounding); a library holds
// hundreds of thousands of them. Here each name is a string whose
// characters lie in a block of about 64 KiB that it shares with the names
// made after it: 2 bytes a character and 2 for the terminating zero. Every
// such string holds a reference to its block, so the block lives as long
// as any of its names does, wherever copies of it went; a string that
// changes gets characters of its own first, as any shared string does.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

class TNamePool {
public:
    TNamePool() = default;
    TNamePool(const TNamePool &) = delete;
    TNamePool &operator=(const TNamePool &) = delete;

    // The text of a name field in the ANSI code page. Throws std::bad_alloc.
    QString Decode(QByteArrayView aBytes);
    // A copy of aText. Throws std::bad_alloc.
    QString Add(QStringView aText);
    // Lets go of the block being filled; its names keep it while they live.
    void Release() noexcept {
        Block = QString::DataPointer();
        Used = Held = 0;
    }

private:
    // Room for aLength characters and a zero, in the block being filled.
    char16_t *Room(qsizetype aLength);
    QString Take(char16_t *aAt, qsizetype aLength);

    QString::DataPointer Block; // holds one reference while it is filled
    qsizetype Used = 0;         // characters of Block taken
    qsizetype Held = 0;         // characters of the blocks before it
};
