// SPDX-License-Identifier: MIT
#include "EngineErrors.h"

#include <QtGlobal>

#include "ErrnoText.h"

namespace {

// Stands in for a translator when the caller gives none, so the functions below can call aTr
// without testing it. It reads the pattern as Latin-1, one byte to a character.
QString English(const char *aSourceText) {
    return QString::fromLatin1(aSourceText);
}

// The word is translated by itself and then fills %2 of "%1: cannot be %2: %3", so it has to read
// on from "cannot be".
QString SaveStepText(TSaveStep aStep, TTranslateText aTr) {
    switch (aStep) {
    case TSaveStep::Created:
        return aTr("created");
    case TSaveStep::Replaced:
        return aTr("replaced");
    case TSaveStep::Written:
        return aTr("written");
    case TSaveStep::Saved:
        break;
    }
    return aTr("saved");
}

QString SaveProblemText(TSaveProblem aProblem, TTranslateText aTr) {
    switch (aProblem) {
    case TSaveProblem::None:
        break;
    case TSaveProblem::NotAFileName:
        return aTr("the name cannot be a file name");
    case TSaveProblem::DanglingLink:
        return aTr("it is a symbolic link to a file that does not exist");
    case TSaveProblem::NotCreated:
        return aTr("it was not created");
    case TSaveProblem::AppendFolder:
        return aTr("the folder is append-only");
    case TSaveProblem::AppendOnly:
        return aTr("it is append-only");
    case TSaveProblem::StickyFolder:
        return aTr("it belongs to another user, in a folder where only its owner may replace it");
    case TSaveProblem::Directory:
        return aTr("it is a directory");
    case TSaveProblem::Device:
        return aTr("it is a device, not a regular file");
    case TSaveProblem::NamedPipe:
        return aTr("it is a named pipe, not a regular file");
    case TSaveProblem::Socket:
        return aTr("it is a socket, not a regular file");
    case TSaveProblem::NotRegular:
        return aTr("it is not a regular file");
    }
    return QString();
}

// Why a save failed, from the most particular field that is set.
QString SaveReason(const TEngineFault &aFault, TTranslateText aTr) {
    // The order decides when several fields are set: with both Problem and Errno given, only the
    // problem's text is used and the number is not shown.
    if (aFault.Problem != TSaveProblem::None)
        return SaveProblemText(aFault.Problem, aTr);
    // The nested fault goes through the whole of EngineErrorText in the same language. A Save of
    // out.kvl caused by a Write with no Errno and no Reason reads "out.kvl: cannot be saved: write
    // failed".
    if (aFault.Cause)
        return EngineErrorText(*aFault.Cause, aTr);
    if (aFault.Errno != 0)
        return SystemErrorText(aFault.Errno);
    return aFault.Reason;
}

} // namespace

// The English patterns double as the keys aTranslate looks up, so a pattern reworded here needs
// the same change in the translations. Reason and the system's words bypass aTranslate.
QString EngineErrorText(const TEngineFault &aFault, TTranslateText aTranslate) {
    const TTranslateText Tr = aTranslate ? aTranslate : &English;
    switch (aFault.Kind) {
    case TErrorKind::Failure:
    case TErrorKind::Unexpected:
        break;
    case TErrorKind::OutOfMemory:
        return Tr("%1: out of memory").arg(aFault.Path);
    case TErrorKind::RunBusy:
        return Tr("a merge is already running");
    case TErrorKind::NoMergeTarget:
        return Tr("there is no target library to merge into");
    case TErrorKind::NoAddTarget:
        return Tr("there is no target library to add to");
    case TErrorKind::StreamRead:
        return Tr("the item is shorter than its %1-byte header").arg(aFault.Count);
    case TErrorKind::ItemIndex:
        return Tr("item %1 is out of range (%2 items)").arg(aFault.Item).arg(aFault.Count);
    case TErrorKind::CategoryIndex:
        return Tr("category %1 is out of range (%2 categories)").arg(aFault.Item).arg(aFault.Count);
    case TErrorKind::NameIndex:
        return Tr("name %1 of category %2 is out of range").arg(aFault.Item).arg(aFault.Category);
    case TErrorKind::ChangedInput:
        return Tr("%1 changed since it was loaded").arg(aFault.Path);
    case TErrorKind::ChangedWhileMerging:
        return Tr("%1 changed while it was being merged").arg(aFault.Path);
    case TErrorKind::TooManyItems:
        return Tr("%1 items are more than a library can hold").arg(aFault.Count);
    case TErrorKind::Save:
        // One arg call fills all three places at once. Chained calls would search the text already
        // filled in, and a path such as a%2.kvl would have its own %2 replaced by the step.
        return Tr("%1: cannot be %2: %3")
            .arg(aFault.Path, SaveStepText(aFault.Step, Tr), SaveReason(aFault, Tr));
    case TErrorKind::Write:
        if (aFault.Errno != 0)
            return SystemErrorText(aFault.Errno);
        return aFault.Reason.isEmpty() ? Tr("write failed") : aFault.Reason;
    case TErrorKind::NotFilled:
        return Tr("the records placed do not fill the library");
    case TErrorKind::CutShort:
        return Tr("the file being written was cut short");
    case TErrorKind::SystemError:
        return Tr("%1: cannot be read: %2")
            .arg(aFault.Path, aFault.Errno != 0 ? SystemErrorText(aFault.Errno) : aFault.Reason);
    }
    // Failure and Unexpected end here, with Reason as their whole text.
    return aFault.Reason;
}

// The base class is initialised before Info, so the text is made while aFault is still whole, and
// only then is it moved from. what() therefore holds the English text in UTF-8, while Fault()
// keeps the fields for a translated one.
TEngineError::TEngineError(TEngineFault aFault)
    : std::runtime_error(EngineErrorText(aFault).toStdString()), Info(std::move(aFault)) {}
