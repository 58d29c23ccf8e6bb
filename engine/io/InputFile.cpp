// SPDX-License-Identifier: MIT
#include "InputFile.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"
#include "io/FileCalls.h"
#include "io/InputStream.h"
#include "io/SystemCalls.h"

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
    const qint64 Limit = OpenFileLimit();
    if (Limit < 0)
        return size_t(1) << 20;
    // Half of what the program may open: the rest is for the output, its
    // folder, the toolkit's own files and the input being opened.
    return std::max<size_t>(size_t(Limit / 2), 4);
}

TInputFile::TInputFile(TSystemHandle aHandle, const QString &aPath, const TFileStatus &aStatus,
                       bool aUnnamed)
    : FileHandle(aHandle), FilePath(aPath), Loaded(aStatus), Kept(aUnnamed) {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    try {
        Inputs.MakeRoom();
        Inputs.Open.push_back(this);
    } catch (...) {
        CloseSystemHandle(FileHandle);
        throw;
    }
    Place = std::prev(Inputs.Open.end());
}

TInputFile::~TInputFile() {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    if (FileHandle != NoSystemHandle) {
        CloseSystemHandle(FileHandle);
        Inputs.Open.erase(Place);
    } else {
        Inputs.Closed.erase(Place);
    }
}

void TInputFile::Close() const {
    // Under the lock, by TOpenInputs.
    CloseSystemHandle(FileHandle);
    FileHandle = NoSystemHandle;
    TOpenInputs &Inputs = TOpenInputs::All();
    Inputs.Closed.splice(Inputs.Closed.end(), Inputs.Open, Place);
}

TSystemHandle TInputFile::Reopen() const {
    // Under the lock. Without waiting: a FIFO put in the file's place would
    // hold a blocking open until a writer came.
    TOpenInputs &Inputs = TOpenInputs::All();
    Inputs.MakeRoom();
    for (;;) {
        // Any regular file will do: its bytes are checked as they are read.
        const TSystemHandle Handle = OpenRegularToRead(FilePath);
        if (Handle == NoSystemHandle) {
            // Other files took the room: one more input waits closed.
            if ((errno == EMFILE || errno == ENFILE) && Inputs.CloseOne())
                continue;
            return NoSystemHandle;
        }
        FileHandle = Handle;
        Inputs.Open.splice(Inputs.Open.end(), Inputs.Closed, Place);
        return Handle;
    }
}

TSystemHandle TInputFile::Acquire() const {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    if (FileHandle == NoSystemHandle) {
        if (Reopen() == NoSystemHandle)
            return NoSystemHandle;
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
    return aFile == Loaded.Identity;
}

bool TInputFile::IsAsLoaded(const TFileStatus &aNow) const {
    return aNow.Size == Loaded.Size && aNow.Modified == Loaded.Modified &&
           aNow.Changed == Loaded.Changed;
}

bool TInputFile::IsUnchanged() const {
    TFileStatus Now;
    bool Seen = false;
    {
        // A closed input is looked at under its name, as an open one is below.
        const std::lock_guard<std::mutex> Guard(TOpenInputs::All().Lock);
        Seen = FileHandle != NoSystemHandle ? StatusOfHandle(FileHandle, Now)
                                            : StatusOfPath(FilePath, Now);
    }
    return Seen && IsAsLoaded(Now);
}

void TInputFile::KeepOpen() {
    TOpenInputs &Inputs = TOpenInputs::All();
    const std::lock_guard<std::mutex> Guard(Inputs.Lock);
    if (FileHandle == NoSystemHandle && Reopen() == NoSystemHandle)
        throw TSaveError(ChangedWhileMerging(*this));
    Kept = true;
}

void TInputFile::KeepOpenFileOnly() {
    KeepOpen(); // already open: the save kept it so
    // Replacing the name unlinked the old file, which changed its ctime.
    StatusOfHandle(FileHandle, Loaded);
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
    const TSystemHandle Handle = Acquire();
    if (Handle == NoSystemHandle)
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
    const TSystemHandle Handle = Acquire();
    if (Handle == NoSystemHandle)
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
TSystemHandle OpenForLoad(const QString &aFile) {
    for (;;) {
        const TSystemHandle Handle = OpenToRead(aFile);
        if (Handle != NoSystemHandle || (errno != EMFILE && errno != ENFILE))
            return Handle;
        const int Error = errno;
        TOpenInputs &Inputs = TOpenInputs::All();
        const std::lock_guard<std::mutex> Guard(Inputs.Lock);
        if (!Inputs.CloseOne()) {
            errno = Error;
            return NoSystemHandle;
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
#ifdef _WIN32
    // Opening a named pipe connects to its server, which may be busy with
    // another client: one that is not to be read is refused by its name.
    if (TFileStatus Named;
        aRegularOnly && StatusOfPath(aFile, Named) && Named.Kind == TFileKind::NamedPipe) {
        Opened.Error = QStringLiteral("is not a regular file");
        return Opened;
    }
#endif
    // The file opened is what is looked at: nothing can be put in its place
    // between a check and the open.
    const TSystemHandle Handle = OpenForLoad(aFile);
    TFileStatus Status;
    if (Handle == NoSystemHandle || !StatusOfHandle(Handle, Status)) {
        Refuse(Opened, errno);
        if (Handle != NoSystemHandle)
            CloseSystemHandle(Handle);
        return Opened;
    }
    // A device could stream forever: a front end that must never wait reads
    // regular files only.
    if (Status.IsDirectory() || (aRegularOnly && !Status.IsRegular())) {
        Opened.Error = Status.IsDirectory() ? QStringLiteral("is a folder")
                                            : QStringLiteral("is not a regular file");
        CloseSystemHandle(Handle);
        return Opened;
    }
    // Reads wait as reads do; those of a stream wait where a stop ends them.
    MakeReadsWait(Handle);
    if (!Status.IsRegular()) {
        Opened.Stream = std::make_unique<TInputStream>(Handle);
        return Opened;
    }
    Opened.File = std::make_shared<TInputFile>(Handle, aFile, Status);
    return Opened;
}

TOpenedInput SpoolInput(TInputStream &aStream, const QString &aPath,
                        const std::function<void()> &aGiveTurn) {
    TOpenedInput Spooled;
    // Whatever fails here is the system's: the temporary file is not the
    // input, and a read of a stream that fails leaves its bytes unseen.
    Spooled.SystemError = true;
    TSystemHandle Handle = OpenSpoolFile();
    if (Handle == NoSystemHandle) {
        Spooled.Error =
            QStringLiteral("cannot be copied to a temporary file: %1").arg(SystemErrorText(errno));
        return Spooled;
    }
    struct TClose {
        TSystemHandle &Handle;
        ~TClose() {
            if (Handle != NoSystemHandle)
                CloseSystemHandle(Handle);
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
    TFileStatus Status;
    if (!StatusOfHandle(Handle, Status)) {
        Spooled.Error = SystemErrorText(errno);
        return Spooled;
    }
    Spooled.File = std::make_shared<TInputFile>(Handle, aPath, Status, true);
    Handle = NoSystemHandle; // the input's now
    Spooled.SystemError = false;
    return Spooled;
}

qint64 RegularFileSize(const QString &aPath) {
    TFileStatus Info;
    return StatusOfPath(aPath, Info) && Info.IsRegular() ? std::max<qint64>(Info.Size, 0) : 0;
}
