/*
 * Turns the walk's calls into JSON text and assembles it into one export. Each thread appends to
 * its own stream's buffer, which drains at about 64 KiB: straight to the output on one thread, to
 * a scratch file on several. Open writes the header and must come first, then Prepare makes the
 * streams. During the walk Marked ties a mark to a byte position, and afterwards Join copies the
 * bytes between two marks into the export. Finish closes the outer array and commits. The first
 * error is kept, and writing stops from then on.
 */
#include "ncdu/NcduExport.h"

#include "platform/FileAttributeBits.h"
#include "support/Version.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace {

// A stream's bytes go out in pieces of about this size.
constexpr size_t kFlushAt = 64 * 1024;
// Copied from the scratch files into the export in pieces of this size.
constexpr size_t kCopyPiece = 1024 * 1024;

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

} // namespace

NcduExportStream::~NcduExportStream() {
    CloseFile(scratch_);
}

// Writes no comma in front, unlike Number and the flags, so it must come first after the opening
// brace.
void NcduExportStream::Name(std::string_view name) {
    static const char kHex[] = "0123456789abcdef";
    buffer_ += "\"name\":\"";
    // Runs of bytes that need no escape go in whole; any byte but these goes as it is, so that
    // a name that is no UTF-8 comes back the same.
    size_t run = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Bytes from 0x80 up pass too. For a"b the quote at index 1 sends out the a and moves run
        // to 2, and the append after the loop brings the b.
        if (byte >= 0x20 && byte != '"' && byte != '\\' && byte != 0x7F) continue;
        buffer_.append(name.data() + run, i - run);
        run = i + 1;
        switch (byte) {
        case '"':
            buffer_ += "\\\"";
            break;
        case '\\':
            buffer_ += "\\\\";
            break;
        case '\b':
            buffer_ += "\\b";
            break;
        case '\f':
            buffer_ += "\\f";
            break;
        case '\n':
            buffer_ += "\\n";
            break;
        case '\r':
            buffer_ += "\\r";
            break;
        case '\t':
            buffer_ += "\\t";
            break;
        default:
            buffer_ += "\\u00";
            buffer_ += kHex[byte >> 4];
            buffer_ += kHex[byte & 15];
        }
    }
    buffer_.append(name.data() + run, name.size() - run);
    buffer_ += '"';
}

// `,"key":value`, left out when the value is 0, as ncdu does.
void NcduExportStream::Number(const char* key, uint64_t value) {
    if (value == 0) return;
    buffer_ += ",\"";
    buffer_ += key;
    buffer_ += "\":";
    // The largest value, 2^64 - 1, has 20 digits, so the conversion cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer_.append(digits, end);
}

// The leading comma is right wherever the entry stands, since the header or the parent folder's
// object comes before it.
void NcduExportStream::Entry(std::string_view name, const EntryStat& stat) {
    buffer_ += ",\n{";
    Name(name);
    Number("asize", stat.apparent);
    Number("dsize", stat.allocated);
    if (stat.links > 1) {
        Number("ino", stat.inode);
        buffer_ += ",\"hlnkc\":true";
        Number("nlink", stat.links);
    }
    if (stat.kind != EntryKind::Regular) buffer_ += ",\"notreg\":true";
    // ncdu has no word for it; its reader skips what it does not know, ours reads it back.
    if (stat.kind == EntryKind::Link && (stat.attributes & AttributeBit::Directory))
        buffer_ += ",\"points_to_folder\":true";
    buffer_ += '}';
    // The buffer is tested once the entry is complete. CloseFolder skips the test, and its one
    // byte waits for the next entry or flush.
    Full();
}

void NcduExportStream::OpenFolder(std::string_view name, const EntryStat& stat, bool device,
                                  bool readError) {
    buffer_ += ",\n[{";
    Name(name);
    Number("asize", stat.apparent);
    Number("dsize", stat.allocated);
    if (device) Number("dev", stat.device);
    if (readError) buffer_ += ",\"read_error\":true";
    // As ncdu's extended export has it: the read-only bit of a folder then comes back.
    Number("mode", stat.mode);
    buffer_ += '}';
    Full();
}

void NcduExportStream::CloseFolder() {
    buffer_ += ']';
}

// Opens and closes the array at once, so no CloseFolder may follow; NcduExport::CloseFolder checks
// `entered` for that.
void NcduExportStream::MountPoint(std::string_view name, const EntryStat& stat) {
    buffer_ += ",\n[{";
    Name(name);
    Number("dev", stat.device);
    // The spelling ncdu reads back; ncdu 1.15 to 1.18 write "othfs".
    buffer_ += ",\"excluded\":\"otherfs\"";
    Number("mode", stat.mode);
    buffer_ += "}]";
    Full();
}

void NcduExportStream::Excluded(std::string_view name, bool folder) {
    buffer_ += folder ? ",\n[{" : ",\n{";
    Name(name);
    buffer_ += folder ? ",\"excluded\":\"pattern\"}]" : ",\"excluded\":\"pattern\"}";
    Full();
}

void NcduExportStream::Unreadable(std::string_view name) {
    buffer_ += ",\n{";
    Name(name);
    buffer_ += ",\"read_error\":true}";
    Full();
}

void NcduExportStream::Full() {
    if (buffer_.size() >= kFlushAt) Flush();
}

bool NcduExportStream::Flush() {
    if (buffer_.empty()) return error_ == 0;
    if (spills_ && scratch_ < 0 && error_ == 0) {
        scratch_ = OpenScratchFile();
        if (scratch_ < 0) error_ = ErrnoOr(EIO);
    }
    if (error_ == 0) {
        const bool written = scratch_ >= 0 ? WriteAll(scratch_, buffer_) : out_->Write(buffer_);
        if (!written) error_ = ErrnoOr(EIO);
    }
    // Counted even after a failure, and the buffer emptied: positions stay in step with the text
    // made, and memory does not grow for the rest of the walk.
    written_ += buffer_.size();
    buffer_.clear();
    return error_ == 0;
}

