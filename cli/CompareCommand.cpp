// SPDX-License-Identifier: MIT
#include "CompareCommand.h"

#include <new>
#include <optional>

#include "CommandLine.h"
#include "EngineErrors.h"
#include "ExitCodes.h"
#include "InputList.h"
#include "JsonWriter.h"
#include "LibraryComparison.h"
#include "LoaderSaver.h"
#include "MergeReportJson.h"
#include "Output.h"
#include "io/NativePath.h"
#include "io/Terminal.h"

namespace {

// As cmp and diff give them: scripts test for 0 or 1 and take 2 as trouble.
constexpr int ExitSame = 0;
// 1 is an answer here, not a failure: it says that both libraries were read whole and do not hold
// the same items. Any failure therefore has to leave with ExitTrouble, or a script would take a
// broken input for a difference.
constexpr int ExitDifferent = 1;
constexpr int ExitTrouble = 2;
// Usage errors leave through TCommandLine, which knows nothing of the codes of compare. If
// ExitUsage got another value, this stops the build before the exit codes promised in the help
// text become untrue.
static_assert(ExitTrouble == ExitUsage, "a usage error is trouble too");

// The command word, handed to TCommandLine as the name of the command whose arguments are read.
const QString CompareCommand = QStringLiteral("compare");

// The member names and their nesting are spelled out for scripts, so this text has to change
// together with WriteCompareJson, WriteSideJson, WriteEntryJson and WriteItemJson.
const QCommandLineOption JsonOption(
    QStringLiteral("json"),
    QStringLiteral("Print the comparison as one JSON document on stdout: {\"version\", \"a\", "
                   "\"b\": {\"path\", \"status\", \"reason\", \"items\"}, \"same\", \"items\": "
                   "[{\"name\", \"state\", \"differences\", \"a\", \"b\": null or {\"number\", "
                   "\"name\", \"category\", \"size\"}}], \"only_in_a\", \"only_in_b\", "
                   "\"identical\", \"different\", \"error\": null or {\"kind\", \"path\", "
                   "\"message\"}}."));
// Besides silencing stdout, this flag is passed to TLibraryComparison, which is why it cannot be
// joined with --json: a comparison that ended early has no full counts or pairs to write.
const QCommandLineOption QuietOption(
    {QStringLiteral("q"), QStringLiteral("quiet")},
    QStringLiteral("Print nothing on stdout; the exit code alone says whether the items are the "
                   "same (the comparison ends at the first difference)."));

// The line breaks are part of the text. The exit codes listed here are those of ExitSame,
// ExitDifferent and ExitTrouble and have to follow them.
const QString CompareDescription = QStringLiteral(
    "Compares the items of the libraries A and B as a merge meets them: an item pairs\n"
    "with the item of the same name in the other library (names that the locale's\n"
    "comparison calls equal are one name; the copies of a name held more than once\n"
    "pair in file order), and a pair is identical or differs (size and checksum\n"
    "first, then the bytes). The order of the items does not count.\n\n"
    "Prints how many items are only in A, only in B and in both, then the names\n"
    "only in A, those only in B and those whose items differ, with what differs:\n"
    "the name's characters, the category, the size, or other bytes. Names are\n"
    "escaped as list escapes them. A or B '-' is standard input (one of them; a\n"
    "file named '-' is ./-).\n\n"
    "Exit codes: 0 the same items, 1 different items, 2 trouble (a library cannot\n"
    "be read, is not a library or is damaged, or a usage error), as cmp and diff\n"
    "give them. Stopped by SIGINT, SIGTERM, SIGHUP or SIGQUIT, it ends by that\n"
    "signal (a shell reports 130, 143, 129 or 131 and a script stops).");

// What is left of the command line once it has been checked. ParseCompareCommandLine is what makes
// the rules on its fields hold, so a request built elsewhere has to keep them itself.
struct TCompareRequest {
    // Exactly two entries once parsed, at most one of them "-". Compare indexes 0 and 1 without a
    // check of its own.
    QStringList Paths; // A and B, as given
    // Json and Quiet are never both true in a parsed request.
    bool Json = false;
    bool Quiet = false;
};

// Usage errors are thrown; nullopt when help was asked for and answered.
std::optional<TCompareRequest> ParseCompareCommandLine(const QStringList &aArguments) {
    // The options must be registered before Read, which takes what it does not know for a usage
    // error. Both positionals are there for the help text; the count of libraries is checked by
    // hand further down.
    TCommandLine Line(CompareCommand, CompareDescription);
    Line.AddHelp();
    Line.AddOptions(CompareOptions());
    // The command word is declared as a positional so that the usage line shows it before A and B.
    // Positionals() leaves it out again, so it does not count towards the two paths.
    Line.AddPositional(QStringLiteral("compare"), QStringLiteral("Compare two libraries."));
    Line.AddPositional(QStringLiteral("libraries"), QStringLiteral("The two libraries."),
                       QStringLiteral("A B"));
    // False means that help was asked for and already answered, not that reading failed. The
    // caller turns the nullopt into exit code 0.
    if (!Line.Read(aArguments))
        return std::nullopt;
    // Filled by position: the order here has to be that of the fields Paths, Json, Quiet. The two
    // flags are both bool, so swapping them would still compile.
    TCompareRequest Request{Line.Positionals(), Line.IsSet(JsonOption), Line.IsSet(QuietOption)};
    // Fail does not return, so from here on there are two paths. With none given the message is
    // "no library given"; with three it is "compare takes two libraries, 3 given".
    if (Request.Paths.size() != 2)
        Line.Fail(Request.Paths.isEmpty() ? QStringLiteral("no library given")
                                          : QStringLiteral("compare takes two libraries, %1 given")
                                                .arg(Request.Paths.size()));
    if (Request.Json && Request.Quiet)
        Line.Fail(QStringLiteral("--json prints the comparison and --quiet prints nothing: "
                                 "give one of them"));
    // Counts arguments that are exactly "-". A file of that name given as "./-" is not counted and
    // is read as a file.
    const qsizetype Standard = Request.Paths.count(QStringLiteral("-"));
    if (Standard > 1)
        Line.Fail(QStringLiteral("'-' (standard input) is given more than once; it can be "
                                 "read once"));
    // Asked only if one of the paths is standard input. Without it, the command would sit waiting
    // for someone to type a library.
    if (Standard > 0 && IsTerminal(stdin))
        Line.Fail(QStringLiteral("will not read a library from a terminal"));
    // Done last, when the rest of the request is known to be valid, and before RunCompare loads a
    // library.
    Line.ApplyCodePage();
    return Request;
}

// One of the two libraries, named as given.
struct TSide {
    // The spelling from the command line, so "-" stays "-" here. Compare translates it to
    // StandardInputName for the engine alone, and messages and JSON keep what the user typed.
    QString Path;
    // Holds the library and the result of its last load. The items may still be read from their
    // file during the comparison, so a side has to outlive the TLibraryComparison made from it.
    TVectorEngine Engine;
    const TLoadResult &Load() const { return Engine.LastLoadResult(); }
};

// What stopped a comparison: its kind's word, the file and the line on stderr.
struct TTrouble {
    // A word for programs to test, as in the "kind" member of the JSON error: "input" for a
    // library that was not read whole, otherwise a word from ErrorKindWord.
    QString Kind;
    // May be empty, as it is for memory that ran out outside a load, where no one file is to
    // blame.
    QString Path;
    // Plain text without the quoting that the stderr line gets.
    QString Message;
};

// "1 item", "3 items".
QString Counted(qint64 aCount, const char *aOne, const char *aMany) {
    // The singular is for exactly 1, so 0 gives "0 items".
    return QString::number(aCount) + u' ' + QLatin1String(aCount == 1 ? aOne : aMany);
}

// ---------------------------------------------------------------- JSON

void WriteSideJson(TJsonWriter &aJson, QLatin1StringView aKey, const TSide &aSide) {
    // Called for both sides even after a failed load, so that a reader of the JSON can tell which
    // library was the cause and how many items were read from it.
    aJson.BreakLine();
    aJson.Key(aKey);
    aJson.BeginObject();
    aJson.Member(QLatin1StringView("path"), aSide.Path);
    aJson.Member(QLatin1StringView("status"), aSide.Load().Status());
    // The reason is left empty for a library read whole; otherwise it is the same description that
    // LoadTrouble prints.
    aJson.Member(QLatin1StringView("reason"),
                 aSide.Load().Kind == TLoadResult::Loaded ? QString() : aSide.Load().Describe());
    aJson.Member(QLatin1StringView("items"), aSide.Load().ItemsRead);
    aJson.EndObject();
}

// Item aItem of aEngine (-1: none) under aKey, numbered from 1 as list numbers it.
void WriteItemJson(TJsonWriter &aJson, QLatin1StringView aKey, const TVectorEngine &aEngine,
                   qsizetype aItem) {
    aJson.Key(aKey);
    // A negative index is how WriteCompareJson says that this side has no such item. The key is
    // written before this test, so "a" and "b" are present in every entry, if only as null.
    if (aItem < 0) {
        aJson.Null();
        return;
    }
    aJson.BeginObject();
    // Indexes start at 0 and numbers at 1: item 0 is written as number 1.
    aJson.Member(QLatin1StringView("number"), qint64(aItem + 1));
    aJson.Member(QLatin1StringView("name"), aEngine.Signs.at(aItem));
    aJson.Member(QLatin1StringView("category"), aEngine.GetLibraryItemCategory(aItem));
    aJson.Member(QLatin1StringView("size"), qint64(aEngine.GetLibraryItemSize(aItem)));
    aJson.EndObject();
}

// One entry of "items". At least one of aItemA and aItemB must be an index, since the name is
// taken from one of them. aDifferences is a set of TLibraryComparison bits and is passed as 0 for
// an item without a partner or with an identical one.
void WriteEntryJson(TJsonWriter &aJson, const TSide (&aSides)[2], qsizetype aItemA,
                    qsizetype aItemB, const char *aState, quint8 aDifferences) {
    aJson.BreakLine();
    aJson.BeginObject();
    // A pair is listed under the name as A spells it. Where the two spellings differ, B's is found
    // in the "b" object and "name" appears among the differences.
    aJson.Member(QLatin1StringView("name"), aItemA >= 0 ? aSides[0].Engine.Signs.at(aItemA)
                                                        : aSides[1].Engine.Signs.at(aItemB));
    aJson.Member(QLatin1StringView("state"), QString::fromLatin1(aState));
    aJson.Key(QLatin1StringView("differences"));
    // May stay empty for an entry whose state is "differs": name, category and size are then equal
    // and the difference lies in the bytes. The state, not this array, tells whether a pair
    // differs.
    aJson.BeginArray();
    if (aDifferences & TLibraryComparison::NameText)
        aJson.String(u"name");
    if (aDifferences & TLibraryComparison::Category)
        aJson.String(u"category");
    if (aDifferences & TLibraryComparison::Size)
        aJson.String(u"size");
    aJson.EndArray();
    WriteItemJson(aJson, QLatin1StringView("a"), aSides[0].Engine, aItemA);
    WriteItemJson(aJson, QLatin1StringView("b"), aSides[1].Engine, aItemB);
    aJson.EndObject();
}

// A's items in file order, each alone or with its partner, then B's own;
// written as it is made. Without aComparison (trouble), no items.
void WriteCompareJson(const TSide (&aSides)[2], const TLibraryComparison *aComparison,
                      const TTrouble *aTrouble) {
    // The writer hands its text to WriteOut, so what has been written cannot be taken back. That
    // is why the callers settle whether there is a comparison or a trouble before they come here.
    TJsonWriter Json(WriteOut);
    Json.BeginObject();
    Json.Member(QLatin1StringView("version"), ReportFormatVersion);
    WriteSideJson(Json, QLatin1StringView("a"), aSides[0]);
    WriteSideJson(Json, QLatin1StringView("b"), aSides[1]);
    Json.BreakLine();
    Json.Key(QLatin1StringView("same"));
    // Null, not false, when there was no comparison: false would claim that the libraries were
    // found to differ.
    if (aComparison)
        Json.Bool(aComparison->Same());
    else
        Json.Null();
    Json.BreakLine();
    Json.Key(QLatin1StringView("items"));
    Json.BeginArray();
    if (aComparison) {
        const TVectorEngine &A = aSides[0].Engine;
        const TVectorEngine &B = aSides[1].Engine;
        // With A holding x, y and B holding y, z, this loop writes x as "only-in-a" and y as a
        // pair; the loop over B then adds z as "only-in-b". Together they list each pair once and
        // each unpaired item once.
        for (qsizetype I = 0; I < A.GetLibraryItemCount(); ++I) {
            // Tested before Differs and Differences, which are asked about paired items only.
            const qsizetype J = aComparison->PartnerInB(I);
            if (J < 0)
                WriteEntryJson(Json, aSides, I, -1, "only-in-a", 0);
            else if (aComparison->Differs(I))
                WriteEntryJson(Json, aSides, I, J, "differs", aComparison->Differences(I));
            else
                WriteEntryJson(Json, aSides, I, J, "identical", 0);
        }
        // Pairs were written from A's side already, so those items of B are passed over here.
        for (qsizetype J = 0; J < B.GetLibraryItemCount(); ++J)
            if (!aComparison->IsPairedInB(J))
                WriteEntryJson(Json, aSides, -1, J, "only-in-b", 0);
    }
    Json.EndArray();
    Json.BreakLine();
    // The four counts are 0 when there is no comparison. A reader has to look at "same" or "error"
    // first, as zeros alone do not mean two empty libraries.
    Json.Member(QLatin1StringView("only_in_a"), aComparison ? aComparison->OnlyInA() : 0);
    Json.Member(QLatin1StringView("only_in_b"), aComparison ? aComparison->OnlyInB() : 0);
    Json.Member(QLatin1StringView("identical"), aComparison ? aComparison->Identical() : 0);
    Json.Member(QLatin1StringView("different"), aComparison ? aComparison->Differing() : 0);
    Json.BreakLine();
    Json.Key(QLatin1StringView("error"));
    // The member is there in either case, null after a completed comparison.
    if (aTrouble) {
        Json.BeginObject();
        Json.Member(QLatin1StringView("kind"), aTrouble->Kind);
        Json.Member(QLatin1StringView("path"), aTrouble->Path);
        Json.Member(QLatin1StringView("message"), aTrouble->Message);
        Json.EndObject();
    } else {
        Json.Null();
    }
    Json.EndObject();
    Json.Finish();
}

// ---------------------------------------------------------------- text

QString Shown(const TSide &aSide) {
    return IsStandardInput(aSide.Path) ? QStringLiteral("standard input")
                                       : EscapeForDisplay(aSide.Path);
}

// "category Basic -> Other, size 195 -> 194", or "other bytes".
QString DifferencesText(const TVectorEngine &aA, qsizetype aItemA, const TVectorEngine &aB,
                        qsizetype aItemB, quint8 aDifferences) {
    // Collects one part for each bit that is set, in the order name, category, size, which is also
    // the order in the JSON.
    QStringList Parts;
    auto Changed = [&](const char *aField, const QString &aFrom, const QString &aTo) {
        // Joined, not formatted: a name may hold "%1".
        Parts.append(QLatin1String(aField) + u' ' + EscapeForDisplay(aFrom) +
                     QStringLiteral(" -> ") + EscapeForDisplay(aTo));
    };
    // With the Category and Size bits set and NameText clear, the result has two parts, such as
    // "category Basic -> Other, size 195 -> 194".
    if (aDifferences & TLibraryComparison::NameText)
        Changed("name", aA.Signs.at(aItemA), aB.Signs.at(aItemB));
    if (aDifferences & TLibraryComparison::Category)
        Changed("category", aA.GetLibraryItemCategory(aItemA), aB.GetLibraryItemCategory(aItemB));
    if (aDifferences & TLibraryComparison::Size)
        Changed("size", QString::number(aA.GetLibraryItemSize(aItemA)),
                QString::number(aB.GetLibraryItemSize(aItemB)));
    // No part at all means that none of the named fields differ. As the caller asks about pairs
    // that do differ, what remains is the content.
    return Parts.isEmpty() ? QStringLiteral("other bytes") : Parts.join(QStringLiteral(", "));
}

// Printed a piece at a time: the text of two large libraries would take
// more memory than what the comparison keeps.
class TPieces {
public:
    // Prints what is left below the threshold. Without it, the end of every report, and the whole
    // of a short one, would be lost.
    ~TPieces() { PrintOut(Text); }
    TPieces &operator+=(const QString &aLine) {
        Text += aLine;
        // Checked after a whole line has been added, so lines are not split between two prints and
        // a piece may run over the limit by part of a line.
        if (Text.size() >= Piece) {
            PrintOut(Text);
            Text.clear();
        }
        return *this;
    }

private:
    // 65536, counted in the UTF-16 units of QString, not in bytes.
    static constexpr qsizetype Piece = qsizetype(64) << 10;
    QString Text;
};

// Needs a comparison that ran to its end, as the counts and the partners are read from it. The
// caller comes here only without --quiet. The last piece is printed when Out is destroyed, on
// return.
void PrintCompareText(const TSide (&aSides)[2], const TLibraryComparison &aComparison) {
    const TVectorEngine &A = aSides[0].Engine;
    const TVectorEngine &B = aSides[1].Engine;
    const qint64 Differing = aComparison.Differing();
    TPieces Out;
    // For A with 3 items and B with 4, two of them shared and one of those changed, this reads "1
    // item only in A, 2 items only in B, 2 items in both: 1 identical, 1 differs", with the shown
    // paths in place of A and B.
    Out += Counted(aComparison.OnlyInA(), "item", "items") + QStringLiteral(" only in ") +
           Shown(aSides[0]) + QStringLiteral(", ") +
           Counted(aComparison.OnlyInB(), "item", "items") + QStringLiteral(" only in ") +
           Shown(aSides[1]) + QStringLiteral(", ") +
           Counted(aComparison.Identical() + Differing, "item", "items") +
           QStringLiteral(" in both: ") + QString::number(aComparison.Identical()) +
           QStringLiteral(" identical, ") + QString::number(Differing) +
           (Differing == 1 ? QStringLiteral(" differs\n") : QStringLiteral(" differ\n"));
    // The count is known beforehand, so a heading with nothing under it is not printed.
    if (aComparison.OnlyInA() > 0) {
        Out += QStringLiteral("Names only in ") + Shown(aSides[0]) + QStringLiteral(":\n");
        for (qsizetype I = 0; I < A.GetLibraryItemCount(); ++I)
            if (aComparison.PartnerInB(I) < 0)
                Out += QStringLiteral("  ") + EscapeForDisplay(A.Signs.at(I)) + u'\n';
    }
    if (aComparison.OnlyInB() > 0) {
        Out += QStringLiteral("Names only in ") + Shown(aSides[1]) + QStringLiteral(":\n");
        // Walks B in its own file order; a name held twice and unpaired twice is printed twice.
        for (qsizetype J = 0; J < B.GetLibraryItemCount(); ++J)
            if (!aComparison.IsPairedInB(J))
                Out += QStringLiteral("  ") + EscapeForDisplay(B.Signs.at(J)) + u'\n';
    }
    if (Differing > 0) {
        Out += QStringLiteral("Names whose items differ:\n");
        for (qsizetype I = 0; I < A.GetLibraryItemCount(); ++I) {
            const qsizetype J = aComparison.PartnerInB(I);
            // An item without a partner was listed above, and J must be an index before
            // DifferencesText can use it.
            if (J >= 0 && aComparison.Differs(I))
                Out += QStringLiteral("  ") + EscapeForDisplay(A.Signs.at(I)) +
                       QStringLiteral(": ") +
                       DifferencesText(A, I, B, J, aComparison.Differences(I)) + u'\n';
        }
    }
}

// ---------------------------------------------------------------- the run

// Each library not read whole on stderr; the first is the trouble.
std::optional<TTrouble> LoadTrouble(const TSide (&aSides)[2]) {
    // Stays empty when both libraries were read whole, which is what lets Compare go on.
    std::optional<TTrouble> First;
    // Does not stop at the first bad side: with both libraries unreadable the user sees two lines
    // on stderr, while the JSON names the first.
    for (const TSide &Side : aSides) {
        if (Side.Load().Kind == TLoadResult::Loaded)
            continue;
        PrintError(QuotedName(Side.Path) + QStringLiteral(": ") + Side.Load().Describe());
        // Memory that ran out during a load is told apart from a bad input, since the file itself
        // may be in order.
        if (!First)
            First = TTrouble{Side.Load().Kind == TLoadResult::OutOfMemory
                                 ? ErrorKindWord(TErrorKind::OutOfMemory)
                                 : QStringLiteral("input"),
                             Side.Path, Side.Path + QStringLiteral(": ") + Side.Load().Describe()};
    }
    return First;
}

// Loads both sides, then compares and prints. The sides belong to RunCompare, so that they can
// still be reported if an exception leaves this function halfway.
int Compare(const TCompareRequest &aRequest, TSide (&aSides)[2]) {
    // Both are loaded before either result is looked at, so one run reports trouble in both.
    for (int S = 0; S < 2; ++S) {
        aSides[S].Path = aRequest.Paths[S];
        // Items stay in their files, as a merge's inputs do.
        aSides[S].Engine.LoadLibraryFromFile(IsStandardInput(aSides[S].Path) ? StandardInputName
                                                                             : aSides[S].Path);
    }
    // A library read in part is not compared: its missing items would show up as existing only on
    // the other side, and a damaged file would pass for exit code 1.
    if (const std::optional<TTrouble> Trouble = LoadTrouble(aSides)) {
        if (aRequest.Json)
            WriteCompareJson(aSides, nullptr, &*Trouble);
        return ExitTrouble;
    }
    // The last argument lets the comparison end at the first difference. Only Same() may be relied
    // on then, and with --quiet nothing else is asked.
    const TLibraryComparison Comparison(aSides[0].Engine, aSides[1].Engine, aRequest.Quiet);
    if (aRequest.Json)
        WriteCompareJson(aSides, &Comparison, nullptr);
    else if (!aRequest.Quiet)
        PrintCompareText(aSides, Comparison);
    return Comparison.Same() ? ExitSame : ExitDifferent;
}

} // namespace

