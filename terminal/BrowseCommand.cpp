/*
 * Runs the terminal browser from its command line to its exit status. A saved survey given with
 * --read is loaded in full and browsed read-only; otherwise the folder is checked, a TreeSurvey is
 * started on it, and the browser shows the tree while the survey fills it. When the browser quits,
 * the survey is stopped and waited for, and with --record it is recorded then unless that was
 * already done when it ended.
 */
#include "terminal/BrowseCommand.h"

#include "aftersurvey/FinishSurvey.h"
#include "browse/SavedSurvey.h"
#include "browse/TreeSurvey.h"
#include "cli/CommandLine.h"
#include "cli/ProgramMessages.h"
#include "cli/SurveyOptions.h"
#include "platform/CharacterWidth.h"
#include "platform/Console.h"
#include "platform/DescriptorLimit.h"
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "support/PathHelpers.h"
#include "support/PersonText.h"
#include "terminal/BrowseScreen.h"
#include "terminal/BrowseSession.h"

#include <string>

namespace {

// The shell's convention for a program ended by SIGINT: 128 + 2.
constexpr int kExitStopped = 130;

const char kProgram[] = "volumetra-browse";

const char kSynopsis[] =
    "usage: volumetra-browse [--threads N] [--exclude PATTERN]... [--exclude-from FILE]...\n"
    "                        [--exclude-caches] [--count-links-once]\n"
    "                        [--record] [--history FILE] [FOLDER]\n"
    "       volumetra-browse [--history FILE] --read FILE\n"
    "\n"
    "Surveys FOLDER (default: the current folder) and shows its tree on the terminal\n"
    "while the survey runs: one row per entry, files included, the largest first.\n"
    "Keys as ncdu's: arrows or hjkl to move, d to delete, t to trash, ? for the rest.\n"
    "\n";

const CommandLineTable kCommandLine{
    kProgram,
    kSynopsis,
    {
        SurveyOption("threads"),
        SurveyOption("exclude"),
        SurveyOption("exclude-from"),
        SurveyOption("exclude-caches"),
        SurveyOption("count-links-once"),
        {.name = "record",
         .help = "keep the survey in the history (volumetra-history) once it ends,\n"
                 "or as stopped when the browser quits before"},
        {.name = "history",
         .value = "FILE",
         .needs = "a file name",
         .help = "the history to record in and to take the growth column (g) from\n"
                 "(default: $XDG_DATA_HOME/volumetra/history.sqlite)"},
        {.name = "read",
         .value = "FILE",
         .needs = "a saved survey: a result file, or an ncdu or gdu export",
         .help = "browse the saved survey FILE instead of surveying: a result file,\n"
                 "or an ncdu or gdu export (plain or zstd); read-only"},
    },
    22};

struct Options {
    std::string folder;
    bool haveFolder = false;
    std::string read;
    SurveyOptions survey;
    bool surveyOption = false; // an option of the survey was given
};

// Returns -1 to go on with the next word; a status of 0 or more ends the program with it. The
// survey's options get the first look, and only what they do not take is handled here.
int TakeWord(const CommandWord& word, Options* options) {
    bool taken = false;
    if (int status = TakeSurveyOption(word, &options->survey, &taken); taken) {
        // --history does not count as a survey option, as it also goes with --read, where it names
        // the history for the growth column.
        if (!word.Is("history")) options->surveyOption = true;
        return status;
    }
    // A word without an option is the FOLDER. haveFolder is kept apart from the text, so that an
    // empty argument can be told from none and refused afterwards.
    if (word.option == nullptr) {
        if (options->haveFolder) return UsageError("only one FOLDER can be browsed at a time");
        options->folder = word.value;
        options->haveFolder = true;
    } else if (word.Is("read")) {
        if (word.value.empty()) return BadValue(word);
        options->read = word.value;
    }
    return -1;
}

int ParseArguments(int argc, char** argv, Options* options) {
    if (int status =
            ReadCommandLine(kCommandLine, argc, argv,
                            [&](const CommandWord& word) { return TakeWord(word, options); });
        status >= 0)
        return status;
    // Checked once all words are read, so the order in which they were given makes no difference.
    if (!options->read.empty() && (options->haveFolder || options->surveyOption))
        return UsageError("--read browses a saved survey: no FOLDER and no survey options with it");
    if (options->haveFolder && options->folder.empty()) return UsageError("FOLDER is empty");
    return -1;
}

// Records the ended survey in the history, as volumetra-survey --record does; what failed.
std::string Record(const TreeSurvey& survey, const std::string& history) {
    AfterSurveyWants wants;
    wants.record = true;
    wants.history = history;
    const AfterSurveyOutcome outcome =
        FinishSurvey(survey.survey(), survey.survey().StopRequested(), wants);
    // Joined with "; " into one message; an empty string means that nothing failed.
    std::string failures;
    for (const std::string& failure : outcome.failures)
        failures += (failures.empty() ? "" : "; ") + failure;
    return failures;
}

// Browses `tree` until the person quits; the exit status.
int Browse(BrowseSetup& setup) {
    BrowseScreen screen;
    std::string why;
    if (!screen.Start(&why)) {
        Say(why);
        return kExitFailed;
    }
    RunBrowseSession(screen, setup);
    // The screen is ended before returning, as the caller may still print failures with Say.
    screen.End();
    return StopSignalled() ? kExitStopped : kExitOk;
}

} // namespace

