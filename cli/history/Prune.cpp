/*
 * Drops old surveys from the history store by count or by age. The arguments are checked before
 * the store is read, the ids to remove are gathered in one pass, and HistoryStore::Prune takes
 * them in a single call. A named folder limits which surveys may go, while the closing line counts
 * against every survey read.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "support/PersonText.h"

#include <map>

int RunPrune(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    // True when both or neither are given. A negative keep means absent, so --keep 0 counts as
    // given.
    if ((args.keep >= 0) == args.hasBefore)
        return UsageError("prune needs either --keep N or --before WHEN");
    if (args.words.size() > 1) return UsageError("prune takes at most one FOLDER");
    Text before;
    if (args.hasBefore && !ParseWhen(args.before, &before))
        return UsageError("--before " + args.before +
                          ": not a date (2026-12-01) or an age (7d, 12h)");
    int64_t only = 0;
    std::vector<HistorySurvey> surveys;
    if (int status = session.ReadSurveys(&only, &surveys); status >= 0) return status;
    std::map<int64_t, int64_t> seen; // per folder, surveys met so far, newest first
    std::vector<int64_t> remove;
    for (const HistorySurvey& s : surveys) {
        if (only != 0 && s.folder != only) continue;
        // With --keep 2, a folder's surveys rank 0, 1, 2, 3, and those ranked 2 and 3 go.
        const int64_t rank = seen[s.folder]++;
        if (args.keep >= 0 ? rank >= args.keep : s.When() < before) remove.push_back(s.id);
    }
    if (!remove.empty() && !store.Prune(remove)) return session.StoreFailure();
    WriteForPeople(1, "removed " + std::to_string(remove.size()) + " of " +
                          std::to_string(surveys.size()) + " surveys\n");
    return kExitOk;
}
