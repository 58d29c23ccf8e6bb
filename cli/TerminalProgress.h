// SPDX-License-Identifier: MIT
// The progress display of kivmerge-cli: one line on the terminal, redrawn
// in place, that names the task and how far it has come.
#pragma once

#include <QString>

#include <cstdio>

#include "ProgressDisplay.h"

// Whether stderr is a terminal; only then is a redrawn line any use.
bool StderrIsTerminal();

class TTerminalProgress : public TProgressDisplay {
public:
    explicit TTerminalProgress(std::FILE *aOut = stderr);
    ~TTerminalProgress() override;
    TTerminalProgress(const TTerminalProgress &) = delete;
    TTerminalProgress &operator=(const TTerminalProgress &) = delete;

    // Starts a new task ("Merging b.kvl"); its percentage starts from nothing.
    void SetTask(const QString &aTask);
    // Erases the line so that whatever is printed next starts on a clean line.
    void Clear();

    void SetProgressMax(int aMax) override;
    int GetProgressMax() const override { return Max; }
    void SetProgressPosition(int aPosition) override;
    void ShowStatus(const TEngineStatus &aStatus) override;
    void SetStatus(const TEngineStatus &aStatus) override;
    void PumpEvents() override {}

private:
    void Draw();

    std::FILE *Out;
    QString Task;
    int Max = 0;
    int Position = 0;
    bool Counting = false; // the engine has reported a position for this task
    QString Shown;         // the line as it stands on the terminal
};
