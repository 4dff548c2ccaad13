/*
 * Looks up two survey IDs and compares them in the order given, without looking at their dates.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"

int RunCompare(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    if (args.words.size() != 2) return UsageError("compare needs two survey IDs: OLD and NEW");
    if (int status = session.Open(false); status >= 0) return status;
    HistorySurvey older, newer;
    int status = 0;
    // A failed first lookup skips the second, so one message is printed.
    if (!session.SurveyId(args.words[0], &older, &status) ||
        !session.SurveyId(args.words[1], &newer, &status))
        return status;
    return session.Compare(older, newer);
}
