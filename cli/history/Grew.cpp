/*
 * Compares a folder's newest complete survey with its newest complete one at or before a given
 * time. The arguments are checked before the history is opened, and FolderOf ends the run where
 * there is no history yet, so the survey list is read from a history that exists.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "support/PersonText.h"

int RunGrew(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    if (args.words.size() != 1) return UsageError("grew needs one FOLDER");
    if (!args.hasSince) return UsageError("grew needs --since WHEN");
    Text when;
    if (!ParseWhen(args.since, &when))
        return UsageError("--since " + args.since +
                          ": not a date (2026-12-01) or an age (7d, 12h)");
    if (int status = session.Open(false); status >= 0) return status;
    Text folder;
    int64_t id = 0;
    int status = 0;
    if (!session.FolderOf(args.words[0], &folder, &id, &status)) return status;
    std::vector<HistorySurvey> surveys;
    if (!store.Surveys(&surveys)) return session.StoreFailure();
    // Newest first; stopped surveys are passed over.
    const HistorySurvey* latest = nullptr;
    const HistorySurvey* then = nullptr;
    const HistorySurvey* oldest = nullptr;
    // With surveys of 10, 5 and 1 December and a time on 6 December, latest is the 10th, then the
    // 5th and oldest the 1st.
    for (const HistorySurvey& s : surveys) {
        if (s.folder != id || s.stopped) continue;
        if (latest == nullptr) latest = &s;
        if (then == nullptr && s.When() <= when) then = &s;
        oldest = &s;
    }
    if (latest == nullptr) return session.NotFound(PersonText(folder) + " has no complete survey");
    // A time before the first survey is the caller's fault, but the help would not mend it.
    if (then == nullptr) {
        Say("no survey of " + PersonText(folder) + " at or before " + args.since +
            " (the first is of " + WhenText(*oldest) + ")");
        return kExitUsage;
    }
    // With a time after the latest survey both pointers are the same, and the survey is compared
    // with itself.
    return session.Compare(*then, *latest);
}
