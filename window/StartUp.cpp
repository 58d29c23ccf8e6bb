// SPDX-License-Identifier: MIT
#include "StartUp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "KivmergeVersion.h"
#include "ListEditor.h"
#include "ProgramOptions.h"
#include "io/FileFacts.h"
#include "io/SafeReplace.h"
#include "io/StopSignals.h"
#include "io/SystemCalls.h"

namespace {

// The literals are joined when compiled, so both version macros must expand to string literals.
// The notice starts on a line of its own below the version.
constexpr std::string_view VersionText = "kivmerge " KIVMERGE_VERSION "\n" KIVMERGE_VERSION_NOTICE;

// The option's name without dashes and without "=value".
std::string_view OptionName(std::string_view aArgument) {
    // Needs an argument that passed IsOption, since one character is removed without a check.
    // "--style=fusion" and "-style" both give "style".
    aArgument.remove_prefix(aArgument.starts_with("--") ? 2 : 1);
    // Without a '=', find gives npos and substr keeps the whole name.
    return aArgument.substr(0, aArgument.find('='));
}

const TQtOption *FindQtOption(std::string_view aArgument) {
    const std::string_view Name = OptionName(aArgument);
    for (const TQtOption &Option : QtOptions()) {
        if (Option.Name == Name ||
            (Option.Name == "qmljsdebugger" && Name.starts_with(Option.Name)))
            return &Option;
    }
    return nullptr;
}

bool IsOption(std::string_view aArgument) {
    // A lone "-" and an empty argument count as files. The size test comes first because front()
    // must not be called on an empty view.
    return aArgument.size() > 1 && aArgument.front() == '-';
}

} // namespace

std::optional<int> HandleCommandLine(int argc, char *argv[]) {
    for (int I = 1; I < argc; ++I) {
        const std::string_view Argument = argv[I];
        if (Argument == "--")
            break;
        if (!IsOption(Argument))
            continue;
        if (Argument == "-h" || Argument == "--help" || Argument == "-help") {
            const std::string Usage = UsageText();
            std::fwrite(Usage.data(), 1, Usage.size(), stdout);
            return 0;
        }
        // Hidden: what the build installs as the shells' completion.
        if (Argument.starts_with("--completion=")) {
            const std::string Script = CompletionScript(Argument.substr(13));
            if (Script.empty()) {
                std::fprintf(stderr, "kivmerge: no completion for '%s'\n", argv[I] + 13);
                return 2;
            }
            std::fwrite(Script.data(), 1, Script.size(), stdout);
            return 0;
        }
        if (Argument == "-v" || Argument == "--version") {
            std::fwrite(VersionText.data(), 1, VersionText.size(), stdout);
            return 0;
        }
        if (const TQtOption *Option = FindQtOption(Argument)) {
            if (Option->TakesValue && Argument.find('=') == std::string_view::npos)
                ++I;
            continue;
        }
        std::fprintf(stderr, "kivmerge: unknown option '%s'\n", argv[I]);
        const std::string Usage = UsageText();
        std::fwrite(Usage.data(), 1, Usage.size(), stderr);
        return 2;
    }
    return std::nullopt;
}

QStringList FileArguments(const QStringList &aArguments) {
    QStringList Files;
    bool Options = true;
    // mid(1) drops the program's name; an empty list gives no files.
    for (const QString &Argument : aArguments.mid(1)) {
        // Only the first "--" is dropped. After it Options is false, so "-- -- -a" names the two
        // files "--" and "-a".
        if (Options && Argument == QLatin1String("--")) {
            Options = false;
            continue;
        }
        // What is left of Qt's options after Qt took what it knows: a value
        // for an option that this platform does not take.
        if (Options && Argument.size() > 1 && Argument.startsWith(QLatin1Char('-')))
            continue;
        Files.append(Argument);
    }
    return Files;
}

QStringList PathsFromArguments(const QStringList &aArguments) {
    QStringList Paths;
    for (const QString &Argument : FileArguments(aArguments)) {
        if (!Argument.isEmpty())
            // Made absolute by its bytes: QFileInfo would take a name that is
            // not UTF-8 through UTF-8 and name another file.
            Paths.append(QDir::toNativeSeparators(AbsolutePath(Argument)));
    }
    return WithFoldersExpanded(Paths);
}

QString ApplicationTitle(const QString &aProgramFile) {
    // Either separator, so that a Windows path gives the same title anywhere.
    const QString Name =
        QFileInfo(QString(aProgramFile).replace(QLatin1Char('\\'), QLatin1Char('/')))
            .fileName()
            .section(QLatin1Char('.'), 0, 0);
    return Name.left(1) + Name.mid(1).toLower();
}

QString ApplicationTitle() {
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

QString MessageTitle() {
    // "Kivmerge.exe" gave "Kivmerge", as the window is called; the program
    // file is "kivmerge" here, and the boxes keep the window's spelling.
    const QString Title = ApplicationTitle();
    return Title.left(1).toUpper() + Title.mid(1);
}

bool InstallTranslations(QCoreApplication &aApplication, const QLocale &aLocale) {
    // The application is the parent and deletes the translator at its end; installTranslator
    // itself takes no ownership.
    auto *Own = new QTranslator(&aApplication);
    if (!Own->load(aLocale, QStringLiteral("kivmerge"), QStringLiteral("_"),
                   QStringLiteral(":/i18n"))) {
        delete Own;
        return false;
    }
    aApplication.installTranslator(Own);
    // The buttons of Qt's own dialogs and message boxes, when Qt's
    // translations are installed on this system.
    auto *Qt = new QTranslator(&aApplication);
    // Qt searches the translator installed last first, so this one is asked before the program's
    // own. If it cannot be loaded, the result is still true.
    if (Qt->load(aLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        aApplication.installTranslator(Qt);
    else
        delete Qt;
    return true;
}

void SetProgramIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Kivmerge"));
    QCoreApplication::setApplicationName(QStringLiteral("kivmerge"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kivmerge.Kivmerge"));
    QIcon Icon;
    // arg replaces both places of %1, so 48 gives ":/icons/48x48/apps/kivmerge.png".
    for (const int Size : {16, 24, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/%1x%1/apps/kivmerge.png").arg(Size),
                     QSize(Size, Size));
    QApplication::setWindowIcon(Icon);
}

namespace {

// The signal whose number reached the event loop.
int StoppedBy = 0;

void OnWindowStopSignal(int) {
    // What cannot wait for the event loop is done here: the temporary file
    // goes at once, whatever the window is doing.
    TSafeReplace::DiscardOnSignal();
    InterruptWaits();
}

} // namespace

bool StopOnSignals(QObject &aOwner, std::function<void()> aStop) {
    return DeliverStopSignalsToEventLoop(aOwner, OnWindowStopSignal,
                                         [Stop = std::move(aStop)](int aSignal) {
                                             Stop();
                                             StoppedBy = aSignal;
                                             QCoreApplication::exit(128 + aSignal);
                                         });
}

int StoppingSignal() {
    return StoppedBy;
}
