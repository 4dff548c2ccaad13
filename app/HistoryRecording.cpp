/*
 * Moves an ended survey's lines into a queue that one background thread empties into the default
 * history. Take builds the Recording on the caller's side, so the thread never touches the
 * FolderSurvey, which may be freed as soon as the call returns. The mutex guards the queue and the
 * ending flag. The recorder is a function-local static: it is made at the first recording, and its
 * destructor at exit joins the thread once the queue is empty.
 */
#include "app/HistoryRecording.h"

#include "aftersurvey/RecordInHistory.h"
#include "platform/NameCodec.h"
#include "run/FolderSurvey.h"
#include "support/LineStore.h"
#include "support/PersonText.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Recording {
    LineStore lines;
    bool stopped = false;
    int64_t unreadable = 0;
    std::string diffPage;
};

// One thread records the window's surveys in the order they ended; at exit it finishes what it
// was given before the program ends.
class Recorder {
  public:
    ~Recorder() {
        {
            // Changed under the lock, or Run could test the flag just before the change, miss the
            // notify and sleep on while join waits.
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Add(Recording recording) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(recording));
        // The thread starts with the first recording and serves all later ones; after a failed
        // start the next Add tries again.
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // No thread to be had: recorded here, the window waiting for it this once.
                Recording now = std::move(queue_.front());
                // The queue holds just this recording, since without a thread each earlier one was
                // taken out here too.
                queue_.pop_front();
                Record(now);
                return;
            }
        }
        wake_.notify_all();
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            // Reached with an empty queue only when ending, so recordings still queued at exit are
            // written first.
            if (queue_.empty()) return;
            Recording recording = std::move(queue_.front());
            queue_.pop_front();
            // Released while the history is written, so Add can queue another survey meanwhile.
            lock.unlock();
            Record(recording);
            lock.lock();
        }
    }

    static void Record(const Recording& r) {
        RecordOutcome outcome;
        std::string why;
        if (!RecordInHistory(std::string(), r.lines, r.stopped, r.unreadable, &outcome, &why,
                             r.diffPage))
            WriteForPeople(
                2, "volumetra: cannot record the survey: " + PersonText(BytesToText(why)) + "\n");
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Recording> queue_;
    std::thread thread_;
    bool ending_ = false;
};

Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

void Take(FolderSurvey& survey, bool stopped, std::string diffPage) {
    // A survey that ran out of memory has no lines.
    if (survey.OutOfMemory() || survey.lines.Lines.empty()) return;
    Recording recording;
    recording.lines = std::move(survey.lines.Lines);
    // The move leaves the line container in an unspecified state; clearing makes it definitely
    // empty.
    survey.lines.Clear();
    recording.stopped = stopped;
    recording.unreadable = survey.Problems().Count();
    recording.diffPage = std::move(diffPage);
    TheRecorder().Add(std::move(recording));
}

} // namespace

void RecordWindowSurvey(FolderSurvey& survey, bool stopped, std::string diffPage) {
    Take(survey, stopped, std::move(diffPage));
}

void RecordClosingSurvey(FolderSurvey& survey) {
    // The walk must have ended before its lines are moved away.
    survey.WaitFor();
    Take(survey, true, std::string());
}
