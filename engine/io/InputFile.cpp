// SPDX-License-Identifier: MIT
#include "InputFile.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"
#include "io/InputStream.h"
#include "io/NativePath.h"
#include "io/SystemCalls.h"
#include "io/posix/PosixStatus.h"

qint64 ReadSome(int aHandle, char *aData, qint64 aSize, qint64 aOffset) {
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

namespace {

bool SameTime(const timespec &A, const timespec &B) {
    return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}

} // namespace

// Every input of the program, the open ones in the order they were last
// used, the least recently used first. One lock for all: reads on helper
// threads acquire inputs too.
class TOpenInputs {
public:
    static TOpenInputs &All() {
        // Never destroyed: inputs may outlive main's static objects.
        static TOpenInputs *const Inputs = new TOpenInputs;
        return *Inputs;
    }
    std::mutex Lock;
    std::list<const TInputFile *> Open;
    std::list<const TInputFile *> Closed;

    // Closes the least recently used input that nobody reads and that is not
    // kept open; false if there is none.
    bool CloseOne() {
        for (auto Input = Open.begin(); Input != Open.end(); ++Input)
            if ((*Input)->Users == 0 && !(*Input)->Kept) {
                (*Input)->Close();
                return true;
            }
        return false;
    }
    void MakeRoom() {
        const size_t Budget = TInputFile::OpenBudget();
        while (Open.size() >= Budget && CloseOne()) {
        }
    }
};

size_t TInputFile::OpenBudget() {
    struct rlimit Limit {};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return size_t(1) << 20;
    // Half of what the program may open: the rest is for the output, its
    // folder, the toolkit's own files and the input being opened.
    return std::max<size_t>(size_t(Limit.rlim_cur / 2), 4);
}

TInputFile::TInputFile(int aHandle, const QString &aPath, const struct stat &aStatus, bool aUnnamed)
    : FileHandle(aHandle), FilePath(aPath), Loaded(aStatus), Kept(aUnnamed) {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    try {
        Inputs.MakeRoom();
        Inputs.Open.push_back(this);
    } catch (...) {
        ::close(FileHandle);
        throw;
    }
    Place = std::prev(Inputs.Open.end());
}

TInputFile::~TInputFile() {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    if (FileHandle >= 0) {
        ::close(FileHandle);
        Inputs.Open.erase(Place);
    } else {
        Inputs.Closed.erase(Place);
    }
}

void TInputFile::Close() const {
    // Under the lock, by TOpenInputs.
    ::close(FileHandle);
    FileHandle = -1;
    TOpenInputs &Inputs = TOpenInputs::All();
    Inputs.Closed.splice(Inputs.Closed.end(), Inputs.Open, Place);
}

int TInputFile::Reopen() const {
    // Under the lock. Without waiting: a FIFO put in the file's place would
    // hold a blocking open until a writer came.
    TOpenInputs &Inputs = TOpenInputs::All();
    Inputs.MakeRoom();
    for (;;) {
        const int Handle = OpenNativePath(FilePath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (Handle < 0) {
            // Other files took the room: one more input waits closed.
            if ((errno == EMFILE || errno == ENFILE) && Inputs.CloseOne())
                continue;
            return -1;
        }
        struct stat Now {};
        // Any regular file will do: its bytes are checked as they are read.
        if (::fstat(Handle, &Now) != 0 || !S_ISREG(Now.st_mode)) {
            ::close(Handle);
            errno = ESTALE;
            return -1;
        }
        FileHandle = Handle;
        Inputs.Open.splice(Inputs.Open.end(), Inputs.Closed, Place);
        return Handle;
    }
}

int TInputFile::Acquire() const {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    if (FileHandle < 0) {
        if (Reopen() < 0)
            return -1;
    } else {
        Inputs.Open.splice(Inputs.Open.end(), Inputs.Open, Place);
    }
    ++Users;
    return FileHandle;
}

void TInputFile::Release() const {
    const int Error = errno;
    {
        const std::lock_guard<std::mutex> Guard(TOpenInputs::All().Lock);
        --Users;
    }
    errno = Error;
}

bool TInputFile::IsFile(const TFileIdentity &aFile) const {
    return aFile == IdentityOf(Loaded);
}

bool TInputFile::IsAsLoaded(const struct stat &aNow) const {
    return aNow.st_size == Loaded.st_size && SameTime(aNow.st_mtim, Loaded.st_mtim) &&
           SameTime(aNow.st_ctim, Loaded.st_ctim);
}

bool TInputFile::IsUnchanged() const {
    struct stat Now {};
    bool Seen = false;
    {
        // A closed input is looked at under its name, as an open one is below.
        const std::lock_guard<std::mutex> Guard(TOpenInputs::All().Lock);
        Seen = FileHandle >= 0 ? ::fstat(FileHandle, &Now) == 0
                               : ::stat(NativeFromPath(FilePath).constData(), &Now) == 0;
    }
    return Seen && IsAsLoaded(Now);
}

void TInputFile::KeepOpen() {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    if (FileHandle < 0 && Reopen() < 0)
        throw TSaveError(ChangedWhileMerging(*this));
    Kept = true;
}

void TInputFile::KeepOpenFileOnly() {
    KeepOpen(); // already open: the save kept it so
    // Replacing the name unlinked the old file, which changed its ctime.
    ::fstat(FileHandle, &Loaded);
}

bool TInputFile::HoldsDocument(qint64 aOffset, qint64 aSize, quint64 aChecksum,
                               QByteArray &aScratch) const {
    constexpr qint64 Piece = qint64(1) << 20;
    const qint64 Length = RecordSizeField + aSize;
    if (aScratch.size() < std::min(Length, Piece))
        aScratch.resize(std::min(Length, Piece));
    TRecordChecksum Sum;
    for (qint64 Done = 0; Done < Length;) {
        const qint64 Part = std::min<qint64>(aScratch.size(), Length - Done);
        if (!ReadAt(aScratch.data(), Part, aOffset - RecordSizeField + Done))
            return false;
        const qint64 Size = Done == 0 ? RecordSizeField : 0;
        if (Done == 0 && qFromLittleEndian<qint64>(aScratch.constData()) != aSize)
            return false;
        Sum.Add(aScratch.constData() + Size, Part - Size);
        Done += Part;
    }
    return Sum.Value() == aChecksum;
}

bool TInputFile::ReadAt(char *aData, qint64 aSize, qint64 aOffset) const {
    // An input that cannot be opened again is gone or no longer a file: not
    // the file loaded.
    const int Handle = Acquire();
    if (Handle < 0)
        return false;
    const qint64 Read = ReadSome(Handle, aData, aSize, aOffset);
    const int Error = errno;
    Release();
    // A read the system failed says nothing of the file's bytes.
    if (Read < 0)
        throw TStreamReadError(
            TEngineFault{.Kind = TErrorKind::SystemError, .Path = FilePath, .Errno = Error});
    return Read == aSize;
}

qint64 TInputFile::ReadUpTo(char *aData, qint64 aSize, qint64 aOffset) const {
    const int Handle = Acquire();
    if (Handle < 0)
        return -1;
    const qint64 Read = ReadSome(Handle, aData, aSize, aOffset);
    Release();
    return Read;
}

TEngineFault ChangedWhileMerging(const TInputFile &aInput) {
    return TEngineFault{.Kind = TErrorKind::ChangedWhileMerging, .Path = aInput.Path()};
}

void ThrowShortRead(const TInputFile &aInput, int aErrno) {
    if (aErrno != 0)
        throw TStreamReadError(
            TEngineFault{.Kind = TErrorKind::SystemError, .Path = aInput.Path(), .Errno = aErrno});
    throw TSaveError(ChangedWhileMerging(aInput));
}

namespace {

// Opened without waiting (a FIFO would hold a blocking open until a writer
// came). Too many files open: one more input waits closed, as long as one can.
int OpenForLoad(const QString &aFile) {
    for (;;) {
        const int Handle = OpenNativePath(aFile, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (Handle >= 0 || (errno != EMFILE && errno != ENFILE))
            return Handle;
        const int Error = errno;
        TOpenInputs &Inputs = TOpenInputs::All();
        const std::lock_guard<std::mutex> Guard(Inputs.Lock);
        if (!Inputs.CloseOne()) {
            errno = Error;
            return -1;
        }
    }
}

void Refuse(TOpenedInput &aOpened, int aError) {
    aOpened.Error = SystemErrorText(aError);
    aOpened.SystemError = !IsFaultOfTheFile(aError);
}

} // namespace

TOpenedInput OpenInput(const QString &aFile, bool aRegularOnly) {
    TOpenedInput Opened;
    // The file opened is what is looked at: nothing can be put in its place
    // between a check and the open.
    const int Handle = OpenForLoad(aFile);
    struct stat Status {};
    if (Handle < 0 || ::fstat(Handle, &Status) != 0) {
        Refuse(Opened, errno);
        if (Handle >= 0)
            ::close(Handle);
        return Opened;
    }
    // A device could stream forever: a front end that must never wait reads
    // regular files only.
    if (S_ISDIR(Status.st_mode) || (aRegularOnly && !S_ISREG(Status.st_mode))) {
        Opened.Error = S_ISDIR(Status.st_mode) ? QStringLiteral("is a folder")
                                               : QStringLiteral("is not a regular file");
        ::close(Handle);
        return Opened;
    }
    // Reads wait as reads do; those of a stream wait where a stop ends them.
    ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    if (!S_ISREG(Status.st_mode)) {
        Opened.Stream = std::make_unique<TInputStream>(Handle);
        return Opened;
    }
    Opened.File = std::make_shared<TInputFile>(Handle, aFile, Status);
    return Opened;
}

namespace {

// A file for a pipe's bytes that no one else can open, gone when closed.
int OpenSpoolFile() {
    QByteArray Folder = qgetenv("TMPDIR");
    if (Folder.isEmpty())
        Folder = "/tmp";
    const int Handle = OpenNativePath(Folder, O_TMPFILE | O_RDWR | O_EXCL, 0600);
    if (Handle >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return Handle;
    // A file system without unnamed files: a named one, unlinked at once.
    QByteArray Name = Folder + "/.kivmerge-XXXXXX";
    const int Named = ::mkostemp(Name.data(), O_CLOEXEC);
    if (Named >= 0)
        ::unlink(Name.constData());
    return Named;
}

bool WriteWhole(int aHandle, const char *aData, qint64 aSize) {
    while (aSize > 0) {
        const ssize_t Now =
            RetryOnInterrupt([&] { return ::write(aHandle, aData, size_t(aSize)); });
        if (Now <= 0) {
            if (Now == 0)
                errno = ENOSPC;
            return false;
        }
        aData += Now;
        aSize -= Now;
    }
    return true;
}

} // namespace

TOpenedInput SpoolInput(TInputStream &aStream, const QString &aPath,
                        const std::function<void()> &aGiveTurn) {
    TOpenedInput Spooled;
    // Whatever fails here is the system's: the temporary file is not the
    // input, and a read of a stream that fails leaves its bytes unseen.
    Spooled.SystemError = true;
    int Handle = OpenSpoolFile();
    if (Handle < 0) {
        Spooled.Error =
            QStringLiteral("cannot be copied to a temporary file: %1").arg(SystemErrorText(errno));
        return Spooled;
    }
    struct TClose {
        int &Handle;
        ~TClose() {
            if (Handle >= 0)
                ::close(Handle);
        }
    } Closing{Handle};
    constexpr qint64 Piece = qint64(1) << 20;
    const std::unique_ptr<char[]> Buffer(new char[size_t(Piece)]);
    for (bool First = true;; First = false) {
        const qint64 Got = ReadFully(aStream, Buffer.get(), Piece);
        if (Got > 0 && !WriteWhole(Handle, Buffer.get(), Got)) {
            Spooled.Error = QStringLiteral("cannot be copied to a temporary file: %1")
                                .arg(SystemErrorText(errno));
            return Spooled;
        }
        if (aStream.Error() != 0) {
            Spooled.Error = SystemErrorText(aStream.Error());
            return Spooled;
        }
        if (Got < Piece)
            break; // the end
        if (First) {
            TLibraryHeader Head;
            Head.AssignBytes(QByteArrayView(Buffer.get(), TLibraryHeader::Size));
            if (!Head.IsLibrary())
                break;
        }
        if (aGiveTurn)
            aGiveTurn();
    }
    struct stat Status {};
    if (::fstat(Handle, &Status) != 0) {
        Spooled.Error = SystemErrorText(errno);
        return Spooled;
    }
    Spooled.File = std::make_shared<TInputFile>(Handle, aPath, Status, true);
    Handle = -1; // the input's now
    Spooled.SystemError = false;
    return Spooled;
}

qint64 RegularFileSize(const QString &aPath) {
    struct stat Info {};
    return ::stat(NativeFromPath(aPath).constData(), &Info) == 0 && S_ISREG(Info.st_mode)
               ? std::max<qint64>(Info.st_size, 0)
               : 0;
}

QByteArray RegularFileStart(const QString &aPath, qint64 aBytes) {
    const int Handle = ::open(NativeFromPath(aPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0)
        return QByteArray();
    QByteArray Start;
    struct stat Info {};
    if (::fstat(Handle, &Info) == 0 && S_ISREG(Info.st_mode)) {
        Start.resize(aBytes);
        const qint64 Got = ::pread(Handle, Start.data(), size_t(aBytes), 0);
        Start.resize(std::max<qint64>(Got, 0));
    }
    ::close(Handle);
    return Start;
}

void RaiseOpenFileLimit() {
    struct rlimit Limit {};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur < Limit.rlim_max) {
        Limit.rlim_cur = Limit.rlim_max;
        // Only a wish: without it, inputs are closed while they wait.
        ::setrlimit(RLIMIT_NOFILE, &Limit);
    }
}
