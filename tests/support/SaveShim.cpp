// SPDX-License-Identifier: MIT
// Preloaded into kivmerge-cli by the tests (LD_PRELOAD) to stage what a
// test cannot arrange from outside:
//   KIVMERGE_SHIM_NO_TMPFILE=1  unnamed temporary files are refused, as on
//                               vfat, NFS, SMB and FUSE file systems;
//   KIVMERGE_SHIM_SIGNAL=N and KIVMERGE_SHIM_AT=read|write|fdatasync|linkat|rename|fsync[:K]
//                               signal N arrives in the first such call (the
//                               K-th with :K): a
//                               read or pread of a .kvl file, a write or pwrite to a regular file,
//                               any fdatasync, linkat, rename (renameat, renameat2) or fsync
//                               (a folder's, once the file is in place);
//   KIVMERGE_SHIM_FAIL=linkat|rename:K:E  the K-th linkat, or rename (renameat,
//                               renameat2), fails with errno E instead;
//   KIVMERGE_SHIM_SYNC_FAILS=N  the N-th fdatasync fails with EIO, as when the
//                               disk lost a write: the system reports that to
//                               one sync only, and the later ones succeed;
//   KIVMERGE_SHIM_NO_THREADS=1  no thread can be started (EAGAIN), as under a
//                               limit on processes (ulimit -u);
//   KIVMERGE_SHIM_COUNT_THREADS=FILE  the number of threads started is
//                               written to FILE at exit;
//   KIVMERGE_SHIM_FIFO=PATH and KIVMERGE_SHIM_FIFO_AT=open|fdatasync|rename
//                               another program puts a FIFO at PATH (in place
//                               of what is there) in the first such call, just
//                               before it: an open of PATH, any fdatasync or rename.
//   KIVMERGE_SHIM_FAIL=CALL:N:ERRNO[:SUFFIX]  the N-th call CALL on a file
//                               whose name ends in SUFFIX (".kvl" if none is
//                               given) fails with the error number ERRNO, and
//                               only that one: CALL is open (open, openat),
//                               read (read, pread, preadv), fstat, or fcntl
//                               (F_GETFD on standard input, output or error,
//                               whatever SUFFIX says), as an error of the
//                               machine would meet the program; with
//                               KIVMERGE_SHIM_FAIL_ON=1 every such call from
//                               the N-th on fails.
// The shim defines read and pread itself: the fortified inline versions of
// the C library's headers would clash with them.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F> F Real(const char *aName) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, aName));
}

bool RefusesUnnamed(int aFlags) {
    const char *Value = std::getenv("KIVMERGE_SHIM_NO_TMPFILE");
    return (aFlags & O_TMPFILE) == O_TMPFILE && Value && *Value == '1';
}

// Whether aWanted ("rename", "rename:2", "rename:2:5") names aCall, and the
// count in it (1 without one).
bool Names(const char *aWanted, const char *aCall, int &aCount) {
    const size_t Length = std::strlen(aCall);
    if (!aWanted || std::strncmp(aWanted, aCall, Length) != 0 ||
        (aWanted[Length] != '\0' && aWanted[Length] != ':'))
        return false;
    aCount = aWanted[Length] == ':' ? std::atoi(aWanted + Length + 1) : 1;
    return true;
}

void SignalAt(const char *aCall) {
    static bool Raised = false;
    static std::atomic<int> Calls{0};
    const char *At = std::getenv("KIVMERGE_SHIM_AT");
    const char *Signal = std::getenv("KIVMERGE_SHIM_SIGNAL");
    int Count = 0;
    if (Raised || !Signal || !Names(At, aCall, Count) || ++Calls != Count)
        return;
    Raised = true;
    raise(std::atoi(Signal));
}

// True, with errno set, when this call is the one KIVMERGE_SHIM_FAIL names.
bool FailsAt(const char *aCall) {
    static std::atomic<int> Calls{0};
    const char *Wanted = std::getenv("KIVMERGE_SHIM_FAIL");
    int Count = 0;
    if (!Names(Wanted, aCall, Count) || ++Calls != Count)
        return false;
    const char *Counted = std::strchr(Wanted, ':');
    const char *Error = Counted ? std::strchr(Counted + 1, ':') : nullptr;
    errno = Error ? std::atoi(Error + 1) : EIO;
    return true;
}

