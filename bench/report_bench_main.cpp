// Writes the HTML report of a saved result file, so the benchmark can time report writing
// apart from the survey: volumetra-report-bench RESULT_FILE OUTPUT_FOLDER
#include "aftersurvey/OutputNames.h"
#include "platform/NameCodec.h"
#include "report/HtmlReport.h"
#include "result/ResultFile.h"
#include "support/PathHelpers.h"
#include "survey/FolderInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: volumetra-report-bench RESULT_FILE OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    ExtendStringList lines;
    errno = 0;
    if (!lines.LoadFromFile(BytesToText(argv[1])) || lines.Count() < 2) {
        // Too large to hold reads as ENOMEM, a file without folder lines as no reason at all.
        std::fprintf(stderr, "volumetra-report-bench: cannot read the result file %s%s%s\n",
                     argv[1], errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
        return 1;
    }
    // The surveyed folder is the name on the first folder line.
    const Text first = lines.LineAt(1);
    TextView rest;
    int32_t depth = 0;
    ReadDepth(first, &depth, &rest);
    FolderInfo top;
    ReadFolderLineLeniently(Text(rest), &top);

    HtmlReportOptions options;
    options.htmlPath = EnsureTrailingSeparator(BytesToText(argv[2]));
    if (!WriteHtmlReport(lines, top.name, false, HtmlReportPath(options, 1, 1))) {
        std::perror("volumetra-report-bench: cannot write the report");
        return 1;
    }
    return 0;
}
