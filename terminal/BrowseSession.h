// The browser at work: the current folder's rows on the screen, kept fresh while a survey
// fills the tree, and every key a person presses, until they quit or a stop signal comes.
#pragma once

#include "browse/BrowseTree.h"
#include "browse/TreeSurvey.h"

#include <functional>
#include <string>

class BrowseScreen;

// What the session browses and how it surveys again.
struct BrowseSetup {
    BrowseTree* tree = nullptr;
    TreeSurvey* survey = nullptr; // the first survey, running or ended; none for a saved one
    TreeSurveyOptions options;    // for a folder surveyed again
    std::string history;          // the history to find growth in; "" the default one
    std::string note;             // told on the screen first: what reading a saved survey found
    // Called once as the first survey ends; what it returns is told on the screen.
    std::function<std::string()> surveyEnded;
};

// Runs the browser on `screen` until `q` or a stop signal; a survey still running is asked to
// stop, not waited for.
void RunBrowseSession(BrowseScreen& screen, const BrowseSetup& setup);
