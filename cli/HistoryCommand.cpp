#include "cli/HistoryCommand.h"

#include "cli/CommandLine.h"
#include "cli/CompareCommand.h"
#include "cli/OutputClash.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/FileIO.h"
#include "platform/FileSize.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "report/ComparisonText.h"
#include "report/TrendPage.h"
#include "support/EscapedText.h"
#include "support/LineFileWriter.h"
#include "support/PathHelpers.h"
#include "support/PersonText.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"
#include "survey/ResultFile.h"
#include "survey/ResultReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char kProgram[] = "volumetra-history";

const char kUsage[] =
    "usage: volumetra-history [--history FILE] COMMAND [ARGUMENTS]\n"
    "\n"
    "Keeps every survey in a history and tells how folders grew over time.\n"
    "\n"
    "commands:\n"
    "  record RESULT...          record result files, dated by their header lines\n"
    "  list [--tsv] [FOLDER]     the surveys, newest first: id, folder, date,\n"
    "                            occupied size and the change since the one before\n"
    "  show ID [--output FILE]   write survey ID back as its result file (without\n"
    "                            --output, its lines on standard output)\n"
    "  compare ID1 ID2           compare two surveys as volumetra-compare does\n"
    "  grew FOLDER --since WHEN  compare FOLDER's latest survey with its last one at\n"
    "                            or before WHEN\n"
    "  trend PATH [--since WHEN] [--tsv] [--html PAGE [--depth N]]\n"
    "                            a folder's occupied size, files and folders at each\n"
    "                            survey; --html writes the page of its subtree\n"
    "  prune --keep N | --before WHEN [FOLDER]\n"
    "                            remove older surveys and give their space back\n"
    "  check                     check the history's integrity\n"
    "\n"
    "  --history FILE  the history (default: $XDG_DATA_HOME/volumetra/history.sqlite)\n"
    "  --since WHEN    a date (2026-12-01, 2026-12-01T08:00, 2026-12-01T08:00Z in UTC)\n"
    "                  or an age (30m, 90min, 12h, 7d, 2w)\n"
    "  --output FILE   where show writes the result file\n"
    "  --top N         compare, grew: list at most N places (default 20)\n"
    "  --size KIND     compare, grew: logical, stored or occupied (default)\n"
    "  --tsv           compare, grew: one tab-separated line per folder; list, trend: one\n"
    "                  per survey, sizes in bytes and dates as 2026-12-01T02:00:00\n"
    "  --html FILE     compare, grew: also write the comparison page; trend: the page\n"
    "  --strict        compare, grew: status 1 when a survey is damaged or cut short\n"
    "  --depth N       trend: levels of subfolders on the page (default 3)\n"
    "  --keep N        prune: keep the N newest surveys of each folder\n"
    "  --before WHEN   prune: remove the surveys before WHEN\n"
    "  --help          show this help\n"
    "  --version       show the version\n";

void Say(const std::string& message) {
    ::Say(kProgram, message);
}

int UsageError(const std::string& message) {
    return ::UsageError(kProgram, message, kUsage);
}

struct Arguments {
    std::string history;
    std::string command;
    std::vector<std::string> words;
    CompareOptions compare;
    bool comparisonOptions = false;
    std::string output;
    std::string since, before;
    bool hasSince = false, hasBefore = false;
    int64_t keep = -1;
    int32_t depth = 3;
    bool hasDepth = false;
};

