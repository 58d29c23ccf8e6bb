// SPDX-License-Identifier: MIT
// FileCalls.h on POSIX systems, and the parts of InputFile.h that are
// nothing but system calls.
#include "io/FileCalls.h"

#include <QFileDevice>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <type_traits>

#include "io/InputFile.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"
#include "io/posix/PosixStatus.h"

// preadv and pwritev take an array of parts as it is: nothing is copied or
// converted on the way.
static_assert(sizeof(TScatterPart) == sizeof(iovec));
static_assert(alignof(TScatterPart) == alignof(iovec));
static_assert(offsetof(TScatterPart, Data) == offsetof(iovec, iov_base));
static_assert(offsetof(TScatterPart, Size) == offsetof(iovec, iov_len));
static_assert(std::is_same_v<decltype(iovec::iov_len), size_t>);
static_assert(std::is_standard_layout_v<TScatterPart> && std::is_standard_layout_v<iovec>);

namespace {

// The cast holds only because the assertions above pin size, alignment and offsets; a field added
// to TScatterPart stops the build there instead of passing wrong lengths to the system.
const iovec *AsParts(const TScatterPart *aParts) {
    return reinterpret_cast<const iovec *>(aParts);
}

} // namespace

// pread may return less than asked before the end, so this asks again until aSize is reached or a
// read gives 0. A count below aSize therefore means the end was met: 100 bytes asked of a file of
// 70 give 70, then 0, and 70 is returned. On an error the bytes already read are not counted: the
// result is -1 with errno.
qint64 ReadSome(TSystemHandle aHandle, char *aData, qint64 aSize, qint64 aOffset) {
    qint64 Got = 0;
    while (Got < aSize) {
        const ssize_t Now = RetryOnInterrupt([&] {
            return ::pread(aHandle, aData + Got, size_t(aSize - Got), off_t(aOffset + Got));
        });
        if (Now < 0)
            return -1;
        if (Now == 0)
            break;
        Got += Now;
    }
    return Got;
}

// One call, unlike ReadSome: the count may be short and may end inside a part, so the caller has
// to work out where to go on.
qint64 ReadScatterAt(TSystemHandle aHandle, const TScatterPart *aParts, int aCount,
                     qint64 aOffset) {
    return RetryOnInterrupt(
        [&] { return ::preadv(aHandle, AsParts(aParts), aCount, off_t(aOffset)); });
}

qint64 WriteSomeAt(TSystemHandle aHandle, const char *aData, qint64 aSize, qint64 aOffset) {
    return RetryOnInterrupt(
        [&] { return ::pwrite(aHandle, aData, size_t(aSize), off_t(aOffset)); });
}

qint64 WriteGatherAt(TSystemHandle aHandle, const TScatterPart *aParts, int aCount,
                     qint64 aOffset) {
    return RetryOnInterrupt(
        [&] { return ::pwritev(aHandle, AsParts(aParts), aCount, off_t(aOffset)); });
}

// Writes at the handle's own position, which moves along. After a failure part of aData may
// already be written.
bool WriteWhole(TSystemHandle aHandle, const char *aData, qint64 aSize) {
    while (aSize > 0) {
        const ssize_t Now =
            RetryOnInterrupt([&] { return ::write(aHandle, aData, size_t(aSize)); });
        if (Now <= 0) {
            // A write that returns 0 sets no errno; without this the caller would report a stale
            // one.
            if (Now == 0)
                errno = ENOSPC;
            return false;
        }
        aData += Now;
        aSize -= Now;
    }
    return true;
}

int SyncFileData(TSystemHandle aHandle) {
    return RetryOnInterrupt([aHandle] { return ::fdatasync(aHandle); }) == 0 ? 0 : errno;
}

