// SPDX-License-Identifier: MIT
// libFuzzer target: any bytes as a library file. The reader must never crash,
// leak or allocate beyond what the bytes can hold, and a library that loads
// must come back whole from its saved image (RoundTrip::Check).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "LibraryRoundTrip.h"
#include "format/AnsiCodePage.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Names decode the same on every machine unless a run asks for another code page.
    const char *CodePage = std::getenv("KIVMERGE_FUZZ_CODEPAGE");
    if (!SetAnsiCodePage(CodePage ? QByteArray(CodePage) : QByteArray("windows-1252"))) {
        std::fprintf(stderr, "fuzz_library_reader: unknown code page %s\n", CodePage);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize) {
    // Raw data, not a copy: a read one byte past the input is then a sanitizer report.
    const QByteArray Bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(aData),
                                                     static_cast<qsizetype>(aSize));
    // Pieces from 1 byte up, so that headers and sizes arrive split at every point.
    const QString Failure = RoundTrip::Check(Bytes, 1 + qint64(aSize % 61));
    if (!Failure.isEmpty()) {
        std::fprintf(stderr, "fuzz_library_reader: %s\n", qPrintable(Failure));
        std::abort();
    }
    return 0;
}
