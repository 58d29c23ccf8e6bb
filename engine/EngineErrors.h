// SPDX-License-Identifier: MIT
// The engine's failures, as fields: what went wrong, with which file, the
// system's error number and the item where they are known. The words a
// person reads are made from the fields by EngineErrorText alone, at the
// front end, which may put them in its own language.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

enum class TErrorKind {
    Failure,             // said in Reason alone (a device's own words)
    Unexpected,          // any other exception that reached the run; Reason is what it said
    OutOfMemory,         // while working on Path
    RunBusy,             // a run was started while one runs
    NoMergeTarget,       // there is no TargetEngine to merge into
    NoAddTarget,         // nor one to add an item to
    StreamRead,          // an item shorter than its document header of Count bytes
    ItemIndex,           // item Item is out of a list of Count items
    CategoryIndex,       // category Item is out of a list of Count categories
    NameIndex,           // name Item of category Category is out of its list
    ChangedInput,        // Path no longer holds an item that was loaded from it
    ChangedWhileMerging, // Path changed between the load and the save
    TooManyItems,        // Count items are more than a library holds
    Save,                // Path cannot be Step: Problem, Cause, Errno or Reason says why
    Write,               // writing the output failed: Errno or Reason says why
    NotFilled,           // the records placed do not fill the library
    CutShort,            // the file being written was cut short
    // Path could not be read because the system failed (an I/O error, a
    // limit of open files, a name too long...): Reason, or Errno, says why.
    // It says nothing of the file, so no mode of a run leaves it out.
    SystemError,
};

// The step of a save that failed.
enum class TSaveStep { Created, Replaced, Written, Saved };

// A reason of a failed save that is not the system's.
enum class TSaveProblem {
    None,
    NotAFileName, // the output's name cannot name a file
    DanglingLink, // a symbolic link to a file that does not exist
    NotCreated,   // the temporary file was never made
    AppendFolder, // the folder takes new names, but lets none be removed or renamed
    AppendOnly,   // the file can only be added to, not replaced
    StickyFolder, // another user's, in a folder where only a file's owner may replace it
    Directory,    // the output is a folder ...
    Device,       // ... a device ...
    NamedPipe,    // ... a named pipe ...
    Socket,       // ... a socket ...
    NotRegular,   // ... or something else that is not a regular file
};

struct TEngineFault {
    TErrorKind Kind = TErrorKind::Failure;
    QString Path{};
    int Errno = 0;    // 0 when the system gave none
    qint64 Item = -1; // the item, category or name concerned
    qint64 Category = -1;
    qint64 Offset = -1; // in the file, where known
    qint64 Count = -1;  // the size of the list, or of the header, concerned
    TSaveStep Step = TSaveStep::Saved;
    TSaveProblem Problem = TSaveProblem::None;
    QString Reason{}; // the words of a device or a library that gave no number
    // What made a save fail, when that was a failure of its own.
    std::shared_ptr<const TEngineFault> Cause{};
};

// Looks up a pattern of EngineErrorText (its English source text) in the
// front end's language.
using TTranslateText = QString (*)(const char *aSourceText);

// The one place where a fault becomes words: English, or through aTranslate.
QString EngineErrorText(const TEngineFault &aFault, TTranslateText aTranslate = nullptr);

class TEngineError : public std::runtime_error {
public:
    explicit TEngineError(TEngineFault aFault);
    const TEngineFault &Fault() const { return Info; }
    QString message() const { return EngineErrorText(Info); }

private:
    TEngineFault Info;
};

// An item shorter than its document header, or a header field that cannot be read.
class TStreamReadError : public TEngineError {
public:
    using TEngineError::TEngineError;
};

// An item or category number outside its list.
class TListIndexError : public TEngineError {
public:
    using TEngineError::TEngineError;
};

// The output file could not be created, written or put in place.
class TSaveError : public TEngineError {
public:
    using TEngineError::TEngineError;
};

// The user stopped a merge run. Not a failure: nothing was written, and the
// caller says so instead of reporting an error.
class TCancelled : public std::runtime_error {
public:
    TCancelled() : std::runtime_error("cancelled") {}
};
