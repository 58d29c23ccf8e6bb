// SPDX-License-Identifier: MIT
// libFuzzer target: whole merges. One input describes several libraries (item
// names, categories and payloads, and where a library is cut short), the code
// page of the names and the locale whose collation decides which names are
// the same. The merge run's result is checked against a first-wins model
// built here with QCollator, the save order against NaturalCompare, the
// natural-order sort key against NaturalCompare, and the quick entry check
// of every library against its full load.
#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "MergeRun.h"
#include "format/AnsiCodePage.h"
#include "model/NameCollation.h"
#include "strnatcomp_136.h"

namespace {

// A byte of the input picks an entry by its remainder, here and in Locales, so adding, removing or
// moving an entry gives saved inputs another meaning. With eight entries, byte 10 picks entry 2,
// windows-1253.
const char *const CodePages[] = {"windows-1252", "windows-1251", "windows-1253", "windows-1250",
                                 "windows-932",  "windows-936",  "windows-949",  "windows-874"};
const char *const Locales[] = {"C", "en_US", "de_DE", "sv_SE", "tr_TR", "ja_JP", "ru_RU", "da_DK"};
constexpr int MaxLibraries = 5;

[[noreturn]] void Fail(const QString &aWhat) {
    std::fprintf(stderr, "fuzz_merge: %s\n", qPrintable(aWhat));
    std::abort();
}

// Reads the input front to back; past its end every byte is 0.
class TReader {
public:
    TReader(const uint8_t *aData, size_t aSize) : Data(aData), Size(aSize) {}
    bool AtEnd() const { return Pos >= Size; }
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    // Pos never passes Size, since both readers stop there, so a length byte may ask for more than
    // is left: 10 asked with 4 left gives 4. The result owns a copy.
    QByteArray Bytes(size_t aCount) {
        const size_t Count = std::min(aCount, Size - std::min(Pos, Size));
        QByteArray Out(reinterpret_cast<const char *>(Data + Pos), qsizetype(Count));
        Pos += Count;
        return Out;
    }

private:
    const uint8_t *Data;
    size_t Size;
    size_t Pos = 0;
};

struct TModelItem {
    QString Name;
    QByteArray Document;
};

// A library held in an anonymous in-memory file, opened by its /proc path.
class TMemoryFile {
public:
    explicit TMemoryFile(const QByteArray &aBytes) {
        Handle = memfd_create("kvl", 0);
        if (Handle < 0)
            Fail(QStringLiteral("memfd_create failed"));
        // write may take only part of the bytes, so the loop goes on from Done until all are in.
        // Opening the /proc path starts a new file position at 0, so the handle need not be
        // rewound.
        qsizetype Done = 0;
        while (Done < aBytes.size()) {
            const ssize_t Now =
                write(Handle, aBytes.constData() + Done, size_t(aBytes.size() - Done));
            if (Now <= 0)
                Fail(QStringLiteral("cannot write a memory file"));
            Done += Now;
        }
    }
    // The path stops working once the handle closes, so the object must outlive whoever opens
    // Path(). A copy would close the same handle twice.
    ~TMemoryFile() { close(Handle); }
    TMemoryFile(const TMemoryFile &) = delete;
    TMemoryFile &operator=(const TMemoryFile &) = delete;
    QString Path() const { return QStringLiteral("/proc/self/fd/%1").arg(Handle); }

private:
    int Handle = -1;
};

int Sign(int aValue) {
    return (aValue > 0) - (aValue < 0);
}

// memcmp promises only a sign, so it is brought to -1, 0 or 1 before it is compared with another
// result. When one key begins the other, the shorter is smaller: "ab" before "abc".
int KeyCompare(const QByteArray &A, const QByteArray &B) {
    const int R = std::memcmp(A.constData(), B.constData(), size_t(std::min(A.size(), B.size())));
    if (R != 0)
        return Sign(R);
    return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

void CheckNaturalKeys(const QStringList &aNames) {
    std::vector<QByteArray> Keys;
    for (const QString &Name : aNames)
        Keys.push_back(NaturalSortKey(Name));
    // Pairs are taken both ways round, and each name with itself, so a result that does not turn
    // its sign with its arguments shows up too.
    for (qsizetype I = 0; I < aNames.size(); ++I)
        for (qsizetype J = 0; J < aNames.size(); ++J) {
            const int Natural = Sign(NaturalCompare(aNames[I], aNames[J], true));
            const int Key = KeyCompare(Keys[size_t(I)], Keys[size_t(J)]);
            // Names that NaturalCompare calls equal may still be told apart by the key.
            if ((Natural != 0 && Key != Natural) || (aNames[I] == aNames[J] && Key != 0))
                Fail(QStringLiteral("natural key of '%1' vs '%2' says %3, NaturalCompare %4")
                         .arg(aNames[I], aNames[J])
                         .arg(Key)
                         .arg(Natural));
        }
}

// Full is new for each path, so its result belongs to this file alone. A damaged file is no
// failure here: both ways must give the same kind, counts and reason for it.
void CheckInspection(const QString &aPath) {
    TVectorEngine Full;
    Full.LoadLibraryFromFile(aPath);
    const TLoadResult Loaded = Full.LastLoadResult();
    const TLoadResult Inspected = TVectorEngine::InspectLibraryFile(aPath);
    if (Loaded.Kind != Inspected.Kind || Loaded.ItemsRead != Inspected.ItemsRead ||
        Loaded.ItemsDeclared != Inspected.ItemsDeclared || Loaded.Reason != Inspected.Reason)
        Fail(QStringLiteral("inspection says '%1', the load '%2'")
                 .arg(Inspected.Describe(), Loaded.Describe()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // QCoreApplication keeps a reference to the count it is given, so it gets libFuzzer's own and
    // not a local copy. Being static, it lasts through all the inputs.
    static QCoreApplication App(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *aData, size_t aSize) {
    TReader In(aData, aSize);
    const size_t CodePage = In.Byte() % std::size(CodePages);
    const size_t LocaleIndex = In.Byte() % std::size(Locales);
    const uint8_t Flags = In.Byte();
    const bool Strict = Flags & 1;
    // Bit 0 is strictness, and the bits above it give 2 to 5 libraries: 0x07 is strict with 2 + 3
    // % 4 = 5.
    const int Count = 2 + (Flags >> 1) % (MaxLibraries - 1);
    // Opening a converter or a collator costs more than a small merge: only on a change.
    static size_t CurrentCodePage = SIZE_MAX, CurrentLocale = SIZE_MAX;
    // The code page and the collation locale outlast an input. SIZE_MAX equals no index, so the
    // first input sets both.
    if (CodePage != CurrentCodePage && !SetAnsiCodePage(CodePages[CodePage]))
        Fail(QStringLiteral("unknown code page %1").arg(QString::fromLatin1(CodePages[CodePage])));
    CurrentCodePage = CodePage;
    const QLocale Locale(QString::fromLatin1(Locales[LocaleIndex]));
    if (LocaleIndex != CurrentLocale)
        SetNameCollationLocale(Locale);
    CurrentLocale = LocaleIndex;
    static std::unique_ptr<QCollator> Collators[std::size(Locales)];
    if (!Collators[LocaleIndex]) {
        Collators[LocaleIndex] = std::make_unique<QCollator>(Locale);
        // What the model takes for one name: letter case, punctuation and leading zeros count, so
        // "Item 1" and "Item 01" are two names.
        Collators[LocaleIndex]->setCaseSensitivity(Qt::CaseSensitive);
        Collators[LocaleIndex]->setNumericMode(false);
        Collators[LocaleIndex]->setIgnorePunctuation(false);
    }
    const QCollator &Collator = *Collators[LocaleIndex];

    // Commands: an item for a library, or a cut of a library at some byte.
    QList<QList<QByteArray>> Documents(Count);
    // -1 stands for no cut; a later cut command for the same library replaces the earlier one.
    std::vector<qsizetype> Cuts(size_t(Count), -1);
    while (!In.AtEnd()) {
        const uint8_t Command = In.Byte();
        const int Library = Command % Count;
        // The command byte does two jobs: its value tells a cut from an item, its remainder names
        // the library. 0xF1 is 241, a cut, and with three libraries it goes to 241 % 3 = 1.
        if (Command >= 0xF0) {
            Cuts[size_t(Library)] = qsizetype(In.Byte()) | qsizetype(In.Byte()) << 8;
            continue;
        }
        const QByteArray Name = In.Bytes(In.Byte() % (TFileHeader::AuthorCapacity + 1));
        const QByteArray Category = In.Bytes(In.Byte() % 8);
        const QByteArray Payload(In.Byte() % 5, char(Command));
        // The fields are read before the limit is looked at, so an item beyond the 64 still uses
        // up its bytes and the next command starts where it should.
        if (Documents[Library].size() < 64)
            Documents[Library].append(Fixture::Item(Name, Category, Payload));
    }

    QList<QByteArray> Libraries;
    for (int L = 0; L < Count; ++L) {
        QByteArray Bytes = Fixture::Library(Documents[L]);
        if (Cuts[size_t(L)] >= 0 && Cuts[size_t(L)] < Bytes.size())
            Bytes.truncate(Cuts[size_t(L)]);
        Libraries.append(Bytes);
    }

    // The model: whole records of each library, read independently; a cut
    // library is damaged (or no library at all when even its header is cut).
    bool AnyProblem = false;
    QList<TModelItem> Kept;
    QList<qsizetype> Added(Count, 0);
    qsizetype LeftOut = 0;
    bool HaveBase = false;
    QStringList AllNames;
    for (int L = 0; L < Count; ++L) {
        // Libraries[L] is already cut, so the whole size is worked out again. A cut at or past the
        // end is no cut: an empty library has 24 bytes, and a cut at 24 leaves it whole.
        const bool Cut =
            Cuts[size_t(L)] >= 0 && Cuts[size_t(L)] < Fixture::Library(Documents[L]).size();
        AnyProblem = AnyProblem || Cut;
        // Less than a header adds nothing and does not become the base, so the next library that
        // has one is taken whole.
        if (Libraries[L].size() < TLibraryHeader::Size)
            continue;
        const QList<Fixture::TParsedItem> Items = Fixture::Parse(Libraries[L]);
        for (const Fixture::TParsedItem &Item : Items) {
            const QString Name = DecodeAnsi(Item.Name);
            AllNames.append(Name);
            // The first library is taken whole; later ones add only new names.
            const bool Known =
                HaveBase && std::any_of(Kept.cbegin(), Kept.cend(), [&](const TModelItem &K) {
                    return Collator.compare(K.Name, Name) == 0;
                });
            if (Known) {
                ++LeftOut;
                continue;
            }
            // Kept grows at once, so repeats inside a later library are caught too, while the base
            // keeps its own because HaveBase is set only after its last item. A, A followed by B,
            // B, A keeps A, A, B and leaves out 2.
            Kept.append({Name, Item.Document});
            ++Added[L];
        }
        HaveBase = true;
    }
    // One cut library empties a strict merge, so the counts go back to 0 with the items.
    if (Strict && AnyProblem) {
        Kept.clear();
        Added.fill(0);
        LeftOut = 0;
    }

    // Declared before the engines and so destroyed after them: each handle stays open while an
    // engine may still read its path.
    std::vector<std::unique_ptr<TMemoryFile>> Files;
    QStringList Paths;
    for (const QByteArray &Bytes : Libraries) {
        Files.push_back(std::make_unique<TMemoryFile>(Bytes));
        Paths.append(Files.back()->Path());
    }
    for (const QString &Path : Paths)
        CheckInspection(Path);

    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    Run.SetStrict(Strict);
    const TMergeReport &Report = Run.Run(Paths, QStringLiteral("unused.kvl"), true);
    if (Report.Outcome == TRunOutcome::Failed || Report.Outcome == TRunOutcome::Cancelled)
        Fail(QStringLiteral("the run failed: %1").arg(Fixture::FailureText(Report)));
    if (Report.Items != Kept.size())
        Fail(QStringLiteral("%1 items merged, the model keeps %2")
                 .arg(Report.Items)
                 .arg(Kept.size()));
    qsizetype Dropped = 0;
    for (const TDuplicateReport &Duplicate : Report.Duplicates)
        Dropped += Duplicate.Dropped.size();
    if (Dropped != LeftOut)
        Fail(QStringLiteral("%1 items reported left out, the model leaves out %2")
                 .arg(Dropped)
                 .arg(LeftOut));
    // Inputs has to follow the order of Paths, with an entry even for a library that added
    // nothing.
    for (int L = 0; L < Count; ++L)
        if (Report.Inputs.at(L).ItemsAdded != Added[L])
            Fail(QStringLiteral("library %1 added %2 items, the model %3")
                     .arg(L)
                     .arg(Report.Inputs.at(L).ItemsAdded)
                     .arg(Added[L]));

    // The saved image holds the model's items, in natural order of names.
    const QList<Fixture::TParsedItem> Saved = Kept.isEmpty()
                                                  ? QList<Fixture::TParsedItem>()
                                                  : Fixture::Parse(Target.SaveLibraryToBytes());
    // The sizes must agree before the loop below, which uses one index for both lists.
    if (Saved.size() != Kept.size())
        Fail(QStringLiteral("%1 items saved, the model keeps %2")
                 .arg(Saved.size())
                 .arg(Kept.size()));
    QList<QByteArray> SavedDocuments, ModelDocuments;
    for (qsizetype I = 0; I < Saved.size(); ++I) {
        SavedDocuments.append(Saved[I].Document);
        ModelDocuments.append(Kept[I].Document);
        if (I > 0 &&
            NaturalCompare(DecodeAnsi(Saved[I - 1].Name), DecodeAnsi(Saved[I].Name), true) > 0)
            Fail(QStringLiteral("saved out of natural order at item %1").arg(I));
    }
    // Saved is in name order and Kept in merge order, so both are sorted by bytes; repeated
    // documents must then occur equally often.
    std::sort(SavedDocuments.begin(), SavedDocuments.end());
    std::sort(ModelDocuments.begin(), ModelDocuments.end());
    if (SavedDocuments != ModelDocuments)
        Fail(QStringLiteral("the saved items are not the model's"));

    // Every pair is compared, so 48 names make 48 * 48 = 2304 pairs, while five libraries of 64
    // items would make 320 * 320 = 102400. Names left out of the merge take part too.
    CheckNaturalKeys(AllNames.mid(0, 48));
    return 0;
}
