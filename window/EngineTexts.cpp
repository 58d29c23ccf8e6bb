// SPDX-License-Identifier: MIT
// The engine's words, for the window's catalogue: EngineErrorText looks each
// of its patterns up in the "TEngineError" context through the translator
// the window gives it, and lupdate finds them here, as it reads only the
// window's sources. A test holds this list to what the engine asks.
#include "EngineTexts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <iterator>

#include "io/NativePath.h"

// Turns what the engine reports into text for the user. An error goes through a copy of the fault
// with its paths escaped, then to EngineErrorText, which calls back into this file to translate
// each pattern. Status and load damage skip that route: a switch on their kind picks a translated
// sentence, and a kind without one falls back to the text the engine supplied. The array holds
// untranslated source strings, since QT_TRANSLATE_NOOP only marks them and the lookup happens at
// run time.
const char *const EngineTexts[] = {
    QT_TRANSLATE_NOOP("TEngineError", "%1 changed since it was loaded"),
    QT_TRANSLATE_NOOP("TEngineError", "%1 changed while it was being merged"),
    QT_TRANSLATE_NOOP("TEngineError", "%1 items are more than a library can hold"),
    QT_TRANSLATE_NOOP("TEngineError", "%1: cannot be %2: %3"),
    QT_TRANSLATE_NOOP("TEngineError", "%1: cannot be read: %2"),
    QT_TRANSLATE_NOOP("TEngineError", "%1: out of memory"),
    QT_TRANSLATE_NOOP("TEngineError", "a merge is already running"),
    QT_TRANSLATE_NOOP("TEngineError", "category %1 is out of range (%2 categories)"),
    QT_TRANSLATE_NOOP("TEngineError", "created"),
    QT_TRANSLATE_NOOP(
        "TEngineError",
        "it belongs to another user, in a folder where only its owner may replace it"),
    QT_TRANSLATE_NOOP("TEngineError", "it is a device, not a regular file"),
    QT_TRANSLATE_NOOP("TEngineError", "it is a directory"),
    QT_TRANSLATE_NOOP("TEngineError", "it is a named pipe, not a regular file"),
    QT_TRANSLATE_NOOP("TEngineError", "it is a socket, not a regular file"),
    QT_TRANSLATE_NOOP("TEngineError", "it is a symbolic link to a file that does not exist"),
    QT_TRANSLATE_NOOP("TEngineError", "it is append-only"),
    QT_TRANSLATE_NOOP("TEngineError", "it is not a regular file"),
    QT_TRANSLATE_NOOP("TEngineError", "it was not created"),
    QT_TRANSLATE_NOOP("TEngineError", "item %1 is out of range (%2 items)"),
    QT_TRANSLATE_NOOP("TEngineError", "name %1 of category %2 is out of range"),
    QT_TRANSLATE_NOOP("TEngineError", "replaced"),
    QT_TRANSLATE_NOOP("TEngineError", "saved"),
    QT_TRANSLATE_NOOP("TEngineError", "the file being written was cut short"),
    QT_TRANSLATE_NOOP("TEngineError", "the folder is append-only"),
    QT_TRANSLATE_NOOP("TEngineError", "the item is shorter than its %1-byte header"),
    QT_TRANSLATE_NOOP("TEngineError", "the name cannot be a file name"),
    QT_TRANSLATE_NOOP("TEngineError", "the records placed do not fill the library"),
    QT_TRANSLATE_NOOP("TEngineError", "there is no target library to add to"),
    QT_TRANSLATE_NOOP("TEngineError", "there is no target library to merge into"),
    QT_TRANSLATE_NOOP("TEngineError", "write failed"),
    QT_TRANSLATE_NOOP("TEngineError", "written"),
};

// Counted here because the header declares the array without a bound, so other files cannot take
// its size.
const qsizetype EngineTextCount = qsizetype(std::size(EngineTexts));

namespace {

// The macro's argument, not the struct's name, is the translation context, so these texts are
// looked up under "TLoadResult". Changing it would lose their existing translations.
struct TDamageTexts {
    Q_DECLARE_TR_FUNCTIONS(TLoadResult)
};

struct TListTexts {
    Q_DECLARE_TR_FUNCTIONS(TListTexts)
};

} // namespace

