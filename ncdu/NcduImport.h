// Reads ncdu's JSON export, as ncdu and gdu write it (plain, or compressed with zstd as ncdu 2.7
// writes it), into the result file that a survey of the same tree writes: the folders in the
// survey's order, each file folded into its folder's totals. The export is read front to back
// without recursion; only its folders are held, never its files.
#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <functional>
#include <string>

struct NcduImportReport {
    std::string failure; // why the export could not be read; empty when it was
    int saveError = 0;   // errno of a failed save of the result
    std::string program; // the export's progname
    int64_t folders = 0;
    int64_t files = 0;
    int64_t cappedFolders = 0; // folders whose sizes were capped at what a result holds
};

// Called now and then while reading, with the folders read so far.
using NcduImportProgress = std::function<void(int64_t folders)>;

// Reads the export at `input` ("-": standard input) and saves its result at `output`. False
// with report.failure or report.saveError set; nothing is then written under `output`.
bool ImportNcduExport(const std::string& input, const Text& output, NcduImportReport& report,
                      const NcduImportProgress& progress = nullptr);
