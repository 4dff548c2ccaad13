#include "aftersurvey/FinishSurvey.h"

#include "aftersurvey/RecordInHistory.h"
#include "metrics/PrometheusMetrics.h"
#include "platform/Console.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/HtmlReport.h"
#include "report/MapPage.h"
#include "report/MapResultBuilder.h"
#include "run/FolderSurvey.h"
#include "support/PersonText.h"

#include <cerrno>
#include <new>

namespace {

// "cannot write PATH: why", `error` being the errno of the failed save.
std::string CannotWrite(const Text& path, int error) {
    return "cannot write " + PersonText(path) + ": " +
           PersonText(BytesToText(SaveProblemText(TextToBytes(path), error)));
}

// The report of the survey's lines, under its slot and row's name.
void WriteReport(const FolderSurvey& survey, const AfterSurveyWants& wants,
                 AfterSurveyOutcome& outcome) {
    if (survey.OutOfMemory()) {
        // No lines to build a page from: the old page stays, as the old result does.
        outcome.report = PageOutcome::OutOfMemory;
        outcome.failures.push_back("cannot build the report: " + ReasonText(ENOMEM));
        return;
    }
    try {
        outcome.reportPath = HtmlReportPath(wants.reportOptions, wants.slot, wants.row);
        errno = 0;
        if (WriteHtmlReport(survey.lines, survey.folderPath, wants.reportOptions.openTree != 0,
                            outcome.reportPath)) {
            outcome.report = PageOutcome::Written;
            return;
        }
        const int reason = errno;
        outcome.report = PageOutcome::Failed;
        outcome.reportError = reason != 0 ? reason : EIO;
        outcome.failures.push_back(CannotWrite(outcome.reportPath, reason));
    } catch (const std::bad_alloc&) {
        // A page too large to build is lost; what comes after it must still go on.
        outcome.report = PageOutcome::OutOfMemory;
        outcome.failures.push_back("cannot build the report: " + ReasonText(ENOMEM));
    }
}

// The map page at outcome.mapPath, from the folders the walk kept when they are exact, else
// from the survey's lines in memory, so a result file that could not be saved still gets its
// page, as it gets its report.
void WriteMap(const FolderSurvey& survey, size_t budget, AfterSurveyOutcome& outcome) {
    try {
        MapResult result;
        errno = 0;
        const bool kept =
            survey.folderTree && survey.folderTree->Exact() && survey.lines.Count() > 0;
        if (kept ? !ReadMapResult(*survey.folderTree, survey.lines.Lines[0], result)
                 : !ReadMapResult(survey.lines, result)) {
            outcome.map = PageOutcome::Failed;
            outcome.mapError = errno != 0 ? errno : EIO;
            outcome.failures.push_back("the survey's own result cannot be mapped: " +
                                       result.report.failure);
            return;
        }
        std::vector<MapFile> files;
        if (survey.mapFiles) files = survey.mapFiles->Files();
        const MapPageFiles shown{survey.files.get(), survey.mapFiles ? &files : nullptr};
        if (WriteMapPage(result, shown, outcome.mapPath, budget)) {
            outcome.map = PageOutcome::Written;
            return;
        }
        const int reason = errno;
        outcome.map = PageOutcome::Failed;
        outcome.mapError = reason != 0 ? reason : EIO;
        outcome.failures.push_back(CannotWrite(BytesToText(outcome.mapPath), reason));
    } catch (const std::bad_alloc&) {
        outcome.map = PageOutcome::OutOfMemory;
        outcome.failures.push_back("cannot build the map page: " + ReasonText(ENOMEM));
    }
}

// The survey's figures for Prometheus at wants.metrics, from its lines in memory.
void WriteMetrics(const FolderSurvey& survey, bool stopped, const AfterSurveyWants& wants,
                  AfterSurveyOutcome& outcome) {
    try {
        PrometheusMetrics metrics(wants.metricsDepth);
        SurveyFigures figures;
        figures.seconds = survey.Seconds();
        figures.endedAt = survey.EndedAt();
        figures.complete = !stopped;
        figures.unreadable = survey.Problems().Count();
        figures.excluded = survey.FoldersExcluded() + survey.FilesExcluded();
        metrics.BeginSurvey(survey.folderPath, figures);
        for (TextView line : survey.lines.Lines) metrics.AddLine(line);
        errno = 0;
        if (SaveMetrics(wants.metrics, metrics.Exposition())) {
            outcome.metrics = PageOutcome::Written;
            outcome.metricsLeftOut = metrics.LeftOut();
            return;
        }
        const int reason = errno != 0 ? errno : EIO;
        outcome.metrics = PageOutcome::Failed;
        outcome.failures.push_back(CannotWrite(BytesToText(wants.metrics), reason));
    } catch (const std::bad_alloc&) {
        outcome.metrics = PageOutcome::OutOfMemory;
        outcome.failures.push_back("cannot build the metrics: " + ReasonText(ENOMEM));
    }
}

} // namespace

AfterSurveyOutcome FinishSurvey(const FolderSurvey& survey, bool stopped,
                                const AfterSurveyWants& wants) {
    AfterSurveyOutcome outcome;
    if (wants.report && !stopped) {
        WriteReport(survey, wants, outcome);
        if (wants.diffPage && !outcome.reportPath.empty())
            outcome.diffPage = TextToBytes(DiffPagePath(outcome.reportPath));
    }
    if (!wants.mapPage.empty())
        outcome.mapPath = wants.mapPage;
    else if (wants.mapBesideReport && outcome.report == PageOutcome::Written)
        outcome.mapPath = TextToBytes(MapPagePath(outcome.reportPath));
    if (!outcome.mapPath.empty()) WriteMap(survey, wants.mapEntries, outcome);
    if (!wants.metrics.empty() && !survey.OutOfMemory())
        WriteMetrics(survey, stopped, wants, outcome);
    if (wants.record) {
        RecordOutcome recorded;
        std::string why;
        if (!RecordInHistory(wants.history, survey.lines.Lines, stopped, survey.Problems().Count(),
                             &recorded, &why, outcome.diffPage)) {
            outcome.recordFailed = true;
            outcome.failures.push_back("cannot record the survey: " + PersonText(BytesToText(why)));
        }
    }
    return outcome;
}
