#include "result/FolderLines.h"

#include "result/ResultFile.h"
#include "support/TextHelpers.h"

void FolderLines::Prepare(size_t threads) {
    streams_.clear();
    for (size_t i = 0; i < threads; ++i) streams_.push_back(std::make_unique<Stream>());
    joining_ = false;
}

void FolderLines::OpenFolder(size_t thread, const WalkFolder&) {
    // Its place comes before the lines of all below it; the line itself comes as it closes.
    streams_[thread]->lines.Add(TextView());
}

void FolderLines::CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo* totals,
                              const std::vector<LinkedFile>& linked) {
    Stream& stream = *streams_[thread];
    const auto line = static_cast<size_t>(folder.at.opened);
    if (totals) Put(stream, line, folder.depth, *totals);
    if (!linked.empty()) stream.links.Add(line, linked);
}

void FolderLines::Complete(size_t thread, WalkMark opened, int32_t depth,
                           const FolderInfo& totals) {
    Put(*streams_[thread], static_cast<size_t>(opened.opened), depth, totals);
}

// A folder line: depth, ",", then the folder's own line.
void FolderLines::Put(Stream& stream, size_t index, int32_t depth, const FolderInfo& info) {
    if (SizesCapped(info)) progress_.cappedFolders.fetch_add(1, std::memory_order_relaxed);
    // One buffer per thread, reused: no allocation per line.
    thread_local Text text;
    text.clear();
    AppendDepthPrefix(text, depth);
    AppendFolderLine(text, info);
    stream.lines.Replace(index, text);
}

// The first piece: where nothing was handed off, one thread's lines are in pre-order already
// and move whole; otherwise every store gives its units to the result, to be placed piece by
// piece. With hard links counted once, each line's place in the result is noted.
void FolderLines::BeginJoin(size_t thread, WalkMark from, WalkMark to) {
    joining_ = true;
    LineStore& result = lines_.Lines;
    top_ = result.size();
    for (const std::unique_ptr<Stream>& stream : streams_)
        if (!stream->links.empty()) stream->places.assign(stream->lines.size(), SIZE_MAX);
    bool whole = from.opened == 0 && to.opened == streams_[thread]->lines.size();
    for (size_t i = 0; i < streams_.size() && whole; ++i)
        whole = i == thread || streams_[i]->lines.empty();
    if (whole) {
        Stream& stream = *streams_[thread];
        result.Append(std::move(stream.lines));
        for (size_t i = 0; i < stream.places.size(); ++i) stream.places[i] = top_ + i;
        return;
    }
    for (const std::unique_ptr<Stream>& stream : streams_)
        stream->base = result.TakeBlocks(stream->lines);
    Join(thread, from, to);
}

void FolderLines::Join(size_t thread, WalkMark from, WalkMark to) {
    if (!joining_) {
        BeginJoin(thread, from, to);
        return;
    }
    LineStore& result = lines_.Lines;
    Stream& stream = *streams_[thread];
    for (auto line = static_cast<size_t>(from.opened); line < to.opened; ++line) {
        if (!stream.places.empty()) stream.places[line] = result.size();
        result.AddTaken(stream.lines, line, stream.base);
    }
}

// Every line has its place: the files counted once give their sizes to their first names.
void FolderLines::Joined() {
    LinkTally links;
    for (const std::unique_ptr<Stream>& stream : streams_) {
        stream->lines.clear();
        if (stream->links.empty()) continue;
        stream->links.Renumber(stream->places);
        links.Take(std::move(stream->links));
    }
    progress_.cappedFolders.fetch_add(links.Settle(lines_.Lines, top_), std::memory_order_relaxed);
    streams_.clear();
    joining_ = false;
}
