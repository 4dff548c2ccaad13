/*
 * Writes a recorded survey back out as result lines, either to a file or to standard output.
 * HistoryStore::Lines drives both ways by calling a lambda per line, and the lambda stops it by
 * returning false when a write fails. Since Lines returns false for that as well as for a store
 * failure, the `written` flag tells the two apart.
 */
#include "cli/history/HistorySubcommands.h"

#include "cli/ProgramMessages.h"
#include "platform/Console.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "platform/SaveTarget.h"
#include "support/EscapedText.h"
#include "support/LineFileWriter.h"
#include "support/PersonText.h"

#include <cerrno>

int RunShow(HistorySession& session) {
    const HistoryArguments& args = session.Args();
    HistoryStore& store = session.Store();
    if (args.words.size() != 1) return UsageError("show needs one survey ID");
    if (int status = session.Open(false); status >= 0) return status;
    HistorySurvey survey;
    int status = 0;
    if (!session.SurveyId(args.words[0], &survey, &status)) return status;
    if (!args.output.empty() && args.output != "-") {
        LineFileWriter writer;
        bool written = writer.Open(BytesToText(args.output));
        // errno is copied right after the call that set it, since later calls may overwrite it.
        int reason = errno;
        if (written && !store.Lines(survey.id, [&](TextView line) {
                if (writer.Write(line)) return true;
                reason = errno;
                written = false;
                return false;
            }))
            if (written) return session.StoreFailure();
        if (written) {
            // Reached only when every line was written, so a partial result is not committed.
            written = writer.Commit();
            reason = errno;
        }
        if (!written) {
            Say("cannot write " + PersonText(BytesToText(args.output)) + ": " +
                PersonText(BytesToText(SaveProblemText(args.output, reason))));
            return kExitFailed;
        }
        return kExitOk;
    }
    std::string out;
    bool written = true;
    if (!store.Lines(survey.id,
                     [&](TextView line) {
                         AppendEscapedUtf8(out, line);
                         out += '\n';
                         // Output goes out in chunks of at least 65536 bytes, which keeps a large
                         // survey from being held in memory whole.
                         if (out.size() >= (1 << 16)) {
                             written = WriteForPeople(1, out);
                             out.clear();
                         }
                         return written;
                     }) &&
        written)
        return session.StoreFailure();
    // Writes the rest, less than one chunk. After a failed write nothing more is tried.
    if (!written || !WriteForPeople(1, out)) {
        Say("cannot write to standard output: " + ReasonText(errno));
        return kExitFailed;
    }
    return kExitOk;
}