int RunBrowseCommand(int argc, char** argv) {
    Options options;
    if (int status = ParseArguments(argc, argv, &options); status >= 0) return status;
    // Both are needed, the input for keys and the output for the screen, and this is checked
    // before any survey is read or started.
    if (!IsTerminal(0) || !IsTerminal(1)) {
        Say("standard input and output must be a terminal; for a printed view, use "
            "volumetra-survey --human");
        return kExitFailed;
    }
    UseUserCharacterSet();

    // Declared before the survey, which works on it by reference, and so destroyed after it.
    BrowseTree tree;
    BrowseSetup setup;
    setup.tree = &tree;
    setup.history = options.survey.history;
    if (!options.read.empty()) {
        // Two outcomes are told apart: a file that cannot be used ends the program, while a
        // damaged one is browsed as far as it was read, with a note saying so.
        const SavedSurveyReading reading = ReadSavedSurvey(options.read, tree);
        if (!reading.ok) {
            Say(PersonText(BytesToText(options.read)) + ": " + reading.failure);
            return kExitFailed;
        }
        tree.readOnly = true;
        if (!reading.damage.empty())
            setup.note = "read in part (" + reading.damage + "): what could be read is shown";
        return Browse(setup);
    }

    const std::string given = options.haveFolder ? options.folder : std::string(".");
    const Text folder =
        EnsureTrailingSeparator(AbsoluteFolder(BytesToText(given), BytesToText(CurrentFolder())));
    const std::string folderBytes = TextToBytes(folder);
    // Checked before the screen starts, so that the reason is printed as a plain message and the
    // exit status tells of the failure.
    if (int problem = FolderProblem(folderBytes); problem != 0) {
        Say(PersonText(folder) + ": " + ReasonText(problem));
        return kExitFailed;
    }
    ReadProcessorMask();
    RaiseDescriptorLimit();
    TreeSurveyOptions surveyOptions;
    surveyOptions.exclusions = options.survey.exclusions;
    surveyOptions.countLinksOnce = options.survey.countLinksOnce;
    surveyOptions.threads = options.survey.threads;
    surveyOptions.keepLines = options.survey.record;
    TreeSurvey survey(tree, surveyOptions);
    setup.survey = &survey;
    setup.options = surveyOptions;
    bool recorded = false;
    if (options.survey.record) {
        // Captures locals by reference, so it may be called only while this function runs.
        // `recorded` is set before the attempt: if recording fails here, its failures are returned
        // as the text and it is not tried again after the browser quits.
        setup.surveyEnded = [&] {
            recorded = true;
            const std::string failures = Record(survey, options.survey.history);
            return failures.empty() ? std::string("recorded in the history") : failures;
        };
    }
    // A signal that came while the program started stops the survey before it walks.
    if (StopSignalled()) survey.RequestStop();
    survey.Start(folderBytes);
    const int status = Browse(setup);
    // The person may quit while the survey still runs. It has to be stopped and waited for before
    // Record reads it, or its lines could still be changing.
    survey.RequestStop();
    survey.WaitFor();
    // Reached when the browser quit before surveyEnded was called. A failure here replaces the
    // browser's own status, even that of a stop by signal.
    if (options.survey.record && !recorded) {
        const std::string failures = Record(survey, options.survey.history);
        if (!failures.empty()) {
            Say(failures);
            return kExitFailed;
        }
    }
    return status;
}
