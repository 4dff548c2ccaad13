/*
 * Turns the lines of surveys into gauges in the Prometheus text format. BeginSurvey comes before
 * the lines of each survey, which AddLine must get in their order, because a folder's path is put
 * together from the names of the lines above it. Folders of all surveys are collected together and
 * cut back to the shallowest when they grow past the cap. Exposition then puts the kept ones back
 * in the order they were met and writes them family by family.
 */
#include "metrics/PrometheusMetrics.h"

#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "result/FolderLine.h"
#include "support/ControlCharacters.h"

#include <algorithm>
#include <cstdio>

namespace {

// One family: its name, help and the figure each sample shows.
template <typename Figure> struct Family {
    const char* name;
    const char* help;
    Figure figure;
    const char* format = "%.0f"; // sizes and counts whole, durations to the millisecond
};

// "# HELP" and "# TYPE" of a gauge.
void AppendHead(std::string& out, const char* name, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    // Written without escaping, so a help text must hold no backslash or line feed.
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " gauge\n";
}

void AppendNumber(std::string& out, double value, const char* format) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

} // namespace

// Escapes twice over: once so that a carried byte can be told from a name that spells one, and
// once for the quoted label. The carried byte 0xE9 is written \\xe9 and read back as \xe9, while a
// real backslash is written as four and read back as two.
void AppendLabelValue(std::string& out, TextView path) {
    static const char kHex[] = "0123456789abcdef";
    // Runs without a character to escape go out as the name codec encodes them.
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i];
        const int byte = CarriedByte(path, i);
        const bool lineFeed = unit == u'\n' || CarriedControl(path, i) == u'\n';
        if (byte < 0 && !lineFeed && unit != u'\\' && unit != u'"') continue;
        // Converted a run at a time, as going unit by unit would split surrogate pairs.
        out += TextToBytes(path.substr(start, i - start));
        start = i + 1;
        if (byte >= 0) {
            // \xNN, its backslash escaped once more by the format.
            out += "\\\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if (lineFeed) {
            out += "\\n";
        } else if (unit == u'\\') {
            out += "\\\\\\\\"; // doubled, then each escaped
        } else {
            out += "\\\"";
        }
    }
    out += TextToBytes(path.substr(start));
}

PrometheusMetrics::PrometheusMetrics(int32_t depth, size_t most) : depth_(depth), most_(most) {}

void PrometheusMetrics::BeginSurvey(TextView root, const SurveyFigures& figures) {
    Survey survey;
    AppendLabelValue(survey.root, root);
    survey.figures = figures;
    surveys_.push_back(std::move(survey));
    // The path and the skipped branch of the last survey must not reach into this one. The
    // collected folders and their counts run on, so the cap is shared by all surveys.
    chain_.clear();
    header_ = true;
    skipBelow_ = -1;
}

void PrometheusMetrics::AddLine(TextView line) {
    // The first line after BeginSurvey is its header and is dropped unread. Lines before any
    // survey are dropped too, so the survey number stored below is valid.
    if (header_ || surveys_.empty()) {
        header_ = false;
        return;
    }
    TextView rest;
    const int32_t depth = StrictDepth(line, &rest);
    if (depth < 0) return;
    // After a folder was refused at depth 3, lines at depth 4 or more are below it and are skipped
    // with it; the first at 3 or less ends the skip.
    if (skipBelow_ >= 0) {
        if (depth > skipBelow_) return;
        skipBelow_ = -1;
    }
    // Returns before seen_ is raised, so folders beyond the depth limit do not count as left out.
    if (depth > depth_) return;
    // A line may lie at most one level below the one before, and only the first folder of a survey
    // may be at depth 0.
    FolderInfo info;
    // A folder whose parent is missing or whose line is damaged has no path to name it by.
    if (static_cast<size_t>(depth) > chain_.size() || (depth == 0) != chain_.empty() ||
        !ParseFolderLine(rest, &info)) {
        skipBelow_ = depth;
        return;
    }
    // Cuts the chain back to the parent: with three names held, a line at depth 1 keeps the first
    // and adds its own. The names are joined as they are, so they must bring their own separators.
    chain_.resize(static_cast<size_t>(depth));
    chain_.push_back(std::move(info.name));
    Text path;
    for (const Text& name : chain_) path += name;
    Folder folder;
    folder.order = met_++;
    folder.depth = depth;
    folder.survey = static_cast<uint32_t>(surveys_.size() - 1);
    AppendLabelValue(folder.path, path);
    folder.logical = info.totalSize;
    folder.stored = info.totalStoredSize;
    folder.occupied = info.totalOccupiedSize;
    folder.files = info.totalFileCount;
    folder.folders = info.totalFolderCount;
    folders_.push_back(std::move(folder));
    ++seen_;
    // Trimmed now and then, so a deep tree never holds more than twice the cap.
    if (folders_.size() >= 2 * std::max<size_t>(most_, 1)) Keep(most_);
}

