// SPDX-License-Identifier: MIT
// Writes synthetic libraries for benchmarks, the same bytes for the same
// arguments: names "Shape N" (digit runs for natural order to compare),
// categories spread over a few dozen values, pseudo-random payloads.
//
//   kvlgen OUTDIR LIBRARIES ITEMS ITEM_SIZE SHARED [SEED]
//
// Every library holds ITEMS items; the first SHARED names occur in every
// library, the rest are the library's own. Items appear in shuffled order.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

struct TRandom {
    quint64 State;
    quint64 Next() {
        // xorshift64*: fast and the same on every machine.
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        return State * 0x2545F4914F6CDD1DULL;
    }
};

QByteArray ShortString(const QByteArray &aText, int aCapacity) {
    QByteArray Field(aCapacity + 1, '\0');
    Field[0] = char(aText.size());
    Field.replace(1, aText.size(), aText);
    Field.resize(aCapacity + 1);
    return Field;
}

bool WriteLibrary(const QString &aPath, qint64 aLibrary, qint64 aItems, qint64 aItemSize,
                  qint64 aShared, TRandom &aRandom) {
    QFile File(aPath);
    if (!File.open(QIODevice::WriteOnly))
        return false;
    QByteArray Head(24, '\0');
    Head.replace(0, 7, QByteArray("\x06KiVLib", 7));
    qToLittleEndian<qint32>(1, Head.data() + 12);
    qToLittleEndian<qint32>(36, Head.data() + 16);
    qToLittleEndian<qint32>(qint32(aItems), Head.data() + 20);
    File.write(Head);

    std::vector<qint64> Order(aItems);
    std::iota(Order.begin(), Order.end(), 0);
    for (qint64 I = aItems - 1; I > 0; --I)
        std::swap(Order[I], Order[aRandom.Next() % quint64(I + 1)]);

    QByteArray Record(8 + aItemSize, '\0');
    for (qint64 Slot : Order) {
        const qint64 Number = Slot < aShared ? Slot : aShared + aLibrary * aItems + Slot;
        char *Doc = Record.data() + 8;
        qToLittleEndian<qint64>(aItemSize, Record.data());
        std::memcpy(Doc, "\x06KiVDoc\0\0\0\0\0", 12);
        qToLittleEndian<qint32>(3, Doc + 12);
        const QByteArray Name = ShortString("Shape " + QByteArray::number(Number), 50);
        const QByteArray Cat = ShortString("Category " + QByteArray::number(Number % 36), 100);
        std::memcpy(Doc + 16, Name.constData(), Name.size());
        std::memcpy(Doc + 67, Cat.constData(), Cat.size());
        for (qint64 P = 168; P + 8 <= aItemSize; P += 8)
            qToLittleEndian<quint64>(aRandom.Next(), Doc + P);
        if (File.write(Record) != Record.size())
            return false;
    }
    return File.flush();
}

qint64 Number(const char *aText) {
    char *End = nullptr;
    const long long Value = std::strtoll(aText, &End, 10);
    return (End && *End == 0 && Value >= 0) ? Value : -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "usage: kvlgen OUTDIR LIBRARIES ITEMS ITEM_SIZE SHARED [SEED]\n");
        return 2;
    }
    const qint64 Libraries = Number(argv[2]), Items = Number(argv[3]), ItemSize = Number(argv[4]),
                 Shared = Number(argv[5]), Seed = argc == 7 ? Number(argv[6]) : 1;
    if (Libraries < 1 || Items < 0 || Items > 0x7fffffff || ItemSize < 192 || Shared < 0 ||
        Shared > Items || Seed < 0) {
        std::fprintf(stderr, "kvlgen: bad arguments (item size at least 192, shared <= items)\n");
        return 2;
    }
    const QString Dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(Dir)) {
        std::fprintf(stderr, "kvlgen: cannot create %s\n", argv[1]);
        return 1;
    }
    TRandom Random{quint64(Seed) * 0x9E3779B97F4A7C15ULL + 1};
    for (qint64 L = 0; L < Libraries; ++L) {
        const QString Path = QDir(Dir).filePath(QStringLiteral("lib%1.kvl").arg(L + 1));
        if (!WriteLibrary(Path, L, Items, ItemSize, Shared, Random)) {
            std::fprintf(stderr, "kvlgen: cannot write %s\n", qPrintable(Path));
            return 1;
        }
    }
    return 0;
}
