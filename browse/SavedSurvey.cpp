#include "browse/SavedSurvey.h"

// Stand-in until the reader lands.
SavedSurveyReading ReadSavedSurvey(const std::string& path, BrowseTree& tree) {
    tree.readOnly = true;
    SavedSurveyReading reading;
    reading.failure = path + ": cannot be read yet";
    return reading;
}
