#include "report/ResultMapPage.h"

#include "report/MapPage.h"
#include "survey/SurveyResult.h"

bool WriteResultMapPage(const std::string& result, const std::string& page,
                        ResultReadReport& report) {
    // One read keeps all three sizes: occupied for the map, the other two for the hover.
    SurveyResult occupied, logical, stored;
    ResultReadReport logicalReport, storedReport;
    ResultReader occupiedReader(occupied, SizeKind::Occupied, report);
    ResultReader logicalReader(logical, SizeKind::Logical, logicalReport);
    ResultReader storedReader(stored, SizeKind::Stored, storedReport);
    if (!ReadResultFile(result, {&occupiedReader, &logicalReader, &storedReader}, report)) {
        if (report.failure.empty()) report.failure = "not a result file";
        return false;
    }
    return WriteMapPage(occupied, logical, stored, report, page);
}
