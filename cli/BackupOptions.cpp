// SPDX-License-Identifier: MIT
#include "BackupOptions.h"

#include <QtGlobal>

#include <iterator>
#include <optional>

#include "CommandLine.h"
#include "io/NativePath.h"

const QCommandLineOption BackupOption = OptionalValueOption(
    {QStringLiteral("b"), QStringLiteral("backup")},
    QStringLiteral("Keep the file the output replaces as a backup (as cp --backup does): "
                   "<control> is none (or off), numbered (t: OUTPUT.~N~), existing (nil: "
                   "numbered where numbered backups are, else simple) or simple (never: "
                   "OUTPUT~); without it, VERSION_CONTROL says, else existing. -b takes no "
                   "value."),
    QStringLiteral("control"));
const QCommandLineOption SuffixOption(
    {QStringLiteral("S"), QStringLiteral("suffix")},
    QStringLiteral("The suffix of simple backups instead of ~ (or SIMPLE_BACKUP_SUFFIX); "
                   "implies --backup."),
    QStringLiteral("suffix"));

namespace {

struct TControlWord {
    const char *Word;
    TBackupKind Kind;
};

// In GNU's order, synonyms side by side.
constexpr TControlWord ControlWords[] = {
    {"none", TBackupKind::None},         {"off", TBackupKind::None},
    {"simple", TBackupKind::Simple},     {"never", TBackupKind::Simple},
    {"existing", TBackupKind::Existing}, {"nil", TBackupKind::Existing},
    {"numbered", TBackupKind::Numbered}, {"t", TBackupKind::Numbered},
};

// "'none' or 'off', 'simple' or 'never', ..."
QString ValidWords() {
    QStringList Pairs;
    for (size_t I = 0; I + 1 < std::size(ControlWords); I += 2)
        Pairs.append(
            QStringLiteral("'%1' or '%2'")
                .arg(QLatin1String(ControlWords[I].Word), QLatin1String(ControlWords[I + 1].Word)));
    return Pairs.join(QStringLiteral(", "));
}

// aWord, from aWhere ("backup type", "$VERSION_CONTROL"), as GNU's argmatch
// reads it: a whole word, or the start of words of one kind only.
TBackupKind KindNamed(const TCommandLine &aLine, const QString &aWord, const char *aWhere) {
    std::optional<TBackupKind> Started;
    bool Ambiguous = false;
    for (const TControlWord &Control : ControlWords) {
        const QLatin1String Word(Control.Word);
        if (aWord == Word)
            return Control.Kind;
        if (Word.startsWith(aWord)) {
            Ambiguous = Ambiguous || (Started && *Started != Control.Kind);
            Started = Control.Kind;
        }
    }
    if (Started && !Ambiguous)
        return *Started;
    aLine.Fail(QStringLiteral("%1 argument '%2' for '%3'; valid arguments are %4")
                   .arg(QLatin1String(Ambiguous ? "ambiguous" : "invalid"), aWord,
                        QLatin1String(aWhere), ValidWords()));
}

} // namespace

QStringList BackupControlWords() {
    QStringList Words;
    for (const TControlWord &Control : ControlWords)
        Words.append(QLatin1String(Control.Word));
    return Words;
}

TBackupRule BackupRuleOf(const TCommandLine &aLine) {
    TBackupRule Rule;
    const QStringList Suffixes = aLine.Values(SuffixOption);
    if (!aLine.IsSet(BackupOption) && Suffixes.isEmpty())
        return Rule;
    // As getopt leaves it: -b and a --backup without '=' keep the CONTROL
    // given before them, and an empty one asks the variable.
    QString Control;
    for (const TCommandLine::TArgument &Argument : aLine.Arguments())
        if (Argument.Option == BackupOption.names().first() && !Argument.Value.isNull())
            Control = Argument.Value;
    if (!Control.isEmpty()) {
        Rule.Kind = KindNamed(aLine, Control, "backup type");
    } else {
        const QString Variable = qEnvironmentVariable("VERSION_CONTROL");
        Rule.Kind = Variable.isEmpty() ? TBackupKind::Existing
                                       : KindNamed(aLine, Variable, "$VERSION_CONTROL");
    }
    // A suffix is bytes of a file name, as the names on the command line are.
    if (!Suffixes.isEmpty())
        Rule.Suffix = Suffixes.last();
    else if (qEnvironmentVariableIsSet("SIMPLE_BACKUP_SUFFIX"))
        Rule.Suffix = PathFromNative(qgetenv("SIMPLE_BACKUP_SUFFIX"));
    return Rule;
}