void PrometheusMetrics::Keep(size_t most) {
    if (folders_.size() <= most) return;
    const auto shallower = [](const Folder& a, const Folder& b) {
        // Folders of equal depth are ranked by when they were met, which leaves no ties: trimming
        // several times on the way keeps the same folders as trimming once at the end.
        return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
    };
    // Only parts the folders to keep from the rest, which is cheaper than a sort but leaves them
    // in no useful order.
    std::nth_element(folders_.begin(), folders_.begin() + static_cast<ptrdiff_t>(most),
                     folders_.end(), shallower);
    folders_.resize(most);
}

int64_t PrometheusMetrics::LeftOut() const {
    // More than the cap may be held until the next trim. With a cap of 1000 and 1500 folders seen
    // and held, this gives 500 both before and after Exposition trims them.
    return seen_ - static_cast<int64_t>(std::min(folders_.size(), most_));
}

std::string PrometheusMetrics::Exposition() {
    Keep(most_);
    // Needed because Keep may have shuffled the folders.
    std::sort(folders_.begin(), folders_.end(),
              [](const Folder& a, const Folder& b) { return a.order < b.order; });
    using FolderFigure = double (*)(const Folder&);
    static const Family<FolderFigure> kFolderFamilies[] = {
        {"volumetra_folder_occupied_bytes",
         "Space the folder and everything below it take on disk, in whole clusters.",
         [](const Folder& f) { return f.occupied; }},
        {"volumetra_folder_logical_bytes",
         "Logical size of the files in the folder and below it, in bytes.",
         [](const Folder& f) { return f.logical; }},
        {"volumetra_folder_stored_bytes",
         "Bytes the file system stores for the files in the folder and below it.",
         [](const Folder& f) { return f.stored; }},
        {"volumetra_folder_files", "Files in the folder and below it.",
         [](const Folder& f) { return static_cast<double>(f.files); }},
        {"volumetra_folder_folders", "Folders below the folder.",
         [](const Folder& f) { return static_cast<double>(f.folders); }},
    };
    using SurveyFigure = double (*)(const SurveyFigures&);
    static const Family<SurveyFigure> kSurveyFamilies[] = {
        {"volumetra_survey_duration_seconds", "How long the survey took.",
         [](const SurveyFigures& s) { return s.seconds; }, "%.3f"},
        {"volumetra_survey_end_time_seconds", "When the survey ended, in seconds since 1970.",
         [](const SurveyFigures& s) { return static_cast<double>(s.endedAt); }},
        {"volumetra_survey_complete",
         "1 when the survey walked the whole tree, 0 when it was "
         "stopped or its result was cut short.",
         [](const SurveyFigures& s) { return s.complete ? 1.0 : 0.0; }},
        {"volumetra_survey_unreadable_folders",
         "Folders the survey could not read, each counted as empty.",
         [](const SurveyFigures& s) { return static_cast<double>(s.unreadable); }},
        {"volumetra_survey_excluded_entries", "Folders and files the survey's exclusions left out.",
         [](const SurveyFigures& s) { return static_cast<double>(s.excluded); }},
    };
    std::string out;
    // A guess of 96 bytes for a folder's sample in each of the five families; longer paths only
    // make the text grow.
    out.reserve(folders_.size() * 5 * 96 + 4096);
    // The format wants all samples of a family together under its head, so the folders are gone
    // through once for each family.
    for (const auto& family : kFolderFamilies) {
        AppendHead(out, family.name, family.help);
        for (const Folder& folder : folders_) {
            out += family.name;
            out += "{root=\"";
            // Root and path were escaped when they were collected and go out unchanged.
            out += surveys_[folder.survey].root;
            out += "\",path=\"";
            out += folder.path;
            out += "\"} ";
            AppendNumber(out, family.figure(folder), family.format);
            out += '\n';
        }
    }
    for (const auto& family : kSurveyFamilies) {
        AppendHead(out, family.name, family.help);
        for (const Survey& survey : surveys_) {
            const double value = family.figure(survey.figures);
            // The sample is left out, as a -1 would be read as a real value; the family's head
            // stays.
            if (value < 0) continue; // not known
            out += family.name;
            out += "{root=\"";
            out += survey.root;
            out += "\"} ";
            AppendNumber(out, value, family.format);
            out += '\n';
        }
    }
    return out;
}

std::string LeftOutNote(int64_t leftOut) {
    return std::to_string(leftOut) + " folders left out: one metrics file holds at most " +
           std::to_string(kMostMetricFolders) + " folders, the shallowest";
}

bool SaveMetrics(const std::string& path, const std::string& exposition) {
    FileSaver saver;
    // Commit is reached only when opening and writing both succeeded.
    return saver.Open(path) && saver.Write(exposition) && saver.Commit();
}