// To sync_file_range a length of 0 means up to the end of the file, so aBytes should be above 0;
// TWriteBehind::Push calls it with at least 8 MiB.
void StartWriteOut(TSystemHandle aHandle, qint64 aFrom, qint64 aBytes) {
#ifdef Q_OS_LINUX
    sync_file_range(aHandle, aFrom, aBytes, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(aHandle);
    Q_UNUSED(aFrom);
    Q_UNUSED(aBytes);
#endif
}

void WaitWrittenOut(TSystemHandle aHandle, qint64 aFrom, qint64 aBytes) {
#ifdef Q_OS_LINUX
    // The three flags together wait for pages already on their way, send those changed since, and
    // wait for these too. With 40 MiB started and none waited for, Push waits here for the first 8
    // MiB, leaving its lead of 32.
    sync_file_range(aHandle, aFrom, aBytes,
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                        SYNC_FILE_RANGE_WAIT_AFTER);
#else
    Q_UNUSED(aHandle);
    Q_UNUSED(aFrom);
    Q_UNUSED(aBytes);
#endif
}

TSystemHandle OpenToRead(const QString &aPath) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; O_NOCTTY keeps a
    // terminal from becoming the process's controlling one. MakeReadsWait takes the first back.
    return OpenNativePath(aPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

TSystemHandle OpenRegularToRead(const QString &aPath) {
    const int Handle = OpenToRead(aPath);
    if (Handle < 0)
        return NoSystemHandle;
    struct stat Now {};
    // The handle is looked at, not the path, so the answer holds for the very file opened even if
    // the name is replaced meanwhile.
    if (::fstat(Handle, &Now) != 0 || !S_ISREG(Now.st_mode)) {
        ::close(Handle);
        // Set after close, which may change errno itself.
        errno = ESTALE;
        return NoSystemHandle;
    }
    return Handle;
}

void MakeReadsWait(TSystemHandle aHandle) {
    ::fcntl(aHandle, F_SETFL, ::fcntl(aHandle, F_GETFL) & ~O_NONBLOCK);
}

TSystemHandle OpenSpoolFile() {
    QByteArray Folder = qgetenv("TMPDIR");
    if (Folder.isEmpty())
        Folder = "/tmp";
    // O_EXCL beside O_TMPFILE means the file can never be given a name later; it goes when its
    // last handle is closed.
    const int Handle = OpenNativePath(Folder, O_TMPFILE | O_RDWR | O_EXCL, 0600);
    // Just these errors lead to the named file; another, such as a full disk or a denied folder,
    // goes back to the caller with its errno.
    if (Handle >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return Handle;
    // A file system without unnamed files: a named one, unlinked at once.
    QByteArray Name = Folder + "/.kivmerge-XXXXXX";
    const int Named = ::mkostemp(Name.data(), O_CLOEXEC);
    if (Named >= 0)
        ::unlink(Name.constData());
    return Named;
}

void CloseSystemHandle(TSystemHandle aHandle) {
    ::close(aHandle);
}

TSystemHandle HandleOfDevice(const QFileDevice &aFile) {
    // The device still owns the handle, so it is not for CloseSystemHandle. A device that is not
    // open gives -1, which is NoSystemHandle here.
    return aFile.handle();
}

bool StatusOfHandle(TSystemHandle aHandle, TFileStatus &aStatus) {
    struct stat Info {};
    if (::fstat(aHandle, &Info) != 0)
        return false;
    aStatus = StatusFrom(Info);
    return true;
}

bool StatusOfPath(const QString &aPath, TFileStatus &aStatus) {
    struct stat Info {};
    if (::stat(NativeFromPath(aPath).constData(), &Info) != 0)
        return false;
    aStatus = StatusFrom(Info);
    return true;
}

bool StatusOfLink(const QString &aPath, TFileStatus &aStatus) {
    struct stat Info {};
    // lstat does not follow a link at the end of the path: the status is the link's own, where
    // StatusOfPath gives its target's.
    if (::lstat(NativeFromPath(aPath).constData(), &Info) != 0)
        return false;
    aStatus = StatusFrom(Info);
    return true;
}

bool ReadsAndWritesAnywhere(TSystemHandle aHandle) {
    struct stat Info {};
    const int Flags = ::fcntl(aHandle, F_GETFL);
    // O_APPEND rules a handle out because Linux then puts pwrite's bytes at the end, whatever the
    // offset.
    return !(::fstat(aHandle, &Info) != 0 || !S_ISREG(Info.st_mode) || Flags < 0 ||
             (Flags & O_ACCMODE) != O_RDWR || (Flags & O_APPEND) != 0);
}

bool ListFolder(TSystemHandle aDir, const std::function<void(QByteArrayView)> &aEntry) {
    // Opening "." anew gives the listing a read position of its own, which a dup of aDir would
    // share. aDir stays open and the caller's.
    const int Handle =
        RetryOnInterrupt([&] { return ::openat(aDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (Handle < 0)
        return false;
    // From here the listing owns Handle and closedir closes it; only when fdopendir fails is it
    // closed by hand.
    DIR *Listing = ::fdopendir(Handle);
    if (!Listing) {
        ::close(Handle);
        return false;
    }
    // The names include "." and "..", and each view is good only during its call, since readdir
    // may reuse the entry.
    while (const dirent *Entry = ::readdir(Listing))
        aEntry(QByteArrayView(Entry->d_name));
    ::closedir(Listing);
    return true;
}

qint64 LongestNameIn(TSystemHandle aDir) {
    long Longest = ::fpathconf(aDir, _PC_NAME_MAX);
    if (Longest <= 0)
        Longest = NAME_MAX;
    return Longest;
}

qint64 OpenFileLimit() {
    struct rlimit Limit {};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return -1;
    return qint64(Limit.rlim_cur);
}

// ---------------------------------------------------------------- InputFile.h's

QByteArray RegularFileStart(const QString &aPath, qint64 aBytes) {
    // O_NONBLOCK, so that a FIFO at this path cannot hold the open up before fstat rules it out.
    const int Handle = ::open(NativeFromPath(aPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0)
        return QByteArray();
    QByteArray Start;
    struct stat Info {};
    if (::fstat(Handle, &Info) == 0 && S_ISREG(Info.st_mode)) {
        Start.resize(aBytes);
        const qint64 Got = ::pread(Handle, Start.data(), size_t(aBytes), 0);
        // Cuts the buffer to what was read: a file of 10 bytes asked for 64 gives 10, and a failed
        // read (-1) gives an empty array.
        Start.resize(std::max<qint64>(Got, 0));
    }
    ::close(Handle);
    return Start;
}

void RaiseOpenFileLimit() {
    struct rlimit Limit {};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < Limit.rlim_max) {
        // A process may raise its soft limit as far as the hard one without privileges.
        // OpenFileLimit reads the soft one, so it reports the raised value only when called after
        // this.
        Limit.rlim_cur = Limit.rlim_max;
        // Only a wish: without it, inputs are closed while they wait.
        ::setrlimit(RLIMIT_NOFILE, &Limit);
    }
}
