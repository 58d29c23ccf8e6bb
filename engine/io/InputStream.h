// SPDX-License-Identifier: MIT
// A pipe, a FIFO or a device read as a stream. Its writer may take as long
// as it likes, or never come: each read waits in a way a stop ends
// (WaitReadable), and then fails.
#pragma once

#include <QIODevice>

#include "io/SystemHandle.h"

class TInputStream : public QIODevice {
public:
    // Takes over aHandle, open for reading; opened read-only and unbuffered.
    explicit TInputStream(TSystemHandle aHandle);
    ~TInputStream() override;
    TInputStream(const TInputStream &) = delete;
    TInputStream &operator=(const TInputStream &) = delete;

    bool isSequential() const override { return true; }
    // The errno of the read that failed (ECANCELED: a stop ended its wait); 0 if none did.
    int Error() const { return Failure; }

protected:
    qint64 readData(char *aData, qint64 aSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    TSystemHandle Handle;
    int Failure = 0;
};