bool WholeNumber(const std::string& value, int64_t low, int64_t high, int64_t* number) {
    if (value.empty() || value.size() > 12 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::stoll(value);
    return *number >= low && *number <= high;
}

// -1 to go on, else the exit status.
int Parse(int argc, char** argv, Arguments* args) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        std::string value, error;
        auto takeValue = [&](const std::string& name) {
            return TakeValue(argc, argv, &i, name, &value);
        };
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            if (args->command.empty())
                args->command = word;
            else
                args->words.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (AnswersHelpOrVersion(word, kProgram, kUsage)) {
            return kExitOk;
        } else if (word.rfind("--history", 0) == 0) {
            if (!takeValue("--history") || value.empty())
                return UsageError("--history needs a file name");
            args->history = value;
        } else if (word.rfind("--output", 0) == 0) {
            if (!takeValue("--output") || value.empty())
                return UsageError("--output needs a file name");
            args->output = value;
        } else if (word.rfind("--since", 0) == 0) {
            if (!takeValue("--since") || value.empty())
                return UsageError("--since needs a date (2026-12-01) or an age (7d, 12h)");
            args->since = value;
            args->hasSince = true;
        } else if (word.rfind("--before", 0) == 0) {
            if (!takeValue("--before") || value.empty())
                return UsageError("--before needs a date (2026-12-01) or an age (7d, 12h)");
            args->before = value;
            args->hasBefore = true;
        } else if (word.rfind("--keep", 0) == 0) {
            if (!takeValue("--keep") || !WholeNumber(value, 1, 1000000000, &args->keep))
                return UsageError("--keep needs a number of surveys, 1 or more");
        } else if (word.rfind("--depth", 0) == 0) {
            int64_t depth = 0;
            if (!takeValue("--depth") || !WholeNumber(value, 0, 64, &depth))
                return UsageError("--depth needs a number of levels from 0 to 64");
            args->depth = static_cast<int32_t>(depth);
            args->hasDepth = true;
        } else if (int taken = TakeCompareOutputOption(argc, argv, &i, &args->compare, &error);
                   taken != 0) {
            if (taken < 0) return UsageError(error);
            args->comparisonOptions = true;
        } else {
            return UsageError("unknown option " + word);
        }
    }
    return -1;
}

