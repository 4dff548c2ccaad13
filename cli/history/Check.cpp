/*
 * Runs the store's own check on the history and prints what it finds, one line per problem. A file
 * without a history yet counts as a success.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "support/PersonText.h"

int RunCheck(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    if (!args.words.empty()) return UsageError("check takes no arguments");
    if (int status = session.Open(false); status >= 0) return status;
    if (session.Missing()) {
        Say(session.Path() + ": no history recorded yet");
        return kExitOk;
    }
    std::vector<std::string> problems;
    // False means the check itself could not be done; problems it found come back in the list
    // instead.
    if (!store.Check(&problems)) return session.StoreFailure();
    for (const std::string& problem : problems) Say(session.Path() + ": " + problem);
    if (!problems.empty()) return kExitFailed;
    std::vector<HistorySurvey> surveys;
    if (!store.Surveys(&surveys)) return session.StoreFailure();
    WriteForPeople(1, "ok: " + std::to_string(surveys.size()) + " surveys\n");
    return kExitOk;
}