bool NcduExport::Open(const std::string& path, int64_t timestamp) {
    toStandardOutput_ = path == "-";
    if (!toStandardOutput_ && !saver_.Open(path)) return false;
    std::string header =
        "[1,2,{\"progname\":\"volumetra\",\"progver\":\"" VOLUMETRA_VERSION "\",\"timestamp\":";
    header += std::to_string(timestamp);
    header += '}';
    return Write(header);
}

void NcduExport::Prepare(size_t threads) {
    streams_.clear();
    marks_.assign(threads, {});
    for (size_t i = 0; i < threads; ++i) {
        // The constructor is private and open to this friend but not to std::make_unique, hence
        // the plain new.
        streams_.push_back(std::unique_ptr<NcduExportStream>(new NcduExportStream()));
        NcduExportStream& stream = *streams_.back();
        stream.out_ = this;
        stream.spills_ = threads > 1;
    }
}

// Expects the walk to be over, since it flushes and reads a stream that its thread would otherwise
// still be appending to.
void NcduExport::Join(size_t thread, uint64_t from, uint64_t to) {
    NcduExportStream& stream = *streams_[thread];
    // On one thread the bytes are in the file already, in order.
    if (!stream.spills_ || from >= to) return;
    // The range may end in bytes still buffered; they must reach the scratch file before being
    // read back.
    if (!stream.Flush()) {
        if (error_ == 0) error_ = stream.error_;
        return;
    }
    std::string piece;
    // A range of 2.5 MiB goes as pieces of 1, 1 and 0.5 MiB. A failed Write sets error_, which
    // ends the loop.
    while (from < to && error_ == 0) {
        piece.resize(static_cast<size_t>(std::min<uint64_t>(to - from, kCopyPiece)));
        if (!ReadAllAt(stream.scratch_, from, piece.data(), piece.size())) {
            error_ = ErrnoOr(EIO);
            return;
        }
        Write(piece);
        from += piece.size();
    }
}

// A link or a mount point goes out whole as it opens, any other folder as its array's
// opening; the surveyed folder tells its device.
void NcduExport::OpenFolder(size_t thread, const WalkFolder& folder) {
    NcduExportStream& out = *streams_[thread];
    if (!folder.entered) {
        if (folder.stat->kind == EntryKind::Link)
            out.Entry(folder.name, *folder.stat);
        else
            out.MountPoint(folder.name, *folder.stat);
        return;
    }
    out.OpenFolder(folder.name, *folder.stat, folder.depth == 0, folder.readError);
}

void NcduExport::Entry(size_t thread, const WalkEntry& entry) {
    NcduExportStream& out = *streams_[thread];
    switch (entry.kind) {
    case WalkEntry::Kind::Stated:
        out.Entry(entry.name, *entry.stat);
        return;
    case WalkEntry::Kind::ExcludedFile:
        out.Excluded(entry.name, false);
        return;
    case WalkEntry::Kind::ExcludedFolder:
        out.Excluded(entry.name, true);
        return;
    case WalkEntry::Kind::Unreadable:
        out.Unreadable(entry.name);
        return;
    }
}

void NcduExport::CloseFolder(size_t thread, const WalkFolder& folder, const FolderInfo*,
                             const std::vector<LinkedFile>&) {
    if (folder.entered) streams_[thread]->CloseFolder();
}

// Position counts buffered bytes too, so marking needs no flush.
void NcduExport::Marked(size_t thread, WalkMark mark) {
    marks_[thread].emplace_back(mark, streams_[thread]->Position());
}

void NcduExport::Join(size_t thread, WalkMark from, WalkMark to) {
    // A thread's marks only grow, in both counts, so they are in order.
    const auto byteAt = [&](WalkMark mark) {
        const std::vector<std::pair<WalkMark, uint64_t>>& marks = marks_[thread];
        const auto found = std::lower_bound(marks.begin(), marks.end(), mark,
                                            [](const auto& m, const WalkMark& wanted) {
                                                return std::pair(m.first.opened, m.first.closed) <
                                                       std::pair(wanted.opened, wanted.closed);
                                            });
        // A mark that was not told counts as byte 0: as `from` it means the stream's start, as
        // `to` an empty range.
        return found != marks.end() && found->first == mark ? found->second : uint64_t{0};
    };
    Join(thread, byteAt(from), byteAt(to));
}

bool NcduExport::Finish() {
    for (const std::unique_ptr<NcduExportStream>& stream : streams_) {
        // On one thread the last bytes are still buffered and must go out before the closing
        // bracket. Spilling streams are flushed in Join instead.
        if (!stream->spills_) stream->Flush();
        if (stream->error_ != 0 && error_ == 0) error_ = stream->error_;
    }
    Write("]");
    // Done before errno is set, as closing the scratch files could change it.
    streams_.clear();
    if (error_ != 0) {
        errno = error_;
        return false;
    }
    if (!toStandardOutput_ && !saver_.Commit()) return false;
    return true;
}

// After the first failure later writes are refused, so the export gets no gap in its middle, and
// error_ keeps the first cause.
bool NcduExport::Write(std::string_view bytes) {
    if (error_ != 0) return false;
    const bool written =
        toStandardOutput_ ? WriteAll(1, bytes) : saver_.Write(bytes.data(), bytes.size());
    if (!written) error_ = ErrnoOr(EIO);
    return written;
}
