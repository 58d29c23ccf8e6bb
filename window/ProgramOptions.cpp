// SPDX-License-Identifier: MIT
#include "ProgramOptions.h"

namespace {

// The order here is the order in the help text and in the completion scripts. HandleCommandLine
// compares spelled-out strings, so an option added only here is listed but still refused as
// unknown. The fish script cuts one character off Short and two off Long, so a row needs both with
// their dashes. Help lands inside single quotes in the zsh and fish scripts and must hold no
// apostrophe.
constexpr TProgramOption OwnOptions[] = {
    {"-h", "--help", "show this help and exit"},
    {"-v", "--version", "show the version and exit"},
};

// Names stand without dashes, as HandleCommandLine strips them before it compares. TakesValue
// makes it step over the next word: "-platform offscreen" uses up two words, "-platform=offscreen"
// one. A wrong true would hide a following option or file from that check.
constexpr TQtOption QtOptionTable[] = {{"platform", true},
                                       {"platformpluginpath", true},
                                       {"platformtheme", true},
                                       {"plugin", true},
                                       {"qwindowgeometry", true},
                                       {"qwindowicon", true},
                                       {"qwindowtitle", true},
                                       {"session", true},
                                       {"display", true},
                                       {"geometry", true},
                                       {"style", true},
                                       {"stylesheet", true},
                                       {"name", true},
                                       {"title", true},
                                       {"reverse", false},
                                       {"widgetcount", false},
                                       {"nograb", false},
                                       {"dograb", false},
                                       {"sync", false},
                                       {"qmljsdebugger", false}};

// The program's own options, short and long, between aSeparator.
std::string OwnWords(std::string_view aSeparator) {
    // With "|" this gives "-h|--help|-v|--version".
    std::string Words;
    const auto Add = [&](std::string_view aWord) {
        // The separator goes in front of a word once there is one before it, so the list neither
        // starts nor ends with it.
        if (!Words.empty())
            Words += aSeparator;
        Words += aWord;
    };
    for (const TProgramOption &Option : OwnOptions) {
        if (!Option.Short.empty())
            Add(Option.Short);
        Add(Option.Long);
    }
    return Words;
}

// The Qt options whose value is the next word: nothing is offered for it.
std::string ValueTakers(std::string_view aSeparator) {
    // The result starts "-platform|--platform|-platformpluginpath" for "|", which the bash script
    // uses as a case pattern on the previous word.
    std::string Words;
    for (const TQtOption &Option : QtOptionTable) {
        // After an option without a value the next word may be a file, so completion has to go on
        // there.
        if (!Option.TakesValue)
            continue;
        for (const std::string_view Dashes : {"-", "--"}) {
            if (!Words.empty())
                Words += aSeparator;
            Words += std::string(Dashes) + std::string(Option.Name);
        }
    }
    return Words;
}

std::string BashScript() {
    // In the script, files becomes 1 once a "--" stands before the current word; options and their
    // values are then no longer considered. A glob without a match stays as text ending in "*",
    // which the folder and .kvl test drops.
    return R"S(# bash completion for kivmerge, printed by kivmerge --completion=bash from
# the options the program reads.

_kivmerge() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
    local files=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && files=1
    done
    if ((!files)); then
        case $prev in
        )S" + ValueTakers("|") + R"S()
            return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W ')S" + OwnWords(" ") + R"S( --' -- "$cur"))
            return
        fi
    fi
    # Folders to walk into and libraries, one word each whatever a name holds.
    local word=${cur#[\"\']} name
    word=${word//\\/}
    compopt -o filenames 2>/dev/null
    for name in "$word"*; do
        [[ -d $name || $name == *.kvl ]] && COMPREPLY+=("$name")
    done
}
complete -F _kivmerge kivmerge
)S";
}

std::string ZshScript() {
    // The first line made is '(- *)'{-h,--help}'[show this help and exit]' with a trailing
    // backslash. The backslash continues the _arguments command, so the library line, which has
    // none, must come last.
    std::string Lines;
    for (const TProgramOption &Option : OwnOptions)
        Lines += "    '(- *)'{" + std::string(Option.Short) + "," + std::string(Option.Long) +
                 "}'[" + std::string(Option.Help) + "]' \\\n";
    // The delimiter S is needed: the glob in the library line holds a parenthesis followed by a
    // quote, which would end a plain raw string.
    return R"S(#compdef kivmerge
# zsh completion for kivmerge, printed by kivmerge --completion=zsh from the
# options the program reads.

_arguments -S \
)S" + Lines +
           R"S(    '*:library:_files -g "*.kvl(-.)"'
)S";
}

std::string FishScript() {
    // Fish wants the names without dashes: "-h" and "--help" become "-s h -l help".
    std::string Lines;
    for (const TProgramOption &Option : OwnOptions)
        Lines += "complete -c kivmerge -s " + std::string(Option.Short.substr(1)) + " -l " +
                 std::string(Option.Long.substr(2)) + " -d '" + std::string(Option.Help) +
                 "'\n";
    return R"S(# fish completion for kivmerge, printed by kivmerge --completion=fish from
# the options the program reads.
complete -c kivmerge -f -a '(__fish_complete_suffix .kvl)'
)S" + Lines;
}

} // namespace

// The span views a table with static storage, so it stays valid for the whole run; the same holds
// for QtOptions.
std::span<const TProgramOption> ProgramOptions() {
    return OwnOptions;
}

std::span<const TQtOption> QtOptions() {
    return QtOptionTable;
}

std::string UsageText() {
    std::string Text = "Usage: kivmerge [FILE.kvl]...\n"
                       "Merges Kivara libraries: the files named here start out in the window's "
                       "list.\n\n";
    const auto Line = [&](std::string aNames, std::string_view aHelp) {
        // Pads the names to 15 characters so that the help texts line up: "-v, --version" has 13
        // and gets two spaces. Longer names would be cut at 15.
        aNames.resize(15, ' ');
        Text += "  " + aNames + std::string(aHelp) + "\n";
    };
    for (const TProgramOption &Option : OwnOptions)
        Line(std::string(Option.Short) + ", " + std::string(Option.Long), Option.Help);
    // "--" is no row of OwnOptions, so it is added by hand here, as in the bash script.
    Line("--", "every later argument is a file, even when it starts with '-'");
    Text += "\nQt's own options (-platform, -style, -display, ...) are accepted too.\n"
            "kivmerge-cli merges from scripts without a window.\n";
    return Text;
}

std::string CompletionScript(std::string_view aShell) {
    if (aShell == "bash")
        return BashScript();
    if (aShell == "zsh")
        return ZshScript();
    if (aShell == "fish")
        return FishScript();
    // HandleCommandLine takes the empty text as an unknown shell and ends with exit code 2.
    return std::string();
}
