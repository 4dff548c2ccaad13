#include "cli/CommandLine.h"

#include "cli/ProgramMessages.h"
#include "platform/FileIO.h"
#include "support/Version.h"

#include <cstring>
#include <getopt.h>

namespace {

// Long options get codes past any letter, so that a code names its row.
constexpr int kFirstLongCode = 256;

// "--name" of a row.
std::string Spelling(const CommandOption& option) {
    return std::string("--") + option.name;
}

// "--name needs WHAT" for a value missing or wrong.
std::string NeedsText(const CommandOption& option) {
    return Spelling(option) + " needs " +
           (option.needs != nullptr ? option.needs : std::string("a value"));
}

// The option word as given, without its value: "--out" of "--out=x".
std::string OptionPart(const char* word) {
    const char* equals = std::strchr(word, '=');
    return equals == nullptr ? std::string(word) : std::string(word, equals);
}

// The row of a code getopt_long gave, or nullptr.
const CommandOption* RowOf(const std::vector<CommandOption>& options, int code) {
    if (code >= kFirstLongCode && static_cast<size_t>(code - kFirstLongCode) < options.size())
        return &options[static_cast<size_t>(code - kFirstLongCode)];
    for (const CommandOption& option : options)
        if (option.letter != '\0' && option.letter == code) return &option;
    return nullptr;
}

// The fault getopt_long answered with '?' or ':' (a missing value).
std::string FaultText(const std::vector<CommandOption>& options, int answer, char** argv) {
    const CommandOption* row = RowOf(options, optopt);
    if (answer == ':' && row != nullptr) return NeedsText(*row);
    if (row != nullptr && optopt >= kFirstLongCode) return Spelling(*row) + " takes no value";
    if (optopt > 0 && optopt < kFirstLongCode)
        return std::string("unknown option -") + static_cast<char>(optopt);
    return "unknown option " + OptionPart(argv[optind - 1]);
}

// The bytes of one option's lines in --help, its help starting at `column`.
std::string OptionHelp(const CommandOption& option, size_t column) {
    std::string head = "  " + Spelling(option);
    if (option.value != nullptr) head += std::string(" ") + option.value;
    const std::string indent(column, ' ');
    std::string text = head.size() + 1 <= column ? head + std::string(column - head.size(), ' ')
                                                 : head + "\n" + indent;
    for (const char* c = option.help; *c != '\0'; ++c) {
        text += *c;
        if (*c == '\n') text += indent;
    }
    return text + "\n";
}

// The options every program answers itself; --list-options is for the documentation check.
const CommandOption kHelp{.name = "help", .letter = 'h', .help = "show this help"};
const CommandOption kVersion{.name = "version", .help = "show the version"};
const CommandOption kListOptions{.name = "list-options"};

} // namespace

bool CommandWord::Is(const char* name) const {
    return option != nullptr && std::strcmp(option->name, name) == 0;
}

int ParseCommandLine(const std::vector<CommandOption>& options, int argc, char** argv,
                     const WordTaker& take, std::string* fault) {
    // "-": operands come back in their places, as code 1, whatever POSIXLY_CORRECT says;
    // ":": a missing value is told apart from an unknown option.
    std::string letters = "-:";
    std::vector<option> longOptions;
    for (size_t i = 0; i < options.size(); ++i) {
        const CommandOption& row = options[i];
        const int code = kFirstLongCode + static_cast<int>(i);
        longOptions.push_back(
            {row.name, row.value != nullptr ? required_argument : no_argument, nullptr, code});
        if (row.letter == '\0') continue;
        letters += row.letter;
        if (row.value != nullptr) letters += ':';
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    optind = 0; // starts afresh, also for a second command line in one process
    opterr = 0; // the faults are told here, in the programs' own words
    int status = -1;
    for (int code; status < 0 && (code = getopt_long(argc, argv, letters.c_str(),
                                                     longOptions.data(), nullptr)) != -1;) {
        CommandWord word;
        if (code == 1) {
            word.value = optarg;
            status = take(word);
            continue;
        }
        if (code == '?' || code == ':') {
            *fault = FaultText(options, code, argv);
            return kExitUsage;
        }
        word.option = RowOf(options, code);
        if (code >= kFirstLongCode) {
            // getopt_long takes any unambiguous start of a name; only whole names are options,
            // so that a new option never changes what a command line means.
            const bool apart = word.option->value != nullptr && optarg == argv[optind - 1];
            const std::string given = OptionPart(argv[optind - (apart ? 2 : 1)]);
            if (given != Spelling(*word.option)) {
                *fault = "unknown option " + given;
                return kExitUsage;
            }
        }
        if (word.option->value != nullptr) word.value = optarg;
        status = take(word);
    }
    // What "--" left are operands.
    for (int i = optind; status < 0 && i < argc; ++i) status = take(CommandWord{nullptr, argv[i]});
    return status;
}

std::string HelpText(const CommandLineTable& table) {
    std::string text = table.synopsis;
    for (const CommandOption& option : table.options)
        if (option.help != nullptr) text += OptionHelp(option, table.column);
    for (const CommandOption* option : {&kHelp, &kVersion})
        text += OptionHelp(*option, table.column);
    return text;
}

int ReadCommandLine(const CommandLineTable& table, int argc, char** argv, const WordTaker& take) {
    SetProgramName(table.program);
    std::vector<CommandOption> options = table.options;
    options.insert(options.end(), {kHelp, kVersion, kListOptions});
    std::string fault;
    const int status = ParseCommandLine(
        options, argc, argv,
        [&](const CommandWord& word) {
            if (word.Is(kHelp.name)) {
                WriteAll(1, HelpText(table));
                return kExitOk;
            }
            if (word.Is(kVersion.name)) {
                WriteAll(1, std::string(table.program) + " " VOLUMETRA_VERSION "\n");
                return kExitOk;
            }
            if (word.Is(kListOptions.name)) {
                std::string list;
                for (const CommandOption& option : options) {
                    if (&option == &options.back()) break; // not itself
                    list += Spelling(option);
                    if (option.value != nullptr) list += std::string(" ") + option.value;
                    list += '\n';
                }
                WriteAll(1, list);
                return kExitOk;
            }
            return take(word);
        },
        &fault);
    return status == kExitUsage && !fault.empty() ? UsageError(fault) : status;
}

int BadValue(const CommandWord& word) {
    return UsageError(NeedsText(*word.option));
}

int ReadOperandsAndValue(const CommandLineTable& table, int argc, char** argv, std::string* value,
                         std::vector<std::string>* operands) {
    return ReadCommandLine(table, argc, argv, [&](const CommandWord& word) {
        if (word.option == nullptr)
            operands->push_back(word.value);
        else if (word.value.empty())
            return BadValue(word);
        else
            *value = word.value;
        return -1;
    });
}
