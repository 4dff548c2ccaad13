/*
 * Works out the history's real path, compares the given outputs with it and its companion files,
 * then compares the outputs pair by pair. The first clash ends the call, so one with the history
 * is told before one between outputs.
 */
#include "cli/OutputClash.h"

#include "cli/ProgramMessages.h"
#include "history/HistoryStore.h"
#include "platform/SameFile.h"
#include "platform/SaveTarget.h"

int RefuseClashingOutputs(const std::string& program, const std::vector<NamedOutput>& outputs,
                          const std::string& history) {
    const std::string store = history.empty() ? DefaultHistoryPath() : history;
    const std::string named = history.empty() ? "default: " + store : "--history " + history;
    // SQLite keeps its -wal, -shm and -journal beside the file the history's links lead to.
    std::string real = store, why;
    bool exists = false;
    // With a history h.db linked to /data/b.db, the guarded names start with /data/b.db. If the
    // links cannot be followed, the path as given is used.
    if (!store.empty() && !FindOpenTarget(store, {}, &real, &exists, &why)) real = store;
    auto refuse = [&](const std::string& message) {
        Say(program, message);
        return kExitUsage;
    };
    for (const NamedOutput& output : outputs) {
        if (output.path.empty() || store.empty()) continue;
        // The empty suffix stands for the history file itself.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            if (!NameOneFile(output.path, real + suffix)) continue;
            const std::string what =
                *suffix == '\0' ? "the history" : "the history's " + real + suffix;
            return refuse(output.option + " " + output.path + " is " + what + " (" + named + ")");
        }
    }
    // Starting k after i tests each pair once and no output against itself.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t k = i + 1; k < outputs.size(); ++k) {
            const NamedOutput& a = outputs[i];
            const NamedOutput& b = outputs[k];
            if (!a.path.empty() && !b.path.empty() && NameOneFile(a.path, b.path))
                return refuse(a.option + " " + a.path + " and " + b.option + " " + b.path +
                              " are one file");
        }
    return -1;
}
