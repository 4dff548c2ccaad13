/*
 * Writes the latest survey of each folder, or of the folders named, as Prometheus metrics to a
 * file or to standard output. Folder words are resolved to ids first, then Latest picks the
 * surveys, and the stored lines of each are fed to one PrometheusMetrics. The text is put out
 * after the last survey was read, so a store failure on the way leaves no partial output.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "metrics/PrometheusMetrics.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "result/ResultFile.h"
#include "support/PersonText.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace {

// How the recorded survey went, as far as the history tells it: the exclusions are not kept.
SurveyFigures FiguresOf(const HistorySurvey& survey) {
    SurveyFigures figures;
    int64_t start = 0, end = 0;
    // A header whose times do not parse leaves seconds and endedAt at their defaults; the other
    // figures are still given.
    if (HeaderSeconds({survey.date, survey.startTime, survey.endTime}, &start, &end)) {
        figures.seconds = static_cast<double>(end - start);
        figures.endedAt = end;
    }
    figures.complete = !survey.stopped;
    figures.unreadable = survey.unreadable;
    return figures;
}

// The latest survey of each folder among `surveys` (newest first), each folder once, in the
// order of their paths; only those of `folders` when it is not empty.
std::vector<HistorySurvey> Latest(const std::vector<HistorySurvey>& surveys,
                                  const std::set<int64_t>& folders) {
    std::set<int64_t> seen;
    std::vector<HistorySurvey> latest;
    // insert gives true the first time a folder is met, and with the newest first that is its
    // latest survey. A stopped survey counts too and is marked as not complete.
    for (const HistorySurvey& s : surveys)
        if ((folders.empty() || folders.count(s.folder) > 0) && seen.insert(s.folder).second)
            latest.push_back(s);
    std::sort(latest.begin(), latest.end(),
              [](const HistorySurvey& a, const HistorySurvey& b) { return a.path < b.path; });
    return latest;
}

} // namespace

int RunMetrics(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    if (int status = session.Open(false); status >= 0) return status;
    std::vector<HistorySurvey> surveys;
    // With no history yet the list stays empty: without folder words an exposition of no surveys
    // is still written, with them FolderOf fails.
    if (!session.Missing() && !store.Surveys(&surveys)) return session.StoreFailure();
    std::set<int64_t> folders;
    for (const std::string& word : args.words) {
        Text folder;
        int64_t id = 0;
        int status = 0;
        if (!session.FolderOf(word, &folder, &id, &status)) return status;
        // A folder the history knows only as part of another folder's survey.
        if (std::none_of(surveys.begin(), surveys.end(),
                         [id](const HistorySurvey& s) { return s.folder == id; }))
            return session.NotFound("no survey of " + PersonText(folder) +
                                    " in the history, only of a folder above it (see list)");
        folders.insert(id);
    }
    // Without --depth the depth is 1 here, not the 3 that HistoryArguments starts with.
    PrometheusMetrics metrics(args.hasDepth ? args.depth : 1);
    for (const HistorySurvey& survey : Latest(surveys, folders)) {
        metrics.BeginSurvey(survey.path, FiguresOf(survey));
        // BeginSurvey must come before the lines, which carry no survey of their own.
        if (!store.Lines(survey.id, [&](TextView line) {
                metrics.AddLine(line);
                return true;
            }))
            return session.StoreFailure();
    }
    const std::string exposition = metrics.Exposition();
    if (!args.output.empty() && args.output != "-") {
        if (!SaveMetrics(args.output, exposition)) {
            // errno may be 0 after a failed save; EIO then stands in, so that the message has a
            // reason.
            const int reason = errno != 0 ? errno : EIO;
            Say("cannot write " + PersonText(BytesToText(args.output)) + ": " +
                PersonText(BytesToText(SaveProblemText(args.output, reason))));
            return kExitFailed;
        }
    } else if (!WriteAll(1, exposition)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        return kExitFailed;
    }
    // Told after the write succeeded, and the exit status stays kExitOk.
    if (metrics.LeftOut() > 0) Say(LeftOutNote(metrics.LeftOut()));
    return kExitOk;
}