QString TranslatedDamage(const TLoadResult &aLoad) {
    const QLocale Locale;
    const QString Item = Locale.toString(aLoad.StoppedAtItem);
    // Each text is filled in one pass: what is filled in (a system's words)
    // is not searched for markers itself.
    switch (aLoad.Damage) {
    // Leaves the switch rather than returning an empty text, so that a load without a damage kind
    // still gives its Reason below.
    case TDamage::None:
        break;
    case TDamage::EndsBefore:
        return TDamageTexts::tr("the file ends before item %1").arg(Item);
    case TDamage::SizeCutOff:
        return TDamageTexts::tr("the size of item %1 is cut off").arg(Item);
    case TDamage::BadSize:
        return TDamageTexts::tr("item %1 has the size %2")
            .arg(Item, Locale.toString(aLoad.StoppedAtSize));
    case TDamage::TooLarge:
        return TDamageTexts::tr("item %1 is too large").arg(Item);
    case TDamage::RunsPastEnd:
        return TDamageTexts::tr("item %1 runs past the end of the file").arg(Item);
    case TDamage::ShorterThanHeader:
        return TDamageTexts::tr("item %1 is shorter than its %2-byte header")
            .arg(Item, Locale.toString(TFileHeader::Size));
    case TDamage::ReadFailed:
        return TDamageTexts::tr("item %1: %2").arg(Item, aLoad.SystemReason);
    }
    return aLoad.Reason;
}

QString TranslatedStatus(const TEngineStatus &aStatus) {
    switch (aStatus.Kind) {
    case TEngineStatus::Merging:
        return QCoreApplication::translate("TMainform", "Kivmerge is merging...");
    case TEngineStatus::Progress:
        // Only %1 is a marker; the lone percent sign after it stays, so a Percent of 42 reads
        // "Progress : 42 %" in the source language.
        return QCoreApplication::translate("TMainform", "Progress : %1 %").arg(aStatus.Percent);
    case TEngineStatus::Finished:
        return QCoreApplication::translate("TMainform", "Finished...");
    }
    return aStatus.Text;
}

namespace {

// The pattern arrives as a variable, which lupdate cannot extract, so it must also stand in
// EngineTexts under this same context. Without a translation, translate() returns the pattern
// itself.
QString TranslateEngineText(const char *aSourceText) {
    return QCoreApplication::translate("TEngineError", aSourceText);
}

} // namespace

// Calls itself down the chain of causes and stops at the fault that has none. The copy at first
// shares its Cause with aFault; each cause is replaced by a new object instead of being changed in
// place, so the caller's fault keeps its raw paths.
TEngineFault ShownFault(const TEngineFault &aFault) {
    TEngineFault Shown = aFault;
    Shown.Path = ShownName(aFault.Path);
    if (aFault.Cause)
        Shown.Cause = std::make_shared<TEngineFault>(ShownFault(*aFault.Cause));
    return Shown;
}

// Takes the fault with raw paths, as the escaping is done here. aOutput is used only for an
// unexpected fault; for other kinds the message is made from the fault alone.
QString TranslatedError(const TEngineFault &aFault, const QString &aOutput) {
    // Whatever the engine did not foresee stopped the run, and with it the save.
    if (aFault.Kind == TErrorKind::Unexpected)
        return QCoreApplication::translate("TMainform", "%1: cannot be saved: %2")
            .arg(ShownName(aOutput), aFault.Reason);
    return EngineErrorText(ShownFault(aFault), &TranslateEngineText);
}

QString ShownName(const QString &aName) {
    return EscapeForDisplay(aName);
}

// An empty text stays empty, since Qt shows no tooltip for it, while an empty paragraph would
// count as text.
QString PlainToolTip(const QString &aText) {
    if (aText.isEmpty())
        return QString();
    QString Markup = aText.toHtmlEscaped();
    // Must follow the escaping, or the break tags would be escaped too and shown as text. "a<b", a
    // line break and "c" become "a&lt;b<br>c".
    Markup.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + Markup + QStringLiteral("</p>");
}

// "/tmp/in.kvl" gives "in.kvl"; "/tmp/" ends in a separator and has no file name, so it comes back
// whole.
QString FileNameOf(const QString &aPath) {
    const QString Name = QFileInfo(aPath).fileName();
    return Name.isEmpty() ? aPath : Name;
}

QString NotAddedText(const QStringList &aPaths) {
    QStringList Names;
    // The name is cut from the raw path first and escaped afterwards, so the path is split at its
    // real separators.
    for (const QString &Path : aPaths)
        Names.append(ShownName(FileNameOf(Path)));
    if (aPaths.size() == 1)
        return TListTexts::tr("%1 was not added: it is no .kvl library").arg(Names.constFirst());
    // Both markers are filled in one call, so a file name that itself contains "%2" is left as it
    // is. Three paths give "3 files were not added", followed by the names with commas between
    // them.
    return TListTexts::tr("%1 files were not added, as they are no .kvl libraries: %2")
        .arg(QLocale().toString(qlonglong(aPaths.size())), Names.join(QStringLiteral(", ")));
}
