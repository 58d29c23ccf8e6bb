// SPDX-License-Identifier: MIT
#include "io/StandardStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "io/NativePath.h"
#include "io/SystemCalls.h"

// Works on bare descriptors beneath the C and C++ streams: it identifies the regular file behind a
// stream, writes unbuffered to standard error, and reads standard input or an opened file in
// sequence.
std::optional<TFileIdentity> RegularFileOf(std::FILE *aStream) {
    struct stat Status {};
    if (::fstat(fileno(aStream), &Status) != 0 || !S_ISREG(Status.st_mode))
        return std::nullopt;
    return TFileIdentity{quint64(Status.st_dev), quint64(Status.st_ino)};
}

void WriteToStandardError(const char *aText, std::size_t aSize) noexcept {
    [[maybe_unused]] const ssize_t Ignored = ::write(STDERR_FILENO, aText, aSize);
}

TSequentialFile::TSequentialFile() : Handle(STDIN_FILENO) {}

TSequentialFile::~TSequentialFile() {
    // Standard input was not opened here, so it stays open.
    if (Opened)
        ::close(int(Handle));
}

bool TSequentialFile::Open(const QString &aPath) {
    const int Opening = OpenNativePath(aPath, O_RDONLY);
    if (Opening < 0)
        return false;
    // Closed only once the new open has succeeded: a failed Open leaves the current input
    // readable.
    if (Opened)
        ::close(int(Handle));
    Handle = Opening;
    Opened = true;
    return true;
}

qint64 TSequentialFile::Read(char *aData, qint64 aSize) {
    // POSIX leaves larger counts implementation-defined.
    const size_t Size = size_t(std::min<qint64>(aSize, SSIZE_MAX));
    return RetryOnInterrupt([&] { return ::read(int(Handle), aData, Size); });
}
