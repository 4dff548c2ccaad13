/*
 * Opens a history, finds surveys and folders in it and reads stored surveys back, and parses and
 * prints the dates and sizes the subcommands use. Open comes first: it settles whether the file
 * holds a history, and the lookups consult missing_ before they ask the store. A step that fails
 * prints its message itself and hands back an exit status, so a caller just returns it. Stored
 * lines pass through a ResultReader to become a SurveyResult again, which Compare does for two
 * surveys.
 */
#include "cli/history/HistorySession.h"

#include "cli/ProgramMessages.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/FileSize.h"
#include "platform/NameCodec.h"
#include "result/ResultReader.h"
#include "support/PathHelpers.h"
#include "support/PersonText.h"
#include "support/SizeText.h"

#include <algorithm>
#include <cstdio>

namespace {

// Seconds since 1970 of a date and time in UTC (the proleptic Gregorian calendar).
int64_t UtcSeconds(const LocalTime& t) {
    // The year is taken to begin in March, so January and February belong to the year before and a
    // leap day falls at the very end.
    const int64_t year = t.month <= 2 ? t.year - 1 : t.year;
    // Division rounds toward zero, so a negative year is first moved down by 399 to land in the
    // right era of 400 years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t ofEra = year - era * 400;
    // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for
    // April, 61 for May.
    const int64_t dayOfYear = (153 * (t.month > 2 ? t.month - 3 : t.month + 9) + 2) / 5 + t.day - 1;
    const int64_t ofEra4 = ofEra * 365 + ofEra / 4 - ofEra / 100 + dayOfYear;
    // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
    // That January day has year 1969, era 4 and 135080 days into the era: 584388 + 135080 - 719468
    // = 0.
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

} // namespace

HistorySession::HistorySession(const HistoryArguments& args) : args_(args) {
    // The default may be empty when there is no home folder; Open tells that, as a constructor has
    // no status to return.
    path_ = args.history.empty() ? DefaultHistoryPath() : args.history;
}

int HistorySession::StoreFailure() {
    Say(path_ + ": " + store_.Failure());
    return kExitFailed;
}

int HistorySession::NotFound(const std::string& message) {
    Say(message);
    return kExitFailed;
}

int HistorySession::Open(bool create) {
    if (path_.empty()) {
        Say("no home folder to keep the history in: give --history FILE");
        return kExitFailed;
    }
    // Folders are made for the default path alone; the part before the last slash is the folder.
    if (create && args_.history.empty()) MakeDataFolders(path_.substr(0, path_.rfind('/')));
    // Every command but record and prune only reads, and so writes and makes nothing.
    const bool reading = args_.command != "record" && args_.command != "prune";
    if (reading ? store_.OpenToRead(path_) : store_.Open(path_, create)) return -1;
    // A file without a history sets missing_ and goes on. Where there is no file at all, a reading
    // command ends here, while prune goes on with missing_ set.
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

bool HistorySession::SurveyId(const std::string& word, HistorySurvey* survey, int* status) {
    int64_t id = 0;
    if (!WholeNumber(word, 1, INT64_MAX / 10, &id)) {
        *status = UsageError(word + ": not a survey id (the first number of each line of list)");
        return false;
    }
    // Survey gives false both for an unknown id and for a store fault; a failure text tells the
    // two apart.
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

bool HistorySession::FolderOf(const std::string& word, Text* folder, int64_t* id, int* status) {
    *folder = AbsoluteFolder(BytesToText(word), BytesToText(CurrentFolder()));
    *id = 0;
    // A missing history is not asked, so the id stays 0 and the folder is told as never surveyed.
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

bool HistorySession::ReadSurvey(const HistorySurvey& survey, SizeKind kind, SurveyResult* result,
                                ResultReadReport* report) {
    ResultReader reader(*result, kind, *report);
    if (!store_.Lines(survey.id, [&](TextView line) {
            reader.AddLine(line);
            return true;
        }))
        return false;
    // Finish must follow the last line and come before the look at the failure, as it completes
    // the reading.
    reader.Finish();
    return report->failure.empty();
}

int HistorySession::Compare(const HistorySurvey& older, const HistorySurvey& newer) {
    SurveyResult results[2];
    ResultReadReport reports[2];
    const HistorySurvey* surveys[2] = {&older, &newer};
    for (int k = 0; k < 2; ++k) {
        if (!ReadSurvey(*surveys[k], args_.compare.size, &results[k], &reports[k])) {
            // ReadSurvey fails for two reasons: an empty failure in the report means that the
            // store could not deliver the lines.
            Say("survey " + std::to_string(surveys[k]->id) + ": " +
                (reports[k].failure.empty() ? store_.Failure() : reports[k].failure));
            return kExitFailed;
        }
    }
    return CompareResults(ProgramName(), "survey " + std::to_string(older.id), results[0],
                          reports[0], "survey " + std::to_string(newer.id), results[1], reports[1],
                          args_.compare);
}

int HistorySession::ReadSurveys(int64_t* only, std::vector<HistorySurvey>* surveys) {
    if (int status = Open(false); status >= 0) return status;
    // *only is left alone when no folder is given, so callers must start it at 0. A folder named
    // in a missing history fails here, before the kExitOk below.
    if (!args_.words.empty()) {
        Text folder;
        int status = 0;
        if (!FolderOf(args_.words[0], &folder, only, &status)) return status;
    }
    if (missing_) return kExitOk;
    if (!store_.Surveys(surveys)) return StoreFailure();
    return -1;
}

bool WholeNumber(const std::string& value, int64_t low, int64_t high, int64_t* number) {
    // Twelve digits at most, leading zeros included, so std::stoll cannot overflow and throw,
    // whatever `high` is.
    if (value.empty() || value.size() > 12 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *number = std::stoll(value);
    return *number >= low && *number <= high;
}

bool ParseWhen(std::string when, Text* out) {
    auto digits = [&](size_t at, size_t count, int* value) {
        // Checked against the length first, so a short text fails instead of being read past its
        // end.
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
    // The length test lets "2026-12-01Z" count as UTC midnight, while a Z after an age stays in
    // its unit and is refused there.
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
            // After the minutes either nothing follows or exactly ":ss", which makes 19
            // characters.
            if (when.size() > 16 && (when.size() != 19 || when[16] != ':' ||
                                     !digits(17, 2, &t.second) || t.second > 59))
                return false;
        }
        // UtcSeconds reads t before LocalTimeAt overwrites it, so one variable can serve as both
        // source and target.
        if (utc && !LocalTimeAt(UtcSeconds(t), &t)) return false;
    } else {
        if (utc) return false;
        const size_t unit = when.find_first_not_of("0123456789");
        // One to seven digits must stand before the unit, which keeps the product far inside a
        // long long. "12h" has its unit at 2 and gives 12 * 3600 = 43200 seconds.
        if (unit == 0 || unit == std::string::npos || unit > 7) return false;
        const long long per = AgeUnit(when.substr(unit));
        if (per == 0) return false;
        t = LocalTimeAgo(std::stoll(when.substr(0, unit)) * per);
    }
    *out = Digits(t.year, 4) + u"." + Digits(t.month, 2) + u"." + Digits(t.day, 2) + u" " +
           Digits(t.hour, 2) + u":" + Digits(t.minute, 2) + u":" + Digits(t.second, 2);
    return true;
}

std::string IsoWhen(const Text& date, const Text& time) {
    Text when = date + u"T" + time;
    std::replace(when.begin(), when.end(), u'.', u'-');
    return PersonText(when);
}

void AppendBytes(std::string& out, double bytes) {
    char number[32];
    // No exponent and no decimals: 1.5e15 is written 1500000000000000.
    std::snprintf(number, sizeof number, "%.0f", bytes);
    out += number;
}

std::string SizeForPeople(double bytes) {
    return PersonText(SizeWithUnit(bytes, u" "));
}