// Shared by the parser and the completion scripts, so an option added here reaches both. The list
// is built at the call because CodePageOption is a global of another source file, whose
// initialization order against this one's is not fixed.
QList<QCommandLineOption> CompareOptions() {
    return {JsonOption, QuietOption, CodePageOption};
}

int RunCompare(const QStringList &aArguments) {
    // Outside the try block below, so a usage error passes on to the caller and is not reported as
    // a comparison that went wrong.
    const std::optional<TCompareRequest> Request = ParseCompareCommandLine(aArguments);
    if (!Request)
        return ExitSame;
    // 2 is handed over because 1 already means different items. It has to be set before the
    // comparison prints anything.
    SetStandardOutputFailureCode(ExitTrouble);
    // With --quiet nothing goes to stdout, so it does not matter whether stdout is one of the
    // libraries.
    if (!Request->Quiet && RefuseStandardOutputAmong(Request->Paths))
        return ExitTrouble;
    // Declared outside the try block: the JSON written after an exception still reports the path
    // and load status of each side.
    TSide Sides[2];
    std::optional<TTrouble> Trouble;
    try {
        // Leaves the function when nothing was thrown, so the lines after the handlers run for
        // trouble alone and Trouble is set by then. Exceptions of other types go on to the caller.
        return Compare(*Request, Sides);
    } catch (const TEngineError &E) {
        PrintError(ErrorText(E.Fault()));
        // Kept until after the handler, as the exception object is gone by the time the JSON is
        // written.
        Trouble = TTrouble{ErrorKindWord(E.Fault().Kind), E.Fault().Path, E.message()};
    } catch (const std::bad_alloc &) {
        PrintError(QStringLiteral("out of memory"));
        Trouble = TTrouble{ErrorKindWord(TErrorKind::OutOfMemory), QString(),
                           QStringLiteral("out of memory")};
    }
    // Nothing is printed before the comparison is complete.
    if (Request->Json)
        WriteCompareJson(Sides, nullptr, &*Trouble);
    return ExitTrouble;
}