bool IsRegular(int aHandle) {
    struct stat Info {};
    return Real<int (*)(int, struct stat *)>("fstat")(aHandle, &Info) == 0 && S_ISREG(Info.st_mode);
}

bool IsLibrary(int aHandle) {
    char Link[64], Target[4096];
    std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", aHandle);
    const ssize_t Length = readlink(Link, Target, sizeof Target - 1);
    return Length > 4 && std::memcmp(Target + Length - 4, ".kvl", 4) == 0;
}

// Another program puts a FIFO in a file's place: between a check and an open,
// while the output is written, just before it is renamed into place.
void FifoAt(const char *aCall, const char *aOpened = nullptr) {
    static bool Made = false;
    const char *Path = std::getenv("KIVMERGE_SHIM_FIFO");
    const char *At = std::getenv("KIVMERGE_SHIM_FIFO_AT");
    if (Made || !Path || !At || std::strcmp(At, aCall) != 0 ||
        (aOpened && std::strcmp(Path, aOpened) != 0))
        return;
    Made = true;
    unlink(Path);
    mkfifo(Path, 0600);
}

// The fault KIVMERGE_SHIM_FAIL asks for, read once.
struct TFault {
    char Call[16] = {};
    long At = 0;
    int Error = 0;
    char Suffix[256] = ".kvl";
};

const TFault &Fault() {
    static const TFault Asked = [] {
        TFault F;
        const char *Value = std::getenv("KIVMERGE_SHIM_FAIL");
        if (Value)
            std::sscanf(Value, "%15[^:]:%ld:%d:%255s", F.Call, &F.At, &F.Error, F.Suffix);
        return F;
    }();
    return Asked;
}

bool NameEndsIn(const char *aName, const char *aSuffix) {
    const size_t Name = std::strlen(aName), Suffix = std::strlen(aSuffix);
    return Name >= Suffix && std::strcmp(aName + Name - Suffix, aSuffix) == 0;
}

bool HandleNameEndsIn(int aHandle, const char *aSuffix) {
    char Link[64], Target[4096];
    std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", aHandle);
    const ssize_t Length = readlink(Link, Target, sizeof Target - 1);
    if (Length < 0)
        return false;
    Target[Length] = '\0';
    return NameEndsIn(Target, aSuffix);
}

// Whether this call, aCall on the file named aName or open as aHandle, is the
// one to fail; errno is set when it is.
bool FailsHere(const char *aCall, const char *aName, int aHandle) {
    const TFault &F = Fault();
    if (F.At <= 0 || std::strcmp(F.Call, aCall) != 0)
        return false;
    if (std::strcmp(aCall, "fcntl") != 0 &&
        !(aName ? NameEndsIn(aName, F.Suffix) : HandleNameEndsIn(aHandle, F.Suffix)))
        return false;
    static std::atomic<long> Calls{0};
    static const bool On = [] {
        const char *Value = std::getenv("KIVMERGE_SHIM_FAIL_ON");
        return Value && *Value == '1';
    }();
    const long Call = ++Calls;
    if (On ? Call < F.At : Call != F.At)
        return false;
    errno = F.Error;
    return true;
}

mode_t ModeOf(int aFlags, va_list aArguments) {
    return (aFlags & O_CREAT) || (aFlags & O_TMPFILE) == O_TMPFILE ? va_arg(aArguments, mode_t) : 0;
}

} // namespace

