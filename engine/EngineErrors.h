// SPDX-License-Identifier: MIT
// The engine's failures. Every message names the file (where there is one)
// and the reason in plain words.
#pragma once

#include <stdexcept>
#include <string>

#include <QString>

class TEngineError : public std::runtime_error {
public:
    explicit TEngineError(const QString &aMessage)
        : std::runtime_error(aMessage.toStdString()), Message(aMessage) {}
    QString message() const { return Message; }

private:
    QString Message;
};

// An item shorter than its document header, or a header field that cannot be read.
class TStreamReadError : public TEngineError {
public:
    using TEngineError::TEngineError;
};

// An item or category number outside its list.
class TListIndexError : public TEngineError {
public:
    using TEngineError::TEngineError;
};

// The output file could not be created, written or put in place.
class TSaveError : public TEngineError {
public:
    using TEngineError::TEngineError;
};

// The user stopped a merge run. Not a failure: nothing was written, and the
// caller says so instead of reporting an error.
class TCancelled : public std::runtime_error {
public:
    TCancelled() : std::runtime_error("cancelled") {}
};
