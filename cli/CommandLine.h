// A program's command line, declared once as a table of its options: one parser reads it, and
// --help and the hidden --list-options show it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One option of a program's table.
struct CommandOption {
    const char* name = "";       // the long name without its dashes: "output"
    char letter = '\0';          // the short form, or none
    const char* value = nullptr; // its value's placeholder ("FILE"); none: a switch
    const char* needs = nullptr; // what its value must be, told when it is missing or wrong
    const char* help = nullptr;  // its lines in --help, '\n' between; none: the text tells it
};

// A program: its name, the text of --help above the options, its options and the column at
// which their help starts.
struct CommandLineTable {
    const char* program;
    const char* synopsis; // the usage lines and what the program does, ending in a blank line
    std::vector<CommandOption> options;
    size_t column;
};

// One word of the command line: an option of the table with its value, or an operand.
struct CommandWord {
    const CommandOption* option = nullptr; // none: an operand, in `value`
    std::string value;

    bool Is(const char* name) const;
};

// Takes one word; -1 to go on, or the exit status to end with.
using WordTaker = std::function<int(const CommandWord&)>;

// Reads argv[1] on by `options` with getopt_long, handing each option and operand to `take` in
// the order given: options anywhere among the operands, "--" ending them, "-" an operand, a
// value as "--name=VALUE" or "--name VALUE", only whole names. -1 when every word was taken,
// take's status when it ended, or kExitUsage with `fault` set: an unknown option, a missing
// value, a value given to a switch.
int ParseCommandLine(const std::vector<CommandOption>& options, int argc, char** argv,
                     const WordTaker& take, std::string* fault);

// The --help text: the synopsis, then a line or more for each option that has help.
std::string HelpText(const CommandLineTable& table);

// Reads the program's command line with ParseCommandLine and answers --help (-h), --version
// and --list-options (every option, one a line with its value's placeholder) itself; a fault
// is told by UsageError. -1 to go on, else the exit status.
int ReadCommandLine(const CommandLineTable& table, int argc, char** argv, const WordTaker& take);

// ReadCommandLine for a program whose one option takes a value: `value` gets the last one given
// (an empty one is a fault), `operands` the operands in order.
int ReadOperandsAndValue(const CommandLineTable& table, int argc, char** argv, std::string* value,
                         std::vector<std::string>* operands);
// Says that `word`'s value is not what its option needs; kExitUsage.
int BadValue(const CommandWord& word);
