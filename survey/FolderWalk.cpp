#include "survey/FolderWalk.h"

#include "platform/FileAttributeBits.h"
#include "platform/NameCodec.h"
#include "support/TextHelpers.h"

#include <cerrno>

FolderWalk::FolderWalk(ExtendStringList& lines, int32_t clusterSize, const std::atomic<bool>& stop,
                       SurveyProgress& progress, SurveyProblems& problems, int32_t openLevels)
    : lines_(lines), clusterSize_(clusterSize), stop_(stop), progress_(progress),
      problems_(problems), openLevels_(openLevels) {}

FolderWalk::~FolderWalk() {
    for (size_t i = 0; i < depth_; ++i) CloseFolder(frames_[i]->fd);
}

FolderWalk::Frame& FolderWalk::Enter(const Text& name, uint32_t attributes, int32_t depth) {
    if (depth_ == frames_.size()) frames_.push_back(std::make_unique<Frame>());
    Frame& frame = *frames_[depth_++];
    frame.info = FolderInfo();
    frame.info.name = name;
    frame.info.attributes = attributes;
    frame.depth = depth;
    frame.next = 0;
    frame.fd = -1;
    frame.listing.Clear();
    frame.listing.clusterSize = clusterSize_;
    // The folder's place comes before everything below it; its line is filled in at the end.
    frame.lineIndex = lines_.Add(IntToText(depth));
    return frame;
}

// Records that the folder at `level` of the current path (0: the surveyed folder) could not be
// read, with its full path, which is only built here.
void FolderWalk::Report(size_t level, int reason) {
    Text path;
    for (size_t i = 0; i <= level; ++i) path += frames_[i]->info.name;
    problems_.Add(path, reason != 0 ? reason : EIO);
}

// Lists the folder and takes in its files at once; its subfolders are walked one by one after.
// An unreadable folder is simply empty.
void FolderWalk::ListInto(Frame& frame) {
    FolderInfo& info = frame.info;
    FilelistAccess& listing = frame.listing;
    if (frame.fd >= 0) {
        listing.ListForWalk(frame.fd, frame.device);
        if (listing.ReadError() != 0) Report(depth_ - 1, listing.ReadError());
    }
    const FilelistAccess::FileTotals& files = listing.Files();
    info.totalSize = files.size;
    info.totalStoredSize = files.storedSize;
    info.totalOccupiedSize = files.occupiedSize;
    info.fileCount = files.count;
    progress_.folders.fetch_add(1, std::memory_order_relaxed);
    progress_.files.fetch_add(files.count, std::memory_order_relaxed);
}

void FolderWalk::OpenRoot(Frame& frame, const Text& folderPath) {
    frame.fd = KeepIdentified(OpenFolder(TextToBytes(folderPath)), &frame.id);
    if (frame.fd < 0) {
        const int reason = errno != 0 ? errno : EIO;
        problems_.SetRootReason(reason);
        Report(0, reason);
    }
    frame.device = frame.id.device;
    ListInto(frame);
}

void FolderWalk::OpenChild(Frame& parent, Frame& child) {
    // A link or another file system is counted with zero totals, never entered.
    if ((child.info.attributes & AttributeBit::ReparsePoint) == 0) {
        child.fd = OpenFolderAt(parent.fd, FolderNameBytes(child.info.name));
        child.device = parent.device;
        if (child.depth >= openLevels_) child.fd = KeepIdentified(child.fd, &child.id);
        // A parent that could not be reopened was reported already, not each of its children.
        if (child.fd < 0 && parent.fd >= 0) Report(depth_ - 1, errno);
    }
    ListInto(child);
    if (child.fd >= 0 && parent.depth >= openLevels_) {
        CloseFolder(parent.fd);
        parent.fd = -1;
    }
}

void FolderWalk::Finish(Frame& frame) {
    FolderInfo& f = frame.info;
    f.CompleteTotals();
    // Fills in the line reserved in pre-order when the folder was entered, built in one buffer
    // per thread, reused: no allocation per line.
    thread_local Text text;
    text.clear();
    AppendIntText(text, frame.depth);
    text += u',';
    f.AppendLine(text);
    lines_.Lines.Replace(static_cast<size_t>(frame.lineIndex), text);
}

void FolderWalk::Return(Frame& child, Frame& parent) {
    parent.info.AddSubfolder(child.info);
    if (parent.fd < 0 && child.fd >= 0 && parent.next < parent.listing.FolderEntryCount()) {
        // Back to a deep folder that was closed: through "..", and only if it is still the
        // same folder (it may have been moved meanwhile); otherwise its rest stays unread.
        parent.fd = OpenSameParentFolder(child.fd, parent.id);
        if (parent.fd < 0) Report(depth_ - 2, errno);
    }
    CloseFolder(child.fd);
    child.fd = -1;
}

// A stop takes effect after the entry in hand: a folder always handles its first entry (its
// files count as handled once listed), so a stopped walk unwinds along the current path.
bool FolderWalk::StopsHere(const Frame& frame) const {
    return StopRequested() && (frame.next > 0 || frame.info.fileCount > 0);
}

FolderInfo FolderWalk::Run(const Text& folderPath) {
    depth_ = 0;
    OpenRoot(Enter(folderPath, 0, 0), folderPath);
    for (;;) {
        Frame& top = *frames_[depth_ - 1];
        if (top.next < top.listing.FolderEntryCount() && !StopsHere(top)) {
            const FileAttribute& entry = *top.listing.EntryAt(top.next++);
            Frame& child =
                Enter(entry.name, static_cast<uint32_t>(entry.attributes), top.depth + 1);
            OpenChild(top, child);
            continue;
        }
        Finish(top);
        if (depth_ == 1) break;
        Return(top, *frames_[depth_ - 2]);
        --depth_;
    }
    CloseFolder(frames_[0]->fd);
    frames_[0]->fd = -1;
    depth_ = 0;
    return frames_[0]->info;
}
