#include "app/SlotModel.h"

#include "aftersurvey/OutputNames.h"
#include "report/MapEntries.h"

SlotModel::SlotModel() {
    for (int32_t& row : slotRow) row = kIdleRow;
}

bool SlotModel::AnySurvey() const {
    for (int32_t slot = 1; slot <= 4; ++slot)
        if (slotThread[slot]) return true;
    return false;
}

bool SlotModel::Listed(int32_t slot) const {
    for (int32_t row = 1; row <= 8; ++row)
        if (!settings.surveyPath[slot][row].empty()) return true;
    return false;
}

int32_t SlotModel::SlotOf(const FolderSurvey* survey) const {
    for (int32_t slot = 1; slot <= 4; ++slot)
        if (survey != nullptr && slotThread[slot].get() == survey) return slot;
    return 0;
}

std::unique_ptr<FolderSurvey> SlotModel::PrepareSurvey(int32_t slot, int32_t row) const {
    auto survey = std::make_unique<FolderSurvey>();
    survey->lines.FilePath = ResultFilePath(settings.basePath, slot, row);
    survey->cpu = settings.cpuChoice[slot];
    survey->folderPath = settings.surveyPath[slot][row];
    // The map page beside each report lists the largest files and kinds, tallied by the walk.
    if (!settings.htmlPath.empty()) {
        survey->files = std::make_unique<FileTally>();
        // The map page beside the report is built from the folders the walk keeps.
        survey->folderTree = std::make_unique<FolderTreeOutput>();
        // And the largest files it may hold, each in its folder.
        survey->mapFiles = std::make_unique<MapFilesOutput>(kMapEntries);
    }
    return survey;
}

AfterSurveyWants SlotModel::WantsOf(int32_t slot, int32_t row) const {
    AfterSurveyWants wants;
    wants.slot = slot;
    wants.row = row;
    wants.report = !settings.htmlPath.empty() && row >= 1 && row <= 8;
    wants.reportOptions = {settings.htmlPath, settings.openTree, settings.addDate,
                           settings.addTime};
    wants.mapBesideReport = true;
    wants.diffPage = true;
    return wants;
}
