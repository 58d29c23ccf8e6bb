// SPDX-License-Identifier: MIT
#include "io/SystemCalls.h"

#include "format/AnsiCodePage.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

QByteArray SystemAnsiCodePage() {
#ifdef Q_OS_WIN
    return "windows-" + QByteArray::number(uint(GetACP()));
#else
    // A character set is the business of LC_CTYPE, as setlocale reads it:
    // LC_ALL, then LC_CTYPE, then LANG; the language of messages
    // (LC_MESSAGES, which Qt's system locale follows) has no say.
    for (const char *Variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray Name = qgetenv(Variable);
        if (!Name.isEmpty())
            return AnsiCodePageForLocale(QLocale(QString::fromLocal8Bit(Name)));
    }
    return AnsiCodePageForLocale(QLocale::c());
#endif
}

namespace {

// The self-pipe that ends waits: a handler writes a byte, every poll on an
// input also watches the reading end. Made before the first wait; until
// then the flag alone tells.
std::atomic<bool> Interrupted = false;
std::atomic<int> WakeRead = -1;
std::atomic<int> WakeWrite = -1;
std::once_flag WakeMade;
static_assert(std::atomic<int>::is_always_lock_free);

void MakeWakePipe() {
    int Ends[2];
    if (::pipe2(Ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // waits then see a stop only when their input moves
    WakeRead.store(Ends[0]);
    WakeWrite.store(Ends[1]);
}

} // namespace

void InterruptWaits() noexcept {
    Interrupted.store(true);
    const int Write = WakeWrite.load();
    if (Write >= 0) {
        const int Saved = errno; // a handler must leave errno as it found it
        const char Byte = 0;
        [[maybe_unused]] const ssize_t Ignored = ::write(Write, &Byte, 1);
        errno = Saved;
    }
}

namespace {

void DrainWakePipe() noexcept {
    const int Read = WakeRead.load();
    char Bytes[64];
    while (Read >= 0 && ::read(Read, Bytes, sizeof Bytes) > 0) {
    }
}

} // namespace

void ResumeWaits() noexcept {
    Interrupted.store(false);
    DrainWakePipe();
}

bool WaitReadable(int aHandle) {
    std::call_once(WakeMade, MakeWakePipe);
    for (;;) {
        // After the pipe exists: a stop that came before is seen here, a later one wakes the poll.
        if (Interrupted.load()) {
            errno = ECANCELED;
            return false;
        }
        pollfd Watched[2] = {{aHandle, POLLIN, 0}, {WakeRead.load(), POLLIN, 0}};
        const int Ready = ::poll(Watched, Watched[1].fd >= 0 ? 2 : 1, -1);
        if (Ready < 0 && errno != EINTR)
            return true; // cannot be watched: the read says what is wrong
        if (Ready > 0 && Watched[0].revents != 0 && !Interrupted.load())
            return true;
        if (Ready > 0 && Watched[1].revents != 0 && !Interrupted.load())
            DrainWakePipe(); // a byte of a stop that was resumed since
    }
}

namespace {

// What a write to aHandle, found writable, takes without waiting: a whole
// empty pipe, or the least a writable pipe has room for.
qint64 RoomWithoutWaiting(int aHandle) {
#ifdef F_GETPIPE_SZ
    int Unread = 0;
    const int Size = ::fcntl(aHandle, F_GETPIPE_SZ);
    if (Size > 0 && ::ioctl(aHandle, FIONREAD, &Unread) == 0 && Unread == 0)
        return Size;
#else
    Q_UNUSED(aHandle);
#endif
    return PIPE_BUF;
}

} // namespace

qint64 WriteWaiting(int aHandle, const char *aData, qint64 aSize) {
    std::call_once(WakeMade, MakeWakePipe);
    qint64 Done = 0;
    while (Done < aSize) {
        if (Interrupted.load()) {
            errno = ECANCELED;
            return -1;
        }
        pollfd Watched[2] = {{aHandle, POLLOUT, 0}, {WakeRead.load(), POLLIN, 0}};
        const int Ready = ::poll(Watched, Watched[1].fd >= 0 ? 2 : 1, -1);
        if (Ready < 0 && errno == EINTR)
            continue;
        if (Ready > 0 && Watched[0].revents == 0) {
            if (Watched[1].revents != 0 && !Interrupted.load())
                DrainWakePipe(); // a byte of a stop that was resumed since
            continue;
        }
        // Writable, gone (the write says why) or not to be watched.
        const qint64 Piece = std::min(aSize - Done, RoomWithoutWaiting(aHandle));
        const ssize_t Written = ::write(aHandle, aData + Done, size_t(Piece));
        if (Written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (Written <= 0)
            return Done > 0 ? Done : -1;
        Done += Written;
    }
    return Done;
}

void EndBySignal(int aSignal) noexcept {
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    sigaction(aSignal, &Default, nullptr);
    // Called from a handler the signal is blocked; raised again, it is
    // delivered as soon as it is unblocked.
    ::raise(aSignal);
    sigset_t Signal;
    sigemptyset(&Signal);
    sigaddset(&Signal, aSignal);
    sigprocmask(SIG_UNBLOCK, &Signal, nullptr);
    // Only a signal whose default is to go on (none of the stop signals) comes back here.
    _exit(128 + aSignal);
}
