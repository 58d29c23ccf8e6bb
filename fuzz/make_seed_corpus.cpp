// SPDX-License-Identifier: MIT
// Writes the seed corpus for fuzz_library_reader: the valid and hostile
// libraries the tests use, and the small library cut at each kind of place.
//   make_seed_corpus DIRECTORY
#include <QCoreApplication>
#include <QDir>
#include <QSet>

#include <cstdio>

#include "HostileLibraries.h"
#include "LibraryFixtures.h"
#include "format/AnsiCodePage.h"

namespace {

QString FileName(const QByteArray &aCaseName) {
    QByteArray Name = aCaseName;
    Name.replace("^", "pow").replace(' ', '-').replace(',', "");
    return QString::fromLatin1(Name) + ".kvl";
}

// Cut points worth a seed of their own: inside the header, at each record's
// start, inside its size, inside its document header, and one byte short.
QSet<qsizetype> InterestingCuts(const Hostile::TSmallLibrary &aLibrary) {
    QSet<qsizetype> Cuts{0, 7, 12, 23};
    qsizetype Start = TLibraryHeader::Size;
    for (qsizetype End : aLibrary.RecordEnds) {
        Cuts.unite({Start, Start + 3, Start + 8, Start + 8 + 100, End - 1});
        Start = End;
    }
    return Cuts;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus DIRECTORY\n");
        return 2;
    }
    SetAnsiCodePage("windows-1252");
    QDir Dir;
    if (!Dir.mkpath(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "make_seed_corpus: cannot create %s\n", argv[1]);
        return 1;
    }
    Dir.setPath(QString::fromLocal8Bit(argv[1]));

    QList<Hostile::TCase> Seeds = Hostile::ValidLibraries() + Hostile::HostileFields();
    const QSet<qsizetype> Cuts = InterestingCuts(Hostile::SmallLibrary());
    for (const Hostile::TCase &Case : Hostile::Prefixes())
        if (Cuts.contains(Case.Bytes.size()) || Case.Kind == TLoadResult::Loaded)
            Seeds.append(Case);

    // One bigger library, so that mutations start from many records.
    QList<QByteArray> Documents;
    for (int I = 1; I <= 40; ++I)
        Documents.append(Fixture::Item("Item " + QByteArray::number(I * 7 % 41),
                                       "Category " + QByteArray::number(I % 5),
                                       QByteArray(I * 3, char(I))));
    Seeds.append({"forty items", Fixture::Library(Documents), TLoadResult::Loaded, {}});

    for (const Hostile::TCase &Seed : Seeds) {
        const QString Path = Dir.filePath(FileName(Seed.Name));
        if (!Fixture::WriteFile(Path, Seed.Bytes)) {
            std::fprintf(stderr, "make_seed_corpus: cannot write %s\n", qPrintable(Path));
            return 1;
        }
    }
    std::printf("%lld seeds in %s\n", static_cast<long long>(Seeds.size()), argv[1]);
    return 0;
}
