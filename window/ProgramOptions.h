// SPDX-License-Identifier: MIT
// The options of the window program in one table: its own, which --help
// lists, and Qt's, which it lets through to the toolkit. The help and the
// shells' completion scripts are made from it, so that they cannot drift.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct TProgramOption {
    std::string_view Short; // "-h", or empty
    std::string_view Long;  // "--help"
    std::string_view Help;
};

// Qt's options that QGuiApplication and QApplication take out of argv, with
// whether they take a value; Qt accepts them with one dash or two.
struct TQtOption {
    std::string_view Name;
    bool TakesValue;
};

std::span<const TProgramOption> ProgramOptions();
std::span<const TQtOption> QtOptions();

// What --help prints.
std::string UsageText();
// The completion script for aShell ("bash", "zsh" or "fish"); empty for another.
std::string CompletionScript(std::string_view aShell);
