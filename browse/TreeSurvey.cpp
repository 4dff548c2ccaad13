/*
 * Runs a folder survey whose walk reports each entry to an output that fills the browsed tree.
 */
#include "browse/TreeSurvey.h"

#include "browse/BrowseTreeOutput.h"
#include "platform/NameCodec.h"

TreeSurvey::TreeSurvey(BrowseTree& tree, const TreeSurveyOptions& options, EntryIndex folder)
    : output_(std::make_unique<BrowseTreeOutput>(tree, folder)) {
    survey_.exclusions = options.exclusions;
    survey_.countLinksOnce = options.countLinksOnce;
    survey_.threads = options.threads;
    survey_.view = output_.get();
    keepLines_ = options.keepLines;
}

TreeSurvey::~TreeSurvey() {
    // The walk must have ended before the members go, as its thread still uses output_.
    survey_.RequestStop();
    survey_.WaitFor();
}

void TreeSurvey::Start(const std::string& folderPath) {
    std::string path = folderPath;
    // "/home" becomes "/home/", an empty path "/".
    if (path.empty() || path.back() != '/') path += '/';
    survey_.folderPath = BytesToText(path);
    survey_.Start();
}

void TreeSurvey::WaitFor() {
    survey_.WaitFor();
    if (!keepLines_) survey_.lines.Clear();
}

int64_t TreeSurvey::UnreadableFolders() const {
    return survey_.Problems().Count();
}
