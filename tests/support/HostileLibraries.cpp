// SPDX-License-Identifier: MIT
#include "HostileLibraries.h"

#include <tuple>

#include <limits>

#include "LibraryFixtures.h"

namespace Hostile {

namespace {

using Fixture::Header;
using Fixture::Item;
using Fixture::Record;

// Pairs the item's bytes with the two texts a load must give back for it. The texts come from the
// arguments and not from the built item, so a wrong decoding cannot confirm itself.
TKeptItem Kept(const QByteArray &aName, const QByteArray &aCategory,
               const QByteArray &aPayload = QByteArray()) {
    // ASCII only, so the expected texts hold in every code page.
    return {Item(aName, aCategory, aPayload), QString::fromLatin1(aName),
            QString::fromLatin1(aCategory)};
}

// Joins the records without a library header, so each caller can put a true or a false count in
// front of the same bytes.
QByteArray Records(const QList<TKeptItem> &aItems) {
    QByteArray Bytes;
    for (const TKeptItem &Entry : aItems)
        Bytes += Record(Entry.Document);
    return Bytes;
}

// Field text that runs to the end of its field and on into the next one.
TKeptItem Overlong(int aAuthorLength, int aRemarksLength) {
    QByteArray Doc = Item("", "");
    // The length byte may claim more than the field holds, up to 255. The field itself is filled
    // to its capacity whatever the length says.
    Doc[TFileHeader::AuthorOffset] = char(aAuthorLength);
    for (int I = 1; I <= TFileHeader::AuthorCapacity; ++I)
        Doc[TFileHeader::AuthorOffset + I] = char('A' + I % 26);
    // Remarks use lower case and the author upper case, so text that leaks from one field into the
    // other shows up in a comparison.
    Doc[TFileHeader::RemarksOffset] = char(aRemarksLength);
    for (int I = 1; I <= TFileHeader::RemarksCapacity; ++I)
        Doc[TFileHeader::RemarksOffset + I] = char('a' + I % 26);
    // Everything after the remarks up to the end of the header becomes X, which makes a read
    // beyond that field visible too.
    for (int I = TFileHeader::RemarksOffset + TFileHeader::RemarksCapacity + 1;
         I < TFileHeader::Size; ++I)
        Doc[I] = 'X';
    // The expected text is cut at the capacity: a length byte of 255 yields the whole field. A
    // length of 0 yields an empty text although letters fill the field.
    const int Name = std::min(aAuthorLength, TFileHeader::AuthorCapacity);
    const int Cat = std::min(aRemarksLength, TFileHeader::RemarksCapacity);
    return {Doc, QString::fromLatin1(Doc.mid(TFileHeader::AuthorOffset + 1, Name)),
            QString::fromLatin1(Doc.mid(TFileHeader::RemarksOffset + 1, Cat))};
}

} // namespace

// RecordEnds holds, for each item, the offset in Bytes just past its record, counted from the
// start of the file with the header included. Prefixes relies on these offsets rising and on the
// last one being equal to the size of Bytes.
TSmallLibrary SmallLibrary() {
    TSmallLibrary Library;
    Library.Items = {Kept("Shape 10", "Lines", "payload"), Kept("Shape 2", "Arcs"),
                     Kept("shape 2", "Lines", QByteArray(37, '\x7f'))};
    Library.Bytes = Header(qint32(Library.Items.size()), 2);
    for (const TKeptItem &Entry : Library.Items) {
        Library.Bytes += Record(Entry.Document);
        Library.RecordEnds.append(Library.Bytes.size());
    }
    return Library;
}

// Cuts the small library at every length from 0 to its full size, both included, and works out
// what each cut must still give.
QList<TCase> Prefixes() {
    const TSmallLibrary Library = SmallLibrary();
    QList<TCase> Cases;
    for (qsizetype Length = 0; Length <= Library.Bytes.size(); ++Length) {
        TCase Case{"prefix " + QByteArray::number(Length),
                   Library.Bytes.left(Length),
                   TLoadResult::NotALibrary,
                   {}};
        // A cut inside the library header leaves the case at NotALibrary with nothing kept. From
        // the full header on, the file counts as a library, even with no record behind it.
        if (Length >= TLibraryHeader::Size) {
            // An item counts only when its whole record lies within the cut, so the loop stops at
            // the first end beyond Length.
            for (qsizetype I = 0; I < Library.Items.size() && Library.RecordEnds[I] <= Length; ++I)
                Case.Kept.append(Library.Items[I]);
            // The header still promises all three items, so a cut exactly at the end of the second
            // record keeps two and is Damaged. Only the uncut file is Loaded.
            Case.Kind = Case.Kept.size() == Library.Items.size() ? TLoadResult::Loaded
                                                                 : TLoadResult::Damaged;
        }
        Cases.append(Case);
    }
    return Cases;
}

QList<TCase> HostileFields() {
    const TKeptItem First = Kept("First", "Cat", "1234");
    const TKeptItem Second = Kept("Second", "Cat");
    const TKeptItem Third = Kept("Third", "Other", QByteArray(300, 't'));
    const QByteArray Body = Records({First, Second, Third});
    constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
    constexpr qint32 Max32 = std::numeric_limits<qint32>::max();

    QList<TCase> Cases;
    // The second item's size field lies; the one after it is fine. Each with
    // the words the load must find for it.
    const QString PastTheEnd = QStringLiteral("item %1 runs past the end of the file");
    // The values aim at different slips in size arithmetic. 2^32 plus 192 turns into a believable
    // 192 if narrowed to 32 bits, 2^31 turns negative there, and adding any positive offset to
    // 2^63-1 overflows.
    const QList<std::tuple<QByteArray, qint64, QString>> Sizes = {
        {"size 0", 0, QStringLiteral("item %1 has the size 0")},
        {"size -1", -1, QStringLiteral("item %1 has the size -1")},
        {"size min", std::numeric_limits<qint64>::min(),
         QStringLiteral("item %1 has the size -9223372036854775808")},
        {"size 191", 191, QStringLiteral("item %1 is shorter than its 192-byte header")},
        {"size 2^31", qint64(1) << 31, PastTheEnd},
        {"size 2^32 plus 192", (qint64(1) << 32) + 192, PastTheEnd},
        {"size 2^62", qint64(1) << 62, PastTheEnd},
        {"size 2^63-1", Max64, PastTheEnd},
        {"size one past the end", Record(Second.Document).size() + Record(Third.Document).size(),
         PastTheEnd},
    };
    // Each size is tried in two places. Behind a good first item, that item must survive, while
    // the intact third is not expected: loading ends at the first bad record. In the first record,
    // nothing is kept.
    for (const auto &[Name, Size, Reason] : Sizes) {
        Cases.append({"item 2 " + Name,
                      Header(3) + Record(First.Document) + Record(Size, Second.Document) +
                          Record(Third.Document),
                      TLoadResult::Damaged,
                      {First},
                      Reason.arg(2)});
        Cases.append({"item 1 " + Name,
                      Header(3) + Record(Size, First.Document),
                      TLoadResult::Damaged,
                      {},
                      Reason.arg(1)});
    }
    // A size that is right but for a document too short to hold a header.
    Cases.append({"item 2 of 100 bytes",
                  Header(3) + Record(First.Document) + Record(Second.Document.left(100)) +
                      Record(Third.Document),
                  TLoadResult::Damaged,
                  {First}});

    // Counts: none, fewer, far more than the records that follow.
    Cases.append({"count -1", Header(-1) + Body, TLoadResult::Loaded, {}});
    // A negative count is treated like 0: the load succeeds with no items and ignores the records
    // that follow.
    Cases.append(
        {"count min", Header(std::numeric_limits<qint32>::min()) + Body, TLoadResult::Loaded, {}});
    Cases.append({"count 0", Header(0) + Body, TLoadResult::Loaded, {}});
    Cases.append({"count 1 of 3", Header(1) + Body, TLoadResult::Loaded, {First}});
    // The count is far beyond the data, yet the three real items must be kept. Room reserved from
    // the count alone would be for 2147483647 entries.
    Cases.append(
        {"count 2^31-1", Header(Max32) + Body, TLoadResult::Damaged, {First, Second, Third}});
    Cases.append({"count 2^31-1 no records", Header(Max32), TLoadResult::Damaged, {}});
    // Header-only counts at the edges of the 32-bit field, read unsigned or signed.
    Cases.append({"count 0x80000000 no records",
                  Header(std::numeric_limits<qint32>::min()),
                  TLoadResult::Loaded,
                  {}});
    // Read as unsigned, this count would be 4294967295 and the file would look cut short. The
    // expected Loaded holds only for a signed reading.
    Cases.append({"count 0xffffffff no records", Header(-1), TLoadResult::Loaded, {}});
    Cases.append({"count 2^31-2 no records", Header(Max32 - 1), TLoadResult::Damaged, {}});
    // The data stops cleanly between two records here, while the next case stops five bytes into
    // one, within its size field. The two need different reasons.
    Cases.append({"count 4 of 3",
                  Header(4) + Body,
                  TLoadResult::Damaged,
                  {First, Second, Third},
                  QStringLiteral("the file ends before item 4")});
    Cases.append({"count 2 and item 2 cut in its size",
                  Header(2) + Record(First.Document) + Record(Second.Document).left(5),
                  TLoadResult::Damaged,
                  {First},
                  QStringLiteral("the size of item 2 is cut off")});
    Cases.append({"count 2^31-1 and item size 2^62",
                  Header(Max32) + Record(First.Document) + Record(qint64(1) << 62, QByteArray()),
                  TLoadResult::Damaged,
                  {First}});

    // Length bytes above the field's capacity take the whole field and no more.
    const QList<std::pair<int, int>> Lengths = {{51, 0},  {255, 0},   {0, 101},
                                                {0, 255}, {255, 255}, {50, 100}};
    // The pair 50 and 100 is the control that fits the fields exactly. The ordinary second item
    // shows that an odd length byte does not shift where the next record starts.
    for (const auto &[Author, Remarks] : Lengths) {
        const TKeptItem Odd = Overlong(Author, Remarks);
        Cases.append({"name length " + QByteArray::number(Author) + " category length " +
                          QByteArray::number(Remarks),
                      Header(2) + Record(Odd.Document) + Record(Second.Document),
                      TLoadResult::Loaded,
                      {Odd, Second}});
    }
    return Cases;
}

QList<TCase> ValidLibraries() {
    QList<TCase> Cases;
    // Takes the count from the list itself, so header and records agree, and expects the items
    // back in file order.
    auto Add = [&](const QByteArray &aName, const QList<TKeptItem> &aItems) {
        Cases.append(
            {aName, Header(qint32(aItems.size())) + Records(aItems), TLoadResult::Loaded, aItems});
    };
    Add("empty", {});
    Add("one item of exactly 192 bytes", {Kept("Alone", "")});
    // Names whose order depends on how digits, blanks and case are compared, such as 10 against 2
    // or 02 against 2. The two numbers of twenty digits differ only in the last one and exceed 64
    // bits, so converting them to integers cannot tell them apart.
    Add("natural order traps",
        {Kept("Shape 10", "Shapes"), Kept("Shape 2", "Shapes"), Kept("Shape 02", "Shapes"),
         Kept("shape 2", "shapes"), Kept(" Shape 3", "Shapes"), Kept("Shape  1", "Shapes"),
         Kept("x1.5", "Numbers"), Kept("x1.05", "Numbers"), Kept("a007", "Numbers"),
         Kept("a7", "Numbers"), Kept("99999999999999999999", "Numbers"),
         Kept("99999999999999999998", "Numbers"), Kept("", "")});
    // The first and third items share both name and category, so only their payload distinguishes
    // them.
    Add("equal names, other bytes",
        {Kept("Twin", "A", "first"), Kept("Twin", "B", "second"), Kept("Twin", "A", "third")});
    Add("control and blank bytes",
        {Kept(QByteArray("\t\x01 z", 4), "c"), Kept(QByteArray("\x1f\x7f", 2), "c"),
         Kept(QByteArray(50, ' '), QByteArray(100, '\x0b'))});
    Add("trailing bytes", {Kept("Only", "One")});
    // Changes the case just added, so it must directly follow that call. The 64 extra bytes lie
    // beyond the counted item and the library still loads.
    Cases.last().Bytes += QByteArray(64, '\xee');
    // Bytes above 127 decode differently per code page, so only their item bytes are fixed.
    QByteArray High = Item(QByteArray("\xe9t\xe9 \x80\xff", 6), QByteArray("\xd0\xa0\x81", 3));
    // The expected texts are whatever the engine's own accessors return for these bytes, so they
    // follow the code page in use.
    Cases.append({"bytes above 127",
                  Header(1) + Record(High),
                  TLoadResult::Loaded,
                  {{High, TVectorEngine::GetLibraryItemAuthor(High),
                    TVectorEngine::GetLibraryItemRemarks(High)}}});
    return Cases;
}

} // namespace Hostile