// Seconds since 1970 of a date and time in UTC (the proleptic Gregorian calendar).
int64_t UtcSeconds(const LocalTime& t) {
    const int64_t year = t.month <= 2 ? t.year - 1 : t.year;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t ofEra = year - era * 400;
    const int64_t dayOfYear = (153 * (t.month > 2 ? t.month - 3 : t.month + 9) + 2) / 5 + t.day - 1;
    const int64_t ofEra4 = ofEra * 365 + ofEra / 4 - ofEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + ofEra4 - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// Seconds in one of an age's units: m or min, h, d, w; 0 for anything else.
long long AgeUnit(const std::string& unit) {
    if (unit == "m" || unit == "min") return 60;
    if (unit == "h") return 3600;
    if (unit == "d") return 86400;
    if (unit == "w") return 604800;
    return 0;
}

// WHEN as the header's form "yyyy.mm.dd hh:nn:ss", which sorts as the time: a date (its start)
// with an optional time, local unless it ends in Z (UTC), or an age before now. False when it
// does not parse.
bool ParseWhen(std::string when, Text* out) {
    auto digits = [&](size_t at, size_t count, int* value) {
        if (at + count > when.size()) return false;
        int n = 0;
        for (size_t k = at; k < at + count; ++k) {
            if (when[k] < '0' || when[k] > '9') return false;
            n = n * 10 + (when[k] - '0');
        }
        *value = n;
        return true;
    };
    LocalTime t;
    const bool utc = when.size() > 10 && when.back() == 'Z';
    if (utc) when.pop_back();
    if (when.size() >= 10 && when[4] == '-' && when[7] == '-') {
        if (!digits(0, 4, &t.year) || !digits(5, 2, &t.month) || !digits(8, 2, &t.day) ||
            t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31)
            return false;
        if (when.size() > 10) {
            if (when[10] != 'T' && when[10] != ' ') return false;
            if (!digits(11, 2, &t.hour) || when.size() < 16 || when[13] != ':' ||
                !digits(14, 2, &t.minute) || t.hour > 23 || t.minute > 59)
                return false;
            if (when.size() > 16 && (when.size() != 19 || when[16] != ':' ||
                                     !digits(17, 2, &t.second) || t.second > 59))
                return false;
        }
        if (utc && !LocalTimeAt(UtcSeconds(t), &t)) return false;
    } else {
        if (utc) return false;
        const size_t unit = when.find_first_not_of("0123456789");
        if (unit == 0 || unit == std::string::npos || unit > 7) return false;
        const long long per = AgeUnit(when.substr(unit));
        if (per == 0) return false;
        t = LocalTimeAgo(std::stoll(when.substr(0, unit)) * per);
    }
    *out = Digits(t.year, 4) + u"." + Digits(t.month, 2) + u"." + Digits(t.day, 2) + u" " +
           Digits(t.hour, 2) + u":" + Digits(t.minute, 2) + u":" + Digits(t.second, 2);
    return true;
}

// The header's date and time as people write them: "2026-12-16 03:02:52".
std::string WhenText(const HistorySurvey& survey) {
    Text date = survey.date;
    std::replace(date.begin(), date.end(), u'.', u'-');
    return PersonText(date + u" " + survey.startTime);
}

// The header's date and time in ISO 8601, for scripts: "2026-12-16T03:02:52".
std::string IsoWhen(const Text& date, const Text& time) {
    Text when = date + u"T" + time;
    std::replace(when.begin(), when.end(), u'.', u'-');
    return PersonText(when);
}

void AppendBytes(std::string& out, double bytes) {
    char number[32];
    std::snprintf(number, sizeof number, "%.0f", bytes);
    out += number;
}

std::string SizeForPeople(double bytes) {
    Text unit;
    const Text number = SizeText(bytes, 0, unit);
    return PersonText(number + u" " + unit);
}

class Command {
  public:
    explicit Command(Arguments& args) : args_(args) {
        path_ = args.history.empty() ? DefaultHistoryPath() : args.history;
    }

    int Run();

  private:
    // Opens the history. A file that holds no history yet is no failure for commands that only
    // read, which then find nothing in it; no file at all is told, as it is most likely a typo.
    int Open(bool create);
    int StoreFailure() {
        Say(path_ + ": " + store_.Failure());
        return kExitFailed;
    }
    // A survey or folder the history does not hold: no usage fault, the history's answer.
    int NotFound(const std::string& message) {
        Say(message);
        return kExitFailed;
    }
    bool SurveyId(const std::string& word, HistorySurvey* survey, int* status);
    bool FolderOf(const std::string& word, Text* folder, int64_t* id, int* status);
    bool ReadSurvey(const HistorySurvey& survey, SizeKind kind, SurveyResult* result,
                    ResultReadReport* report);
    int Compare(const HistorySurvey& older, const HistorySurvey& newer);

    int Record();
    bool AlreadyRecorded(const std::string& file, int64_t* id);
    int ReadSurveys(int64_t* only, std::vector<HistorySurvey>* surveys);
    int List();
    int Show();
    int CompareIds();
    int Grew();
    int Trend();
    int Prune();
    int Check();

    Arguments& args_;
    std::string path_;
    HistoryStore store_;
    bool missing_ = false;
};

int Command::Open(bool create) {
    if (path_.empty()) {
        Say("no home folder to keep the history in: give --history FILE");
        return kExitFailed;
    }
    if (create && args_.history.empty()) MakeDataFolders(path_.substr(0, path_.rfind('/')));
    // Every command but record and prune only reads, and so writes and makes nothing.
    const bool reading = args_.command != "record" && args_.command != "prune";
    if (reading ? store_.OpenToRead(path_) : store_.Open(path_, create)) return -1;
    if (!create && store_.Missing()) {
        if (reading && FileSizeOf(path_) < 0) {
            Say("no history at " + path_);
            return kExitFailed;
        }
        missing_ = true;
        return -1;
    }
    return StoreFailure();
}

bool Command::SurveyId(const std::string& word, HistorySurvey* survey, int* status) {
    int64_t id = 0;
    if (!WholeNumber(word, 1, INT64_MAX / 10, &id)) {
        *status = UsageError(word + ": not a survey id (the first number of each line of list)");
        return false;
    }
    if (missing_ || !store_.Survey(id, survey)) {
        if (!missing_ && !store_.Failure().empty()) {
            *status = StoreFailure();
            return false;
        }
        *status = NotFound("no survey " + word + " in " + path_);
        return false;
    }
    return true;
}

bool Command::FolderOf(const std::string& word, Text* folder, int64_t* id, int* status) {
    *folder = AbsoluteFolder(BytesToText(word), BytesToText(CurrentFolder()));
    *id = 0;
    if (!missing_ && !store_.FolderOf(*folder, id)) {
        *status = StoreFailure();
        return false;
    }
    if (*id == 0) {
        *status = NotFound(PersonText(*folder) + " was never surveyed (see list)");
        return false;
    }
    return true;
}

bool Command::ReadSurvey(const HistorySurvey& survey, SizeKind kind, SurveyResult* result,
                         ResultReadReport* report) {
    ResultReader reader(*result, kind, *report);
    if (!store_.Lines(survey.id, [&](TextView line) {
            reader.AddLine(line);
            return true;
        }))
        return false;
    reader.Finish();
    return report->failure.empty();
}

int Command::Compare(const HistorySurvey& older, const HistorySurvey& newer) {
    SurveyResult results[2];
    ResultReadReport reports[2];
    const HistorySurvey* surveys[2] = {&older, &newer};
    for (int k = 0; k < 2; ++k) {
        if (!ReadSurvey(*surveys[k], args_.compare.size, &results[k], &reports[k])) {
            Say("survey " + std::to_string(surveys[k]->id) + ": " +
                (reports[k].failure.empty() ? store_.Failure() : reports[k].failure));
            return kExitFailed;
        }
    }
    return CompareResults(kProgram, "survey " + std::to_string(older.id), results[0], reports[0],
                          "survey " + std::to_string(newer.id), results[1], reports[1],
                          args_.compare);
}

// The lines of a result file, for recording.
class FileLines : public ResultLines {
  public:
    bool Open(const std::string& path, std::string* why) {
        if (!reader_.Open(path)) {
            *why = reader_.Failure();
            return false;
        }
        if (reader_.Empty()) {
            *why = "empty";
            return false;
        }
        return true;
    }
    bool Next(TextView* line, bool* cut) override {
        if (!reader_.Next(&line_, cut)) return false;
        *line = line_;
        return true;
    }
    std::string Failure() const override { return reader_.Failure(); }

  private:
    ResultFileReader reader_;
    Text line_;
};

// Whether `file` was recorded already: a survey with the same date, start and end holds the
// very same lines, header and surveyed folder first. Only such a survey is read back, and only
// as far as it agrees, so a new result costs a look at its header.
bool Command::AlreadyRecorded(const std::string& file, int64_t* id) {
    FileLines header;
    std::string why;
    TextView line;
    bool cut = false;
    ResultHeader wanted;
    std::vector<HistorySurvey> surveys;
    if (!header.Open(file, &why) || !header.Next(&line, &cut) || !ParseHeader(line, &wanted) ||
        !store_.Surveys(&surveys))
        return false;
    for (const HistorySurvey& s : surveys) {
        if (s.date != wanted.date || s.startTime != wanted.startTime || s.endTime != wanted.endTime)
            continue;
        FileLines lines;
        if (!lines.Open(file, &why)) return false;
        bool same = true;
        store_.Lines(s.id, [&](TextView stored) {
            same = lines.Next(&line, &cut) && line == stored;
            return same;
        });
        if (same && store_.Failure().empty() && !lines.Next(&line, &cut) &&
            lines.Failure().empty()) {
            *id = s.id;
            return true;
        }
    }
    return false;
}

int Command::Record() {
    if (args_.words.empty()) return UsageError("record needs the result files to record");
    if (int status = Open(true); status >= 0) return status;
    int status = kExitOk;
    for (const std::string& file : args_.words) {
        if (int64_t id = 0; AlreadyRecorded(file, &id)) {
            WriteForPeople(1, file + ": already recorded as survey " + std::to_string(id) + "\n");
            continue;
        }
        FileLines lines;
        std::string why;
        if (!lines.Open(file, &why)) {
            Say(file + ": " + why);
            status = kExitFailed;
            continue;
        }
        RecordOutcome outcome;
        if (!store_.Record(lines, false, -1, &outcome)) {
            const std::string& failure = store_.Failure();
            if (failure.rfind("cannot record", 0) == 0) return StoreFailure();
            Say(file + ": " + failure);
            status = kExitFailed;
            continue;
        }
        if (outcome.badLines > 0 || outcome.leftOut > 0) {
            Say(file + ": " + std::to_string(outcome.badLines) + " lines did not parse; they and " +
                std::to_string(outcome.leftOut) + " folders below or repeated were left out");
            status = kExitFailed;
        }
        if (outcome.cutShort) Say(file + ": the result is cut short; recorded as stopped");
        WriteForPeople(1, "recorded " + file + " as survey " + std::to_string(outcome.id) + " of " +
                              PersonText(outcome.path) + " (" + std::to_string(outcome.lines) +
                              " folders, " + std::to_string(outcome.kept) + " kept)\n");
    }
    return status;
}

// Opens the history and reads its surveys, and the id of the FOLDER given, if any (else 0);
// -1 to go on, or the exit status to end with (0 where nothing is recorded yet).
int Command::ReadSurveys(int64_t* only, std::vector<HistorySurvey>* surveys) {
    if (int status = Open(false); status >= 0) return status;
    if (!args_.words.empty()) {
        Text folder;
        int status = 0;
        if (!FolderOf(args_.words[0], &folder, only, &status)) return status;
    }
    if (missing_) return kExitOk;
    if (!store_.Surveys(surveys)) return StoreFailure();
    return -1;
}

int Command::List() {
    if (args_.words.size() > 1) return UsageError("list takes at most one FOLDER");
    int64_t only = 0;
    std::vector<HistorySurvey> surveys;
    if (int status = ReadSurveys(&only, &surveys); status >= 0) return status;
    // The change since the survey of the same folder before it in time.
    std::map<int64_t, std::vector<size_t>> byFolder;
    for (size_t i = 0; i < surveys.size(); ++i) byFolder[surveys[i].folder].push_back(i);
    std::vector<double> change(surveys.size(), 0);
    std::vector<bool> first(surveys.size(), false);
    for (const auto& [folder, indexes] : byFolder)
        for (size_t k = 0; k < indexes.size(); ++k) {
            if (k + 1 == indexes.size())
                first[indexes[k]] = true;
            else
                change[indexes[k]] =
                    surveys[indexes[k]].occupied - surveys[indexes[k + 1]].occupied;
        }
    const bool tsv = args_.compare.tsv;
    std::string out = tsv ? "id\tdate\toccupied\tchange\tstopped\tfolder\n" : "";
    for (size_t i = 0; i < surveys.size(); ++i) {
        const HistorySurvey& s = surveys[i];
        if (only != 0 && s.folder != only) continue;
        if (tsv) {
            out += std::to_string(s.id) + '\t' + IsoWhen(s.date, s.startTime) + '\t';
            AppendBytes(out, s.occupied);
            out += '\t';
            if (!first[i]) AppendBytes(out, change[i]);
            out += s.stopped ? "\t1\t" : "\t0\t";
            AppendEscapedUtf8(out, s.path);
            out += '\n';
            continue;
        }
        out += std::to_string(s.id) + "  " + PersonText(s.path) + "  " + WhenText(s) + "  " +
               SizeForPeople(s.occupied) + "  " +
               (first[i] ? std::string("-") : PersonText(SignedSizeText(change[i])));
        if (s.stopped) out += "  (stopped)";
        out += "\n";
    }
    if (!WriteForPeople(1, out)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        return kExitFailed;
    }
    return kExitOk;
}

int Command::Show() {
    if (args_.words.size() != 1) return UsageError("show needs one survey ID");
    if (int status = Open(false); status >= 0) return status;
    HistorySurvey survey;
    int status = 0;
    if (!SurveyId(args_.words[0], &survey, &status)) return status;
    if (!args_.output.empty() && args_.output != "-") {
        LineFileWriter writer;
        bool written = writer.Open(BytesToText(args_.output));
        int reason = errno;
        if (written && !store_.Lines(survey.id, [&](TextView line) {
                if (writer.Write(line)) return true;
                reason = errno;
                written = false;
                return false;
            }))
            if (written) return StoreFailure();
        if (written) {
            written = writer.Commit();
            reason = errno;
        }
        if (!written) {
            Say("cannot write " + PersonText(BytesToText(args_.output)) + ": " +
                PersonText(BytesToText(SaveProblemText(args_.output, reason))));
            return kExitFailed;
        }
        return kExitOk;
    }
    std::string out;
    bool written = true;
    if (!store_.Lines(survey.id,
                      [&](TextView line) {
                          AppendEscapedUtf8(out, line);
                          out += '\n';
                          if (out.size() >= (1 << 16)) {
                              written = WriteForPeople(1, out);
                              out.clear();
                          }
                          return written;
                      }) &&
        written)
        return StoreFailure();
    if (!written || !WriteForPeople(1, out)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        return kExitFailed;
    }
    return kExitOk;
}

int Command::CompareIds() {
    if (args_.words.size() != 2) return UsageError("compare needs two survey IDs: OLD and NEW");
    if (int status = Open(false); status >= 0) return status;
    HistorySurvey older, newer;
    int status = 0;
    if (!SurveyId(args_.words[0], &older, &status) || !SurveyId(args_.words[1], &newer, &status))
        return status;
    return Compare(older, newer);
}

int Command::Grew() {
    if (args_.words.size() != 1) return UsageError("grew needs one FOLDER");
    if (!args_.hasSince) return UsageError("grew needs --since WHEN");
    Text when;
    if (!ParseWhen(args_.since, &when))
        return UsageError("--since " + args_.since +
                          ": not a date (2026-12-01) or an age (7d, 12h)");
    if (int status = Open(false); status >= 0) return status;
    Text folder;
    int64_t id = 0;
    int status = 0;
    if (!FolderOf(args_.words[0], &folder, &id, &status)) return status;
    std::vector<HistorySurvey> surveys;
    if (!store_.Surveys(&surveys)) return StoreFailure();
    // Newest first; stopped surveys are passed over.
    const HistorySurvey* latest = nullptr;
    const HistorySurvey* then = nullptr;
    const HistorySurvey* oldest = nullptr;
    for (const HistorySurvey& s : surveys) {
        if (s.folder != id || s.stopped) continue;
        if (latest == nullptr) latest = &s;
        if (then == nullptr && s.When() <= when) then = &s;
        oldest = &s;
    }
    if (latest == nullptr) return NotFound(PersonText(folder) + " has no complete survey");
    if (then == nullptr)
        return UsageError("no survey of " + PersonText(folder) + " at or before " + args_.since +
                          " (the first is of " + WhenText(*oldest) + ")");
    return Compare(*then, *latest);
}

int Command::Trend() {
    if (args_.words.size() != 1) return UsageError("trend needs one PATH");
    Text since;
    if (args_.hasSince && !ParseWhen(args_.since, &since))
        return UsageError("--since " + args_.since +
                          ": not a date (2026-12-01) or an age (7d, 12h)");
    if (args_.hasDepth && args_.compare.page.empty())
        return UsageError("--depth goes with --html PAGE");
    if (int status = Open(false); status >= 0) return status;
    Text folder;
    int64_t id = 0;
    int status = 0;
    if (!FolderOf(args_.words[0], &folder, &id, &status)) return status;
    std::vector<int64_t> ancestors;
    std::vector<HistorySurvey> all, covering;
    if (!store_.AncestorsOf(id, &ancestors) || !store_.Surveys(&all)) return StoreFailure();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (std::find(ancestors.begin(), ancestors.end(), it->folder) != ancestors.end() &&
            (!args_.hasSince || it->When() >= since))
            covering.push_back(*it);
    std::vector<TrendPoint> points;
    if (!store_.FolderTrend(id, covering, &points)) return StoreFailure();
    if (points.empty())
        return NotFound("no survey holds " + PersonText(folder) +
                        (args_.hasSince ? " since " + args_.since : std::string()));
    // The first complete survey after the last that holds the folder, if any: it was gone there.
    const HistorySurvey* gone = nullptr;
    for (auto it = covering.rbegin(); it != covering.rend() && it->id != points.back().survey; ++it)
        if (!it->stopped) gone = &*it;
    const bool tsv = args_.compare.tsv;
    std::string out = tsv ? "date\toccupied\tfiles\tfolders\tsurvey\tstatus\n"
                          : "date                     occupied      files    folders  survey\n";
    for (const TrendPoint& p : points) {
        if (tsv) {
            out += IsoWhen(p.date, p.startTime) + '\t';
            AppendBytes(out, p.info.totalOccupiedSize);
            out += '\t' + std::to_string(p.info.totalFileCount) + '\t' +
                   std::to_string(p.info.totalFolderCount) + '\t' + std::to_string(p.survey) +
                   "\tpresent\n";
            continue;
        }
        Text date = p.date;
        std::replace(date.begin(), date.end(), u'.', u'-');
        char row[160];
        std::snprintf(row, sizeof row, "%s %s  %15.0f  %9d  %9d  %lld\n", PersonText(date).c_str(),
                      PersonText(p.startTime).c_str(), p.info.totalOccupiedSize,
                      p.info.totalFileCount, p.info.totalFolderCount,
                      static_cast<long long>(p.survey));
        out += row;
    }
    if (gone != nullptr && tsv)
        out += IsoWhen(gone->date, gone->startTime) + "\t0\t0\t0\t" + std::to_string(gone->id) +
               "\tgone\n";
    else if (gone != nullptr)
        out += WhenText(*gone) + "  gone (survey " + std::to_string(gone->id) + ")\n";
    bool failed = false;
    if (!WriteForPeople(1, out)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        failed = true;
    }
    if (!args_.compare.page.empty()) {
        // The page covers the surveys that hold the folder, and the one it was gone in.
        std::vector<HistorySurvey> holding;
        std::vector<Text> when;
        for (const HistorySurvey& s : covering)
            if (&s == gone || std::any_of(points.begin(), points.end(),
                                          [&](const TrendPoint& p) { return p.survey == s.id; })) {
                holding.push_back(s);
                Text date = s.date;
                std::replace(date.begin(), date.end(), u'.', u'-');
                when.push_back(date + u" " + s.startTime);
            }
        TrendFolder top;
        if (!store_.SubtreeTrend(id, args_.depth, holding, &top)) return StoreFailure();
        top.name = folder;
        if (!WriteTrendPage(top, when, args_.compare.page)) {
            const int reason = errno;
            Say("cannot write " + PersonText(BytesToText(args_.compare.page)) + ": " +
                PersonText(BytesToText(SaveProblemText(args_.compare.page, reason))));
            failed = true;
        }
    }
    return failed ? kExitFailed : kExitOk;
}

int Command::Prune() {
    if ((args_.keep >= 0) == args_.hasBefore)
        return UsageError("prune needs either --keep N or --before WHEN");
    if (args_.words.size() > 1) return UsageError("prune takes at most one FOLDER");
    Text before;
    if (args_.hasBefore && !ParseWhen(args_.before, &before))
        return UsageError("--before " + args_.before +
                          ": not a date (2026-12-01) or an age (7d, 12h)");
    int64_t only = 0;
    std::vector<HistorySurvey> surveys;
    if (int status = ReadSurveys(&only, &surveys); status >= 0) return status;
    std::map<int64_t, int64_t> seen; // per folder, surveys met so far, newest first
    std::vector<int64_t> remove;
    for (const HistorySurvey& s : surveys) {
        if (only != 0 && s.folder != only) continue;
        const int64_t rank = seen[s.folder]++;
        if (args_.keep >= 0 ? rank >= args_.keep : s.When() < before) remove.push_back(s.id);
    }
    if (!remove.empty() && !store_.Prune(remove)) return StoreFailure();
    WriteForPeople(1, "removed " + std::to_string(remove.size()) + " of " +
                          std::to_string(surveys.size()) + " surveys\n");
    return kExitOk;
}

int Command::Check() {
    if (!args_.words.empty()) return UsageError("check takes no arguments");
    if (int status = Open(false); status >= 0) return status;
    if (missing_) {
        Say(path_ + ": no history recorded yet");
        return kExitOk;
    }
    std::vector<std::string> problems;
    if (!store_.Check(&problems)) return StoreFailure();
    for (const std::string& problem : problems) Say(path_ + ": " + problem);
    if (!problems.empty()) return kExitFailed;
    std::vector<HistorySurvey> surveys;
    if (!store_.Surveys(&surveys)) return StoreFailure();
    WriteForPeople(1, "ok: " + std::to_string(surveys.size()) + " surveys\n");
    return kExitOk;
}

int Command::Run() {
    const std::string& c = args_.command;
    if (c.empty()) return UsageError("no COMMAND given");
    // Each option goes with the commands that take it.
    const bool comparing = c == "compare" || c == "grew";
    const bool onlyTsvOrPage = !args_.compare.strict && args_.compare.top == 20 &&
                               args_.compare.size == SizeKind::Occupied;
    if (args_.comparisonOptions && !comparing && !(c == "trend" && onlyTsvOrPage) &&
        !(c == "list" && onlyTsvOrPage && args_.compare.page.empty()))
        return UsageError("--top, --size, --tsv, --html and --strict go with compare and grew "
                          "(--tsv with list and trend, and --html with trend)");
    if (!args_.output.empty() && c != "show") return UsageError("--output goes with show");
    if (args_.hasSince && c != "grew" && c != "trend")
        return UsageError("--since goes with grew and trend");
    if ((args_.keep >= 0 || args_.hasBefore) && c != "prune")
        return UsageError("--keep and --before go with prune");
    if (args_.hasDepth && c != "trend") return UsageError("--depth goes with trend");
    if (int status =
            RefuseClashingOutputs(kProgram,
                                  {{"--output", args_.output == "-" ? std::string() : args_.output},
                                   {"--html", args_.compare.page}},
                                  args_.history);
        status >= 0)
        return status;
    if (c == "record") return Record();
    if (c == "list") return List();
    if (c == "show") return Show();
    if (c == "compare") return CompareIds();
    if (c == "grew") return Grew();
    if (c == "trend") return Trend();
    if (c == "prune") return Prune();
    if (c == "check") return Check();
    return UsageError("unknown command " + c);
}

} // namespace

int RunHistoryCommand(int argc, char** argv) {
    Arguments args;
    if (int status = Parse(argc, argv, &args); status >= 0) return status;
    Command command(args);
    return command.Run();
}