extern "C" {

#define KIVMERGE_SHIM_OPEN(Name)                                                                   \
    int Name(const char *aPath, int aFlags, ...) {                                                 \
        va_list Arguments;                                                                         \
        va_start(Arguments, aFlags);                                                               \
        const mode_t Mode = ModeOf(aFlags, Arguments);                                             \
        va_end(Arguments);                                                                         \
        if (RefusesUnnamed(aFlags)) {                                                              \
            errno = EOPNOTSUPP;                                                                    \
            return -1;                                                                             \
        }                                                                                          \
        FifoAt("open", aPath);                                                                     \
        if (FailsHere("open", aPath, -1))                                                          \
            return -1;                                                                             \
        return Real<int (*)(const char *, int, ...)>(#Name)(aPath, aFlags, Mode);                  \
    }
KIVMERGE_SHIM_OPEN(open)
KIVMERGE_SHIM_OPEN(open64)

#define KIVMERGE_SHIM_OPENAT(Name)                                                                 \
    int Name(int aDirectory, const char *aPath, int aFlags, ...) {                                 \
        va_list Arguments;                                                                         \
        va_start(Arguments, aFlags);                                                               \
        const mode_t Mode = ModeOf(aFlags, Arguments);                                             \
        va_end(Arguments);                                                                         \
        if (RefusesUnnamed(aFlags)) {                                                              \
            errno = EOPNOTSUPP;                                                                    \
            return -1;                                                                             \
        }                                                                                          \
        if (FailsHere("open", aPath, -1))                                                          \
            return -1;                                                                             \
        return Real<int (*)(int, const char *, int, ...)>(#Name)(aDirectory, aPath, aFlags, Mode); \
    }
KIVMERGE_SHIM_OPENAT(openat)
KIVMERGE_SHIM_OPENAT(openat64)

ssize_t read(int aHandle, void *aData, size_t aSize) {
    if (IsLibrary(aHandle))
        SignalAt("read");
    if (FailsHere("read", nullptr, aHandle))
        return -1;
    return Real<ssize_t (*)(int, void *, size_t)>("read")(aHandle, aData, aSize);
}

// Libraries are read with pread, at the offsets of their records.
#define KIVMERGE_SHIM_PREAD(Name)                                                                  \
    ssize_t Name(int aHandle, void *aData, size_t aSize, off_t aOffset) {                          \
        if (IsLibrary(aHandle))                                                                    \
            SignalAt("read");                                                                      \
        if (FailsHere("read", nullptr, aHandle))                                                   \
            return -1;                                                                             \
        return Real<ssize_t (*)(int, void *, size_t, off_t)>(#Name)(aHandle, aData, aSize,         \
                                                                    aOffset);                      \
    }
KIVMERGE_SHIM_PREAD(pread)
KIVMERGE_SHIM_PREAD(pread64)

// A library's records are read a stretch at a time, scattered over buffers.
#define KIVMERGE_SHIM_PREADV(Name)                                                                 \
    ssize_t Name(int aHandle, const struct iovec *aParts, int aCount, off_t aOffset) {             \
        if (FailsHere("read", nullptr, aHandle))                                                   \
            return -1;                                                                             \
        return Real<ssize_t (*)(int, const struct iovec *, int, off_t)>(#Name)(aHandle, aParts,    \
                                                                               aCount, aOffset);   \
    }
KIVMERGE_SHIM_PREADV(preadv)
KIVMERGE_SHIM_PREADV(preadv64)

#define KIVMERGE_SHIM_FSTAT(Name, Status)                                                          \
    int Name(int aHandle, struct Status *aStatus) {                                                \
        if (FailsHere("fstat", nullptr, aHandle))                                                  \
            return -1;                                                                             \
        return Real<int (*)(int, struct Status *)>(#Name)(aHandle, aStatus);                       \
    }
KIVMERGE_SHIM_FSTAT(fstat, stat)
KIVMERGE_SHIM_FSTAT(fstat64, stat64)

// The look at the standard handles a program takes when it starts.
#define KIVMERGE_SHIM_FCNTL(Name)                                                                  \
    int Name(int aHandle, int aCommand, ...) {                                                     \
        va_list Arguments;                                                                         \
        va_start(Arguments, aCommand);                                                             \
        void *Argument = va_arg(Arguments, void *);                                                \
        va_end(Arguments);                                                                         \
        if (aCommand == F_GETFD && aHandle <= STDERR_FILENO && FailsHere("fcntl", nullptr, -1))    \
            return -1;                                                                             \
        return Real<int (*)(int, int, ...)>(#Name)(aHandle, aCommand, Argument);                   \
    }
KIVMERGE_SHIM_FCNTL(fcntl)
KIVMERGE_SHIM_FCNTL(fcntl64)

ssize_t write(int aHandle, const void *aData, size_t aSize) {
    if (aHandle > STDERR_FILENO && IsRegular(aHandle))
        SignalAt("write");
    return Real<ssize_t (*)(int, const void *, size_t)>("write")(aHandle, aData, aSize);
}

// Many small records are first written at their places.
#define KIVMERGE_SHIM_PWRITE(Name)                                                                 \
    ssize_t Name(int aHandle, const void *aData, size_t aSize, off_t aOffset) {                    \
        if (aHandle > STDERR_FILENO && IsRegular(aHandle))                                         \
            SignalAt("write");                                                                     \
        return Real<ssize_t (*)(int, const void *, size_t, off_t)>(#Name)(aHandle, aData, aSize,   \
                                                                          aOffset);                \
    }
KIVMERGE_SHIM_PWRITE(pwrite)
KIVMERGE_SHIM_PWRITE(pwrite64)

int fdatasync(int aHandle) {
    SignalAt("fdatasync");
    FifoAt("fdatasync");
    static std::atomic<int> Calls{0};
    const char *Fails = std::getenv("KIVMERGE_SHIM_SYNC_FAILS");
    if (Fails && ++Calls == std::atoi(Fails)) {
        errno = EIO;
        return -1;
    }
    return Real<int (*)(int)>("fdatasync")(aHandle);
}

int rename(const char *aFrom, const char *aTo) {
    SignalAt("rename");
    FifoAt("rename");
    if (FailsAt("rename"))
        return -1;
    return Real<int (*)(const char *, const char *)>("rename")(aFrom, aTo);
}

namespace {
std::atomic<int> ThreadsStarted{0};
}

__attribute__((destructor)) static void WriteThreadCount() {
    const char *Path = std::getenv("KIVMERGE_SHIM_COUNT_THREADS");
    if (!Path)
        return;
    if (FILE *Count = std::fopen(Path, "w")) {
        std::fprintf(Count, "%d\n", ThreadsStarted.load());
        std::fclose(Count);
    }
}

int pthread_create(pthread_t *aThread, const pthread_attr_t *aAttributes, void *(*aRun)(void *),
                   void *aArgument) {
    ++ThreadsStarted;
    const char *Refused = std::getenv("KIVMERGE_SHIM_NO_THREADS");
    if (Refused && *Refused == '1')
        return EAGAIN;
    return Real<int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *)>(
        "pthread_create")(aThread, aAttributes, aRun, aArgument);
}

int renameat(int aFromDirectory, const char *aFrom, int aToDirectory, const char *aTo) {
    SignalAt("rename");
    FifoAt("rename");
    if (FailsAt("rename"))
        return -1;
    return Real<int (*)(int, const char *, int, const char *)>("renameat")(aFromDirectory, aFrom,
                                                                           aToDirectory, aTo);
}

int renameat2(int aFromDirectory, const char *aFrom, int aToDirectory, const char *aTo,
              unsigned aFlags) {
    SignalAt("rename");
    FifoAt("rename");
    if (FailsAt("rename"))
        return -1;
    return Real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
        aFromDirectory, aFrom, aToDirectory, aTo, aFlags);
}

int linkat(int aFromDirectory, const char *aFrom, int aToDirectory, const char *aTo, int aFlags) {
    SignalAt("linkat");
    if (FailsAt("linkat"))
        return -1;
    return Real<int (*)(int, const char *, int, const char *, int)>("linkat")(
        aFromDirectory, aFrom, aToDirectory, aTo, aFlags);
}

int fsync(int aHandle) {
    SignalAt("fsync");
    return Real<int (*)(int)>("fsync")(aHandle);
}
}
