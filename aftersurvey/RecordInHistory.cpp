/*
 * Adds an ended survey's lines to a history store and, when a page path is given, compares the
 * survey with the previous one kept there. RecordInHistory records first, because looking up the
 * previous survey needs the new id, then hands both ids to WriteHistoryComparisonPage, which reads
 * both surveys back from the store. A false return therefore does not prove the survey is missing
 * from the history: the page alone may have failed. Every false return leaves its reason in why.
 */
#include "aftersurvey/RecordInHistory.h"

#include "platform/DataFolder.h"
#include "platform/SaveTarget.h"
#include "report/ComparisonPage.h"
#include "result/ResultReader.h"
#include "result/SurveyComparison.h"
#include "result/SurveyResult.h"
#include "support/LineStore.h"

#include <cerrno>

bool WriteHistoryComparisonPage(HistoryStore& store, int64_t older, int64_t newer,
                                const std::string& page, std::string* why) {
    SurveyResult results[2];
    ResultReadReport reports[2];
    const int64_t ids[2] = {older, newer};
    for (int k = 0; k < 2; ++k) {
        ResultReader reader(results[k], SizeKind::Occupied, reports[k]);
        if (!store.Lines(ids[k], [&](TextView line) {
                reader.AddLine(line);
                return true;
            })) {
            *why = store.Failure();
            return false;
        }
        reader.Finish();
        if (!reports[k].failure.empty()) {
            *why = "survey " + std::to_string(ids[k]) + ": " + reports[k].failure;
            return false;
        }
    }
    // The order matters: index 0 is the older survey and index 1 the newer, whose cutShort flag
    // goes along.
    const SurveyComparison comparison(results[0], results[1], reports[1].cutShort);
    if (!WriteComparisonPage(comparison, SizeKind::Occupied, 20, page)) {
        *why = page + ": " + SaveProblemText(page, errno);
        return false;
    }
    return true;
}

bool RecordInHistory(const std::string& path, const LineStore& lines, bool stopped,
                     int64_t unreadable, RecordOutcome* outcome, std::string* why,
                     const std::string& diffPage) {
    std::string store = path;
    if (store.empty()) {
        store = DefaultHistoryPath();
        if (store.empty()) {
            *why = "no home folder to keep the history in";
            return false;
        }
        MakeDataFolders(store.substr(0, store.rfind('/')));
    }
    HistoryStore history;
    StoredResultLines source(lines);
    if (!history.Open(store, true) || !history.Record(source, stopped, unreadable, outcome)) {
        *why = store + ": " + history.Failure();
        return false;
    }
    // The survey is already recorded here, so having no page to write counts as success.
    if (diffPage.empty() || stopped || outcome->cutShort) return true;
    HistorySurvey previous;
    if (!history.PreviousSurvey(outcome->id, &previous)) {
        // An empty failure text tells "no previous survey" from a lookup that went wrong.
        if (history.Failure().empty()) return true;
        *why = store + ": " + history.Failure();
        return false;
    }
    return WriteHistoryComparisonPage(history, previous.id, outcome->id, diffPage, why);
}
