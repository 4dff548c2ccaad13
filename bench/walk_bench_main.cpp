// Surveys a folder without writing anything, with or without the largest files and kinds of
// files tallied, so the benchmark can time what the tally adds to the walk alone:
// volumetra-walk-bench [--tally] [--threads N] FOLDER
#include "platform/NameCodec.h"
#include "platform/Processors.h"
#include "run/FolderSurvey.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    bool tally = false;
    int threads = 0;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--tally")
            tally = true;
        else if (word == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else
            folder = word;
    }
    if (folder.empty()) {
        std::fputs("usage: volumetra-walk-bench [--tally] [--threads N] FOLDER\n", stderr);
        return 2;
    }
    if (folder.back() != '/') folder += '/';
    ReadProcessorMask();
    FolderSurvey survey;
    survey.folderPath = BytesToText(folder);
    survey.threads = threads;
    survey.lines.FilePath = u"/dev/null";
    if (tally) survey.files = std::make_unique<FileTally>();
    survey.Start();
    survey.WaitFor();
    return survey.SaveError() == 0 ? 0 : 1;
}
