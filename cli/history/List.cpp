/*
 * Lists the recorded surveys, each with its change in occupied size since the one before it of the
 * same folder, as tab-separated rows or as lines for people. The changes are worked out first over
 * the whole list, then the rows are built into one string in the list's order and written at once.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "report/ComparisonText.h"
#include "support/EscapedText.h"
#include "support/PersonText.h"
#include "support/SizeText.h"

#include <cerrno>
#include <map>

int RunList(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    if (args.words.size() > 1) return UsageError("list takes at most one FOLDER");
    int64_t only = 0;
    std::vector<HistorySurvey> surveys;
    if (int status = session.ReadSurveys(&only, &surveys); status >= 0) return status;
    // The change since the survey of the same folder before it in time.
    std::map<int64_t, std::vector<size_t>> byFolder;
    // Surveys come newest first, so within a folder the next index is the next older survey.
    for (size_t i = 0; i < surveys.size(); ++i) byFolder[surveys[i].folder].push_back(i);
    std::vector<double> change(surveys.size(), 0);
    std::vector<bool> first(surveys.size(), false);
    for (const auto& [folder, indexes] : byFolder)
        for (size_t k = 0; k < indexes.size(); ++k) {
            // Occupied sizes of 500, 300 and 200 give changes of 200 and 100; the oldest has
            // nothing before it and is marked first.
            if (k + 1 == indexes.size())
                first[indexes[k]] = true;
            else
                change[indexes[k]] =
                    surveys[indexes[k]].occupied - surveys[indexes[k + 1]].occupied;
        }
    const bool tsv = args.compare.tsv;
    std::string out = tsv ? "id\tdate\toccupied\tchange\tstopped\tfolder\n" : "";
    for (size_t i = 0; i < surveys.size(); ++i) {
        const HistorySurvey& s = surveys[i];
        // Skipped here and not earlier, so that i still fits change and first.
        if (only != 0 && s.folder != only) continue;
        if (tsv) {
            out += std::to_string(s.id) + '\t' + IsoWhen(s.date, s.startTime) + '\t';
            AppendBytes(out, s.occupied);
            out += '\t';
            // The field stays empty for a first survey, since 0 would read as no change; its tab
            // is written either way.
            if (!first[i]) AppendBytes(out, change[i]);
            out += s.stopped ? "\t1\t" : "\t0\t";
            AppendEscapedUtf8(out, s.path);
            out += '\n';
            continue;
        }
        out += std::to_string(s.id) + "  " + PersonText(s.path) + "  " + WhenText(s) + "  " +
               SizeForPeople(s.occupied) + "  " +
               (first[i] ? std::string("-") : PersonText(SignedSizeText(change[i])));
        if (s.stopped) out += "  (stopped)";
        out += "\n";
    }
    if (!WriteForPeople(1, out)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        return kExitFailed;
    }
    return kExitOk;
}
