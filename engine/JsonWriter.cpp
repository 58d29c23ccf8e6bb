// SPDX-License-Identifier: MIT
#include "JsonWriter.h"

#include <utility>

namespace {

// Builds JSON text in a buffer and hands it to a sink piece by piece. Keys and values first pass
// through Separate, which writes what belongs between them and whatever came before, guided by one
// flag per open container and one for a key that awaits its value. Strings and closing brackets
// then send the buffer on once it has reached PieceSize, and Finish sends the rest. The caller
// keeps the order: a Begin for each End, one value after each key, Finish last.
constexpr qsizetype PieceSize = 64 * 1024;

void AppendEscape(QByteArray &aJson, char16_t aUnit) {
    static const char Hex[] = "0123456789abcdef";
    aJson += "\\u";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
        aJson += Hex[(aUnit >> Shift) & 0xF];
}

void AppendUtf8(QByteArray &aJson, char32_t aCode) {
    if (aCode < 0x80) {
        aJson += char(aCode);
    } else if (aCode < 0x800) {
        aJson += char(0xC0 | (aCode >> 6));
        aJson += char(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: its top 4 bits, then 6 and 6.
        aJson += char(0xE0 | (aCode >> 12));
        aJson += char(0x80 | ((aCode >> 6) & 0x3F));
        aJson += char(0x80 | (aCode & 0x3F));
    } else {
        aJson += char(0xF0 | (aCode >> 18));
        aJson += char(0x80 | ((aCode >> 12) & 0x3F));
        aJson += char(0x80 | ((aCode >> 6) & 0x3F));
        aJson += char(0x80 | (aCode & 0x3F));
    }
}

} // namespace

void AppendJsonString(QByteArray &aJson, QStringView aText) {
    aJson += '"';
    for (qsizetype I = 0; I < aText.size(); ++I) {
        const char16_t Unit = aText[I].unicode();
        switch (Unit) {
        case u'"':
            aJson += "\\\"";
            continue;
        case u'\\':
            aJson += "\\\\";
            continue;
        case u'\b':
            aJson += "\\b";
            continue;
        case u'\f':
            aJson += "\\f";
            continue;
        case u'\n':
            aJson += "\\n";
            continue;
        case u'\r':
            aJson += "\\r";
            continue;
        case u'\t':
            aJson += "\\t";
            continue;
        }
        if (Unit < 0x20) {
            AppendEscape(aJson, Unit);
        } else if (QChar::isHighSurrogate(Unit) && I + 1 < aText.size() &&
                   aText[I + 1].isLowSurrogate()) {
            AppendUtf8(aJson, QChar::surrogateToUcs4(Unit, aText[I + 1].unicode()));
            // The low half is used up here; met alone it could pass for a file name's byte, as in
            // U+1F480, which is D83D DC80.
            ++I;
        } else if (Unit >= 0xDC80 && Unit <= 0xDCFF) {
            // A byte of a file name that is not UTF-8: its escape gives it back.
            AppendEscape(aJson, Unit);
        } else if (QChar::isSurrogate(Unit)) {
            // Half a character, from no file name: no parser can take it back
            // whole, and some refuse the document for it.
            AppendUtf8(aJson, QChar::ReplacementCharacter);
        } else {
            AppendUtf8(aJson, Unit);
        }
    }
    aJson += '"';
}

TJsonWriter::TJsonWriter(std::function<void(const QByteArray &)> aSink) : Sink(std::move(aSink)) {}

void TJsonWriter::Separate() {
    // A pending Break is kept here, so a BreakLine between a key and its value acts on what
    // follows the value.
    if (AfterKey) {
        AfterKey = false;
        return;
    }
    if (!Empty.empty()) {
        if (!Empty.back())
            Text += ',';
        // With two containers open, a later element gets a comma, a line feed and two spaces; a
        // first element gets no comma.
        if (Break) {
            Text += '\n';
            Text += QByteArray(qsizetype(Empty.size()), ' ');
        } else if (!Empty.back()) {
            Text += ' ';
        }
        Empty.back() = false;
    }
    Break = false;
}

void TJsonWriter::Open(char aBracket) {
    // Must come before the push: the comma belongs to the outer container, whose flag is last
    // until then.
    Separate();
    Text += aBracket;
    Empty.push_back(true);
}

void TJsonWriter::Close(char aBracket) {
    Empty.pop_back();
    Text += aBracket;
    // A break asked for after the last element is dropped, not carried past the bracket.
    Break = false;
    SendIfFull();
}

void TJsonWriter::BeginObject() {
    Open('{');
}

void TJsonWriter::EndObject() {
    Close('}');
}

void TJsonWriter::BeginArray() {
    Open('[');
}

void TJsonWriter::EndArray() {
    Close(']');
}

void TJsonWriter::Key(QLatin1StringView aKey) {
    Separate();
    AppendJsonString(Text, QString(aKey));
    Text += ": ";
    AfterKey = true;
}

void TJsonWriter::String(QStringView aText) {
    Separate();
    AppendJsonString(Text, aText);
    SendIfFull();
}

void TJsonWriter::Number(qint64 aNumber) {
    Separate();
    Text += QByteArray::number(aNumber);
}

void TJsonWriter::Bool(bool aValue) {
    Separate();
    Text += aValue ? "true" : "false";
}

void TJsonWriter::Null() {
    Separate();
    Text += "null";
}

void TJsonWriter::Finish() {
    Text += '\n';
    Sink(std::exchange(Text, QByteArray()));
}

void TJsonWriter::SendIfFull() {
    // PieceSize is a threshold, not a limit: one long string goes out whole. The exchange empties
    // Text before the sink runs.
    if (Text.size() >= PieceSize)
        Sink(std::exchange(Text, QByteArray()));
}
