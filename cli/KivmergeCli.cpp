// SPDX-License-Identifier: MIT
// kivmerge-cli: the library merge for scripts and batch work, and a look
// inside a library.
#include <QCoreApplication>

#include <exception>
#include <new>

#include "CliCommands.h"
#include "EngineErrors.h"

int main(int argc, char *argv[]) {
    QCoreApplication App(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kivmerge-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KIVMERGE_VERSION));
    try {
        return RunCli(QCoreApplication::arguments());
    } catch (const TUsageError &E) {
        PrintError(E.message());
        std::fputs(E.help().toLocal8Bit().constData(), stderr);
        return ExitUsage;
    } catch (const TEngineError &E) {
        // Engine messages already name the file and the reason.
        PrintError(E.message());
    } catch (const std::bad_alloc &) {
        PrintError(QStringLiteral("out of memory"));
    } catch (const std::exception &E) {
        PrintError(QString::fromLocal8Bit(E.what()));
    }
    return ExitFailure;
}
