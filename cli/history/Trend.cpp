/*
 * Shows how one folder's size and counts went over the surveys that cover it, as a table or
 * tab-separated, and on request as an HTML page of its subtree. Surveys of the folder itself or of
 * an ancestor are put in order oldest first, then FolderTrend gives a point for each that holds
 * the folder. The page is built from a second query, SubtreeTrend, over those same surveys. Both
 * outputs are attempted even if the first cannot be written.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/TrendPage.h"
#include "support/PersonText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

int RunTrend(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    if (args.words.size() != 1) return UsageError("trend needs one PATH");
    Text since;
    if (args.hasSince && !ParseWhen(args.since, &since))
        return UsageError("--since " + args.since +
                          ": not a date (2026-12-01) or an age (7d, 12h)");
    if (args.hasDepth && args.compare.page.empty())
        return UsageError("--depth goes with --html PAGE");
    if (int status = session.Open(false); status >= 0) return status;
    Text folder;
    int64_t id = 0;
    int status = 0;
    if (!session.FolderOf(args.words[0], &folder, &id, &status)) return status;
    std::vector<int64_t> ancestors;
    std::vector<HistorySurvey> all, covering;
    if (!store.AncestorsOf(id, &ancestors) || !store.Surveys(&all)) return session.StoreFailure();
    // Surveys lists newest first, so walking it backwards makes `covering` and the points run from
    // oldest to newest. The code below relies on that when it takes points.back() as the latest.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (std::find(ancestors.begin(), ancestors.end(), it->folder) != ancestors.end() &&
            (!args.hasSince || it->When() >= since))
            covering.push_back(*it);
    std::vector<TrendPoint> points;
    if (!store.FolderTrend(id, covering, &points)) return session.StoreFailure();
    if (points.empty())
        return session.NotFound("no survey holds " + PersonText(folder) +
                                (args.hasSince ? " since " + args.since : std::string()));
    // The first complete survey after the last that holds the folder, if any: it was gone there.
    const HistorySurvey* gone = nullptr;
    // Walks back from the newest survey to the one of the last point, overwriting `gone` on the
    // way, so the earliest complete one stays. With surveys 1 to 4 and points for 1 and 2, it
    // meets 4, then 3, and keeps 3; if 3 was stopped, it keeps 4. A stopped survey proves nothing,
    // as it may not have reached the folder. The pointer leads into `covering`, which must not
    // change from here on.
    for (auto it = covering.rbegin(); it != covering.rend() && it->id != points.back().survey; ++it)
        if (!it->stopped) gone = &*it;
    const bool tsv = args.compare.tsv;
    std::string out = tsv ? "date\toccupied\tfiles\tfolders\tsurvey\tstatus\n"
                          : "date                     occupied      files    folders  survey\n";
    for (const TrendPoint& p : points) {
        if (tsv) {
            out += IsoWhen(p.date, p.startTime) + '\t';
            AppendBytes(out, p.info.totalOccupiedSize);
            out += '\t' + std::to_string(p.info.totalFileCount) + '\t' +
                   std::to_string(p.info.totalFolderCount) + '\t' + std::to_string(p.survey) +
                   "\tpresent\n";
            continue;
        }
        Text date = p.date;
        // Dates are stored with dots, and people are shown dashes: 2026.12.01 becomes 2026-12-01.
        std::replace(date.begin(), date.end(), u'.', u'-');
        char row[160];
        std::snprintf(row, sizeof row, "%s %s  %15.0f  %9d  %9d  %lld\n", PersonText(date).c_str(),
                      PersonText(p.startTime).c_str(), p.info.totalOccupiedSize,
                      p.info.totalFileCount, p.info.totalFolderCount,
                      static_cast<long long>(p.survey));
        out += row;
    }
    if (gone != nullptr && tsv)
        out += IsoWhen(gone->date, gone->startTime) + "\t0\t0\t0\t" + std::to_string(gone->id) +
               "\tgone\n";
    else if (gone != nullptr)
        out += WhenText(*gone) + "  gone (survey " + std::to_string(gone->id) + ")\n";
    bool failed = false;
    if (!WriteForPeople(1, out)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        failed = true;
    }
    if (!args.compare.page.empty()) {
        // The page covers the surveys that hold the folder, and the one it was gone in.
        std::vector<HistorySurvey> holding;
        // Runs parallel to `holding`: when[k] labels the value that SubtreeTrend puts at index k
        // of each folder, so both must be filled together.
        std::vector<Text> when;
        for (const HistorySurvey& s : covering)
            if (&s == gone || std::any_of(points.begin(), points.end(),
                                          [&](const TrendPoint& p) { return p.survey == s.id; })) {
                holding.push_back(s);
                Text date = s.date;
                std::replace(date.begin(), date.end(), u'.', u'-');
                when.push_back(date + u" " + s.startTime);
            }
        TrendFolder top;
        if (!store.SubtreeTrend(id, args.depth, holding, &top)) return session.StoreFailure();
        // SubtreeTrend names the top by its dictionary entry alone; the page gets the text that
        // FolderOf gave.
        top.name = folder;
        if (!WriteTrendPage(top, when, args.compare.page)) {
            // Saved before the message is built, as building it may change errno.
            const int reason = errno;
            Say("cannot write " + PersonText(BytesToText(args.compare.page)) + ": " +
                PersonText(BytesToText(SaveProblemText(args.compare.page, reason))));
            failed = true;
        }
    }
    return failed ? kExitFailed : kExitOk;
}
