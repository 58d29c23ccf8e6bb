// SPDX-License-Identifier: MIT
// The one way the programs write JSON: keys in the order they are written,
// ": " and ", " between, a line break where the report asks for one, sent
// on in pieces so that a large report is never held whole.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringView>

#include <functional>
#include <vector>

// The format of the reports' documents (merge --json, list --json), their
// "version" key: raised when a key goes away or changes its meaning; keys
// may be added without it.
constexpr int ReportFormatVersion = 1;

class TJsonWriter {
public:
    // aSink gets the text in pieces, in order; the last piece comes from Finish().
    explicit TJsonWriter(std::function<void(const QByteArray &)> aSink);

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // Keys are the program's own words.
    void Key(QLatin1StringView aKey);
    void String(QStringView aText);
    void Number(qint64 aNumber);
    void Bool(bool aValue);
    void Null();
    // The next key or value starts a line of its own, indented by its depth.
    void BreakLine() { Break = true; }
    // Ends the document with a line break and sends what is left.
    void Finish();

    template <typename T> void Member(QLatin1StringView aKey, const T &aValue) {
        Key(aKey);
        Value(aValue);
    }

private:
    void Value(QStringView aText) { String(aText); }
    void Value(const QString &aText) { String(aText); }
    void Value(qint64 aNumber) { Number(aNumber); }
    void Value(int aNumber) { Number(aNumber); }
    void Value(bool aValue) { Bool(aValue); }
    void Separate();
    void Open(char aBracket);
    void Close(char aBracket);
    void SendIfFull();

    std::function<void(const QByteArray &)> Sink;
    QByteArray Text;
    std::vector<bool> Empty; // per open container: nothing in it yet
    bool AfterKey = false;
    bool Break = false;
};

// Text as a JSON string, quotes included. A lone surrogate U+DC80..U+DCFF (a
// byte of a file name that is not UTF-8, see NativePath.h) is written as its
// \uDCxx escape; any other lone surrogate, which stands for nothing, as U+FFFD.
void AppendJsonString(QByteArray &aJson, QStringView aText);
