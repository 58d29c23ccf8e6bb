// SPDX-License-Identifier: MIT
#include "InputList.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include "Output.h"
#include "io/NativePath.h"
#include "io/StandardStreams.h"
#include "io/SystemCalls.h"

// Splits lists of input names into entries, reading 64 KiB at a time. A name can straddle two
// reads, so its bytes gather in one buffer until a separator or the end of the list completes it.
// The byte and name totals belong to the reader, so its limits span successive lists. Failures
// throw, leaving names already appended in the caller's list.
const QString StandardInputName = QStringLiteral("/dev/stdin");

bool IsStandardInput(const QString &aInput) {
    return aInput == QLatin1String("-");
}

namespace {

QString Shown(const QString &aPath) {
    return aPath == QLatin1String("-") ? QStringLiteral("standard input") : QuotedName(aPath);
}

} // namespace

void TInputListReader::Read(const QString &aPath, QStringList &aInputs) {
    TSequentialFile List; // standard input unless aPath names a file
    if (aPath != QLatin1String("-") && !List.Open(aPath))
        throw TInputListError(Shown(aPath) + QStringLiteral(": cannot be read: ") +
                              SystemErrorText(errno));
    auto Fail = [&](const QString &aReason) {
        throw TInputListError(Shown(aPath) + QStringLiteral(": ") + aReason);
    };
    QByteArray Name;
    auto Take = [&] {
        if (Name.isEmpty())
            return;
        if (Separator != '\0' && Name.contains('\0'))
            Fail(QStringLiteral("a name holds a NUL byte (a list made with -print0 needs --null)"));
        // Empty names return earlier and don't count; exactly 1048576 names pass, the next fails.
        if (++Names > InputListMaxNames)
            Fail(QStringLiteral("more than %1 inputs listed").arg(InputListMaxNames));
        // A bare "-" would later be taken for standard input, so the file gets a path.
        aInputs.append(Name == "-" ? QStringLiteral("./-") : PathFromNative(Name));
        Name.clear();
    };
    char Buffer[64 * 1024];
    for (;;) {
        const qint64 Got = List.Read(Buffer, sizeof Buffer);
        if (Got < 0)
            Fail(QStringLiteral("cannot be read: ") + SystemErrorText(errno));
        if (Got == 0)
            break;
        BytesRead += Got;
        if (BytesRead > InputListMaxBytes)
            Fail(QStringLiteral("the lists of inputs hold more than %1 MiB")
                     .arg(InputListMaxBytes >> 20));
        for (const char *At = Buffer, *End = Buffer + Got; At < End;) {
            const char *Stop =
                static_cast<const char *>(std::memchr(At, Separator, size_t(End - At)));
            const char *Piece = Stop ? Stop : End;
            // Checked before appending, so an unending name cannot grow the buffer past 4096
            // bytes.
            if (Name.size() + (Piece - At) > InputNameMaxBytes)
                Fail(QStringLiteral("a name longer than %1 bytes").arg(InputNameMaxBytes));
            Name.append(At, Piece - At);
            At = Piece;
            if (Stop) {
                Take();
                ++At;
            }
        }
    }
    // The last name may lack a separator: "a\nb" yields b here, while "a\n" leaves nothing to
    // take.
    Take();
}
