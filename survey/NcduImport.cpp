#include "survey/NcduImport.h"

#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/FileAttributeBits.h"
#include "platform/FileIO.h"
#include "platform/NameCodec.h"
#include "support/Collation.h"
#include "support/LineFileWriter.h"
#include "survey/FolderInfo.h"
#include "survey/ResultFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>
#include <zstd.h>

namespace {

constexpr size_t kPieceBytes = size_t{1} << 17;
// An export's sizes are of files on a disk: beyond 2^63 bytes the file is damaged.
constexpr uint64_t kMostSize = uint64_t{1} << 63;
// Sparse and occupied sizes are told with this cluster: the export does not carry one.
constexpr uint64_t kCluster = 4096;
// A name of a folder entry; the surveyed folder's path may be longer.
constexpr size_t kMostNameBytes = 1024;
constexpr size_t kMostPathBytes = 4096;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr int64_t kMostCount = std::numeric_limits<int32_t>::max();

// The export's bytes, decompressed on the way when they are a zstd stream.
class ExportInput {
  public:
    ExportInput() = default;
    ExportInput(const ExportInput&) = delete;
    ExportInput& operator=(const ExportInput&) = delete;
    ~ExportInput() { ZSTD_freeDStream(zstd_); }

    bool Open(const std::string& path, std::string* failure);
    // The next byte, or -1 at the end or on a failure (Failure() tells which).
    int Get() {
        if (at_ >= size_ && !Refill()) return -1;
        return static_cast<unsigned char>(out_[at_++]);
    }
    int Peek() {
        if (at_ >= size_ && !Refill()) return -1;
        return static_cast<unsigned char>(out_[at_]);
    }
    // The bytes in hand, to be scanned in place and then skipped.
    std::string_view Span() const { return {out_ + at_, size_ - at_}; }
    void Skip(size_t bytes) { at_ += bytes; }
    uint64_t Offset() const { return consumed_ + at_; }
    const std::string& Failure() const { return failure_; }

  private:
    bool Refill();
    bool ReadRaw(size_t least);

    FileReader file_;
    ZSTD_DStream* zstd_ = nullptr;
    std::unique_ptr<char[]> raw_;
    size_t rawAt_ = 0;
    size_t rawSize_ = 0;
    bool rawEnded_ = false;
    size_t frameLeft_ = 0; // ZSTD_decompressStream's last answer: 0 between frames
    bool outFull_ = false;
    std::unique_ptr<char[]> outBuffer_;
    const char* out_ = nullptr;
    size_t at_ = 0;
    size_t size_ = 0;
    uint64_t consumed_ = 0; // bytes handed out before the piece in hand
    std::string failure_;
};

bool ExportInput::Open(const std::string& path, std::string* failure) {
    if (!file_.OpenRegular(path)) {
        *failure = errno == EINVAL ? "not a regular file" : ReasonText(errno);
        return false;
    }
    raw_.reset(new char[kPieceBytes]);
    // Enough to tell the formats apart.
    if (!ReadRaw(8)) {
        *failure = failure_;
        return false;
    }
    if (rawSize_ >= 8 && std::memcmp(raw_.get(),
                                     "\xBF"
                                     "ncduEX1",
                                     8) == 0) {
        *failure = "ncdu's binary export, which is not read: export as JSON (ncdu -o)";
        return false;
    }
    // The magic number of a zstd frame, 0xFD2FB528, little-endian.
    if (rawSize_ >= 4 && std::memcmp(raw_.get(), "\x28\xB5\x2F\xFD", 4) == 0) {
        zstd_ = ZSTD_createDStream();
        if (zstd_ == nullptr || ZSTD_isError(ZSTD_initDStream(zstd_))) {
            *failure = ReasonText(ENOMEM);
            return false;
        }
        outBuffer_.reset(new char[kPieceBytes]);
    } else {
        out_ = raw_.get();
        size_ = rawSize_;
        rawAt_ = rawSize_;
    }
    return true;
}

// Reads the next piece of the file in place of the one used up, at least `least` bytes unless
// the file ends first (a pipe gives what it has); false on a read error.
bool ExportInput::ReadRaw(size_t least) {
    rawAt_ = rawSize_ = 0;
    while (!rawEnded_ && rawSize_ < least) {
        const long got = file_.Read(raw_.get() + rawSize_, kPieceBytes - rawSize_);
        if (got < 0) {
            failure_ = ReasonText(errno);
            return false;
        }
        if (got == 0) rawEnded_ = true;
        rawSize_ += static_cast<size_t>(got);
    }
    return true;
}

// The next piece of the export's bytes; false at its end or on a failure.
bool ExportInput::Refill() {
    consumed_ += size_;
    at_ = size_ = 0;
    if (!failure_.empty()) return false;
    if (zstd_ == nullptr) {
        if (rawEnded_ || !ReadRaw(1)) return false;
        out_ = raw_.get();
        size_ = rawSize_;
        rawAt_ = rawSize_;
        return size_ > 0;
    }
    for (;;) {
        // A full piece out may leave more in the decoder, with no input needed for it.
        if (rawAt_ == rawSize_ && !outFull_) {
            if (rawEnded_) {
                if (frameLeft_ != 0) failure_ = "the compressed export is cut short";
                return false;
            }
            if (!ReadRaw(1)) return false;
            continue;
        }
        ZSTD_inBuffer in{raw_.get(), rawSize_, rawAt_};
        ZSTD_outBuffer out{outBuffer_.get(), kPieceBytes, 0};
        const size_t answer = ZSTD_decompressStream(zstd_, &out, &in);
        if (ZSTD_isError(answer)) {
            failure_ = std::string("invalid zstd data: ") + ZSTD_getErrorName(answer);
            return false;
        }
        rawAt_ = in.pos;
        frameLeft_ = answer;
        outFull_ = out.pos == out.size;
        if (out.pos > 0) {
            out_ = outBuffer_.get();
            size_ = out.pos;
            return true;
        }
    }
}

// The bytes that end the plain run of a string: its quote, an escape, a control character.
constexpr auto kStringEnds = [] {
    std::array<bool, 256> ends{};
    for (int c = 0; c < 0x20; ++c) ends[static_cast<size_t>(c)] = true;
    ends['"'] = ends['\\'] = true;
    return ends;
}();

enum class Token {
    End,
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    Comma,
    Colon,
    String,
    Number,
    True,
    False,
    Null
};

// The JSON tokens of the export, one at a time. A string's escapes are undone into bytes (a
// \u escape into UTF-8); any other byte of it is kept as it is, as ncdu writes names.
class Lexer {
  public:
    explicit Lexer(ExportInput& input) : input_(input) {}

    // False with Failure() set on bad input or a read error.
    bool Next(Token* token);
    const std::string& String() const { return text_; }
    // A number's value when it is a whole number from 0 to 2^63; false otherwise.
    bool WholeNumber(uint64_t* value) const {
        *value = number_;
        return !negative_ && !fraction_ && number_ <= kMostSize;
    }
    bool Fail(const std::string& why);
    const std::string& Failure() const { return failure_; }

  private:
    bool ReadString();
    bool ReadNumber(int first);
    bool ReadWord(const char* rest);
    bool ReadEscape();
    bool ReadHex(uint32_t* unit);

    ExportInput& input_;
    std::string text_;
    uint64_t number_ = 0;
    bool negative_ = false;
    bool fraction_ = false; // a fraction or an exponent, or more digits than 2^64 holds
    std::string failure_;
};

bool Lexer::Fail(const std::string& why) {
    if (failure_.empty()) {
        failure_ = !input_.Failure().empty()
                       ? input_.Failure()
                       : "at byte " + std::to_string(input_.Offset()) + ": " + why;
    }
    return false;
}

bool Lexer::Next(Token* token) {
    int c = input_.Get();
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t') c = input_.Get();
    switch (c) {
    case -1:
        if (!input_.Failure().empty()) return Fail("");
        *token = Token::End;
        return true;
    case '[':
        *token = Token::BeginArray;
        return true;
    case ']':
        *token = Token::EndArray;
        return true;
    case '{':
        *token = Token::BeginObject;
        return true;
    case '}':
        *token = Token::EndObject;
        return true;
    case ',':
        *token = Token::Comma;
        return true;
    case ':':
        *token = Token::Colon;
        return true;
    case '"':
        *token = Token::String;
        return ReadString();
    case 't':
        *token = Token::True;
        return ReadWord("rue");
    case 'f':
        *token = Token::False;
        return ReadWord("alse");
    case 'n':
        *token = Token::Null;
        return ReadWord("ull");
    default:
        if (c == '-' || (c >= '0' && c <= '9')) {
            *token = Token::Number;
            return ReadNumber(c);
        }
        return Fail("not JSON");
    }
}

bool Lexer::ReadWord(const char* rest) {
    for (; *rest; ++rest)
        if (input_.Get() != *rest) return Fail("not JSON");
    return true;
}

bool Lexer::ReadNumber(int first) {
    number_ = 0;
    negative_ = first == '-';
    fraction_ = false;
    int c = first;
    if (negative_) c = input_.Get();
    if (c < '0' || c > '9') return Fail("a number without digits");
    number_ = static_cast<uint64_t>(c - '0');
    for (;;) {
        // The digits of a piece at once.
        const std::string_view span = input_.Span();
        size_t i = 0;
        for (; i < span.size() && span[i] >= '0' && span[i] <= '9'; ++i) {
            const uint64_t digit = static_cast<uint64_t>(span[i] - '0');
            if (number_ > (std::numeric_limits<uint64_t>::max() - digit) / 10) fraction_ = true;
            number_ = number_ * 10 + digit;
        }
        input_.Skip(i);
        if (i < span.size() || input_.Peek() < 0) break;
    }
    c = input_.Peek();
    if (c == '.') {
        fraction_ = true;
        input_.Get();
        if (c = input_.Get(); c < '0' || c > '9') return Fail("a number without digits");
        while ((c = input_.Peek()) >= '0' && c <= '9') input_.Get();
    }
    if (c == 'e' || c == 'E') {
        fraction_ = true;
        input_.Get();
        c = input_.Get();
        if (c == '+' || c == '-') c = input_.Get();
        if (c < '0' || c > '9') return Fail("a number without digits");
        while ((c = input_.Peek()) >= '0' && c <= '9') input_.Get();
    }
    return true;
}

bool Lexer::ReadHex(uint32_t* unit) {
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = input_.Get();
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return Fail("a bad \\u escape");
        *unit = *unit * 16 + digit;
    }
    return true;
}

bool Lexer::ReadEscape() {
    const int c = input_.Get();
    switch (c) {
    case '"':
    case '\\':
    case '/':
        text_ += static_cast<char>(c);
        return true;
    case 'b':
        text_ += '\b';
        return true;
    case 'f':
        text_ += '\f';
        return true;
    case 'n':
        text_ += '\n';
        return true;
    case 'r':
        text_ += '\r';
        return true;
    case 't':
        text_ += '\t';
        return true;
    case 'u':
        break;
    default:
        return Fail("a bad escape in a string");
    }
    uint32_t code = 0;
    if (!ReadHex(&code)) return false;
    if (code >= 0xD800 && code < 0xDC00) {
        uint32_t low = 0;
        if (input_.Get() != '\\' || input_.Get() != 'u' || !ReadHex(&low) || low < 0xDC00 ||
            low >= 0xE000)
            return Fail("a lone surrogate in a string");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code < 0xE000) {
        return Fail("a lone surrogate in a string");
    }
    if (code < 0x80) {
        text_ += static_cast<char>(code);
    } else if (code < 0x800) {
        text_ += static_cast<char>(0xC0 | (code >> 6));
        text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text_ += static_cast<char>(0xE0 | (code >> 12));
        text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text_ += static_cast<char>(0xF0 | (code >> 18));
        text_ += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text_ += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
}

bool Lexer::ReadString() {
    text_.clear();
    for (;;) {
        // The plain bytes of a piece at once: names are mostly plain.
        const std::string_view span = input_.Span();
        size_t plain = 0;
        while (plain < span.size() && !kStringEnds[static_cast<unsigned char>(span[plain])])
            ++plain;
        text_.append(span.data(), plain);
        input_.Skip(plain);
        // Longer than any name or path of a file system: damaged, not a name.
        if (text_.size() > kMostPathBytes) return Fail("a string longer than any name");
        if (plain == span.size() && input_.Peek() >= 0) continue;
        const int c = input_.Get();
        if (c == '"') return true;
        if (c < 0) return Fail("the export is cut short inside a string");
        if (c < 0x20) return Fail("a control character in a string");
        if (!ReadEscape()) return false;
    }
}

// What the export tells of one entry.
struct Item {
    std::string name;
    bool named = false;
    uint64_t asize = 0;
    uint64_t dsize = 0;
    uint64_t mode = 0;
    bool hasMode = false;
    bool notRegular = false;
    bool readError = false;
    enum { Included, OtherFileSystem, Excluded } excluded = Included;
};

// One folder of the tree, with its totals as the survey's FolderInfo keeps them; its subfolders
// are a list through firstChild and nextSibling, in the survey's order once it is closed.
struct Folder {
    const char* name = nullptr; // in a NameStore
    uint32_t nameLength = 0;
    uint32_t attributes = 0;
    uint32_t parent = kNone;
    uint32_t firstChild = kNone;
    uint32_t nextSibling = kNone;
    double total[3] = {}; // logical, stored, occupied
    double subfolders[3] = {};
    int32_t fileCount = 0;
    int32_t totalFileCount = 0;
    int32_t folderCount = 0;
    int32_t totalFolderCount = 0;
};

// Folders in blocks that never move, so a million of them are never copied to grow, and a
// folder can be read on another thread while more are added.
class FolderStore {
  public:
    // Room for the list of every block a result can count: the list itself never moves.
    FolderStore() { blocks_.reserve(kMostFolders / kBlock + 1); }
    uint32_t Add() {
        if (count_ == kMostFolders) throw std::bad_alloc();
        if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<Folder[]>(kBlock));
        return count_++;
    }
    Folder& operator[](uint32_t i) { return blocks_[i / kBlock][i % kBlock]; }

  private:
    static constexpr uint32_t kBlock = 4096;
    static constexpr uint32_t kMostFolders = uint32_t{1} << 31;
    std::vector<std::unique_ptr<Folder[]>> blocks_;
    uint32_t count_ = 0;
};

// The names of the folders, in blocks that never move: a folder keeps a pointer to its name.
class NameStore {
  public:
    const char* Add(std::string_view name) {
        if (blocks_.empty() || kBlock - used_ < name.size()) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, name.data(), name.size());
        used_ += name.size();
        return at;
    }

  private:
    static constexpr size_t kBlock = size_t{1} << 20; // more than any name
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = kBlock;
};

// Puts the subfolders of each closed folder in the survey's order: its listing's, by the user's
// collator ignoring case, names equal to it by their bytes. Where a thread can be started the
// folders are ordered on it while the export is still being read; each folder is handed over
// once it is closed, and is then changed by nobody else.
class FolderOrder {
  public:
    explicit FolderOrder(FolderStore& folders);
    FolderOrder(const FolderOrder&) = delete;
    FolderOrder& operator=(const FolderOrder&) = delete;
    ~FolderOrder() { Stop(); }

    void Closed(uint32_t folder);
    // Every folder handed over is ordered once it returns; throws std::bad_alloc when memory ran
    // out on the other thread.
    void Finish();

  private:
    void Hand();
    void Stop();
    void Serve();
    void Order(uint32_t folder);

    FolderStore& folders_;
    std::vector<uint32_t> batch_; // closed, not yet handed over
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<uint32_t> queue_; // guarded by mutex_
    bool done_ = false;           // guarded by mutex_
    std::atomic<bool> failed_{false};
    // The ordering's buffers, used by one thread at a time.
    std::vector<uint32_t> order_;
    std::vector<uint32_t> positions_;
    Text texts_;
    std::vector<std::pair<size_t, size_t>> spans_;
};

FolderOrder::FolderOrder(FolderStore& folders) : folders_(folders) {
    try {
        thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
        // No thread: each batch is ordered here as it fills.
    }
}

void FolderOrder::Closed(uint32_t folder) {
    batch_.push_back(folder);
    if (batch_.size() >= 1024) Hand();
}

void FolderOrder::Hand() {
    if (!thread_.joinable()) {
        for (uint32_t folder : batch_) Order(folder);
    } else {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.insert(queue_.end(), batch_.begin(), batch_.end());
        wake_.notify_one();
    }
    batch_.clear();
}

void FolderOrder::Finish() {
    Hand();
    Stop();
    if (failed_.load()) throw std::bad_alloc();
}

// Lets the thread order what it was handed, and waits for it.
void FolderOrder::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FolderOrder::Serve() {
    std::vector<uint32_t> work;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return !queue_.empty() || done_; });
            if (queue_.empty()) return;
            work.swap(queue_);
        }
        try {
            for (uint32_t folder : work) Order(folder);
        } catch (const std::bad_alloc&) {
            failed_.store(true);
        }
        work.clear();
    }
}

void FolderOrder::Order(uint32_t index) {
    Folder& folder = folders_[index];
    order_.clear();
    for (uint32_t child = folder.firstChild; child != kNone; child = folders_[child].nextSibling)
        order_.push_back(child);
    if (order_.size() < 2) return;
    const Collation& collation = Collation::ForThisThread();
    // Each name as the listing compares it, with its "/"; compared by the collator directly,
    // which is quicker than sort keys for the few subfolders a folder has.
    texts_.clear();
    spans_.clear();
    for (uint32_t child : order_) {
        const Folder& f = folders_[child];
        const size_t at = texts_.size();
        AppendBytesAsText(std::string_view(f.name, f.nameLength), texts_);
        texts_ += u'/';
        spans_.push_back({at, texts_.size() - at});
    }
    positions_.resize(order_.size());
    for (uint32_t i = 0; i < positions_.size(); ++i) positions_[i] = i;
    const TextView texts = texts_;
    std::sort(positions_.begin(), positions_.end(), [&](uint32_t a, uint32_t b) {
        const int c = collation.Compare(texts.substr(spans_[a].first, spans_[a].second),
                                        texts.substr(spans_[b].first, spans_[b].second));
        if (c != 0) return c < 0;
        const Folder& fa = folders_[order_[a]];
        const Folder& fb = folders_[order_[b]];
        return std::string_view(fa.name, fa.nameLength) < std::string_view(fb.name, fb.nameLength);
    });
    uint32_t next = kNone;
    for (auto at = positions_.rbegin(); at != positions_.rend(); ++at) {
        folders_[order_[*at]].nextSibling = next;
        next = order_[*at];
    }
    folder.firstChild = next;
}

// The names of one folder so far, so a second of one name is caught: kept in one buffer and
// found by an open-addressed table, with no allocation per name.
class NameSet {
  public:
    void Clear() {
        bytes_.clear();
        count_ = 0;
        // A folder of many names leaves a large table: a small one serves the next folder.
        if (slots_.size() > 1024)
            slots_.assign(16, 0);
        else
            std::fill(slots_.begin(), slots_.end(), 0);
    }
    // False when `name` is in the set already.
    bool Insert(std::string_view name) {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == 0) {
                slots_[i] = bytes_.size() + 1;
                bytes_ += static_cast<char>(name.size() & 0xFF);
                bytes_ += static_cast<char>(name.size() >> 8);
                bytes_ += name;
                ++count_;
                return true;
            }
            if (At(slots_[i] - 1) == name) return false;
        }
    }

  private:
    std::string_view At(size_t offset) const {
        const size_t length = static_cast<unsigned char>(bytes_[offset]) |
                              static_cast<size_t>(static_cast<unsigned char>(bytes_[offset + 1]))
                                  << 8;
        return std::string_view(bytes_).substr(offset + 2, length);
    }
    void Grow() {
        std::vector<size_t> old(std::max<size_t>(16, slots_.size() * 2), 0);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (size_t slot : old) {
            if (slot == 0) continue;
            size_t i = std::hash<std::string_view>()(At(slot - 1)) & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::string bytes_; // each name after its length in two bytes
    std::vector<size_t> slots_;
    size_t count_ = 0;
};

// One open folder of the export.
struct Level {
    uint32_t folder = kNone; // kNone: an excluded folder, whose entries count nowhere
    NameSet names;
};

class Importer {
  public:
    Importer(ExportInput& input, NcduImportReport& report, const NcduImportProgress& progress)
        : lexer_(input), report_(report), progress_(progress) {}
    bool Read();
    bool Write(const Text& output);
    const std::string& Failure() const { return lexer_.Failure(); }

  private:
    bool Expect(Token wanted, const char* what);
    bool ReadWhole(uint64_t* value, const char* what);
    bool ReadMetadata();
    bool ReadItem(Item* item);
    bool SkipValue(Token first);
    bool Enter(const Item& item);
    bool Put(const Item& item);
    bool Leave();
    uint32_t NewFolder(const Item& item);
    bool CheckName(const Item& item);
    bool Count(int64_t sum, int32_t* count);

    Lexer lexer_;
    NcduImportReport& report_;
    const NcduImportProgress& progress_;
    int64_t timestamp_ = -1;
    FolderStore folders_;
    NameStore names_;
    FolderOrder order_{folders_}; // after folders_: it stops before they go
    std::vector<Level> levels_;
    size_t depth_ = 0; // levels_ in use
};

bool Importer::Expect(Token wanted, const char* what) {
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == wanted) return true;
    return lexer_.Fail(token == Token::End ? std::string("the export is cut short")
                                           : std::string("expected ") + what);
}

bool Importer::ReadWhole(uint64_t* value, const char* what) {
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token != Token::Number || !lexer_.WholeNumber(value))
        return lexer_.Fail(std::string(what) + " that is no whole number from 0 to 2^63");
    return true;
}

// Skips a value of any kind whose first token is `first`, nested as deep as it is.
bool Importer::SkipValue(Token first) {
    std::string open; // the brackets still open, innermost last
    Token token = first;
    for (;;) {
        switch (token) {
        case Token::BeginArray:
            open += ']';
            break;
        case Token::BeginObject:
            open += '}';
            break;
        case Token::EndArray:
        case Token::EndObject:
            if (open.empty() || open.back() != (token == Token::EndArray ? ']' : '}'))
                return lexer_.Fail("brackets that do not match");
            open.pop_back();
            break;
        case Token::End:
            return lexer_.Fail("the export is cut short");
        default:
            break;
        }
        if (open.empty()) return true;
        if (!lexer_.Next(&token)) return false;
    }
}

bool Importer::ReadMetadata() {
    if (!Expect(Token::BeginObject, "the export's metadata")) return false;
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == Token::EndObject) return true;
    for (;;) {
        if (token != Token::String) return lexer_.Fail("expected a key");
        const std::string key = lexer_.String();
        if (!Expect(Token::Colon, "\":\"")) return false;
        if (key == "timestamp") {
            uint64_t value = 0;
            if (!ReadWhole(&value, "a timestamp")) return false;
            timestamp_ = static_cast<int64_t>(std::min<uint64_t>(value, kMostSize - 1));
        } else {
            if (!lexer_.Next(&token)) return false;
            if (key == "progname" && token == Token::String) report_.program = lexer_.String();
            if (!SkipValue(token)) return false;
        }
        if (!lexer_.Next(&token)) return false;
        if (token == Token::EndObject) return true;
        if (token != Token::Comma || !lexer_.Next(&token)) return lexer_.Fail("expected \",\"");
    }
}

// Reads one entry's object, its "{" read already.
bool Importer::ReadItem(Item* item) {
    *item = Item();
    Token token;
    if (!lexer_.Next(&token)) return false;
    if (token == Token::EndObject) return true;
    for (;;) {
        if (token != Token::String) return lexer_.Fail("expected a key");
        // The keys are few and short: compared in place, without a copy.
        const std::string& key = lexer_.String();
        enum { Name, Asize, Dsize, Mode, NotReg, ReadError, Excluded, Other } field = Other;
        if (key == "name")
            field = Name;
        else if (key == "asize")
            field = Asize;
        else if (key == "dsize")
            field = Dsize;
        else if (key == "mode")
            field = Mode;
        else if (key == "notreg")
            field = NotReg;
        else if (key == "read_error")
            field = ReadError;
        else if (key == "excluded")
            field = Excluded;
        if (!Expect(Token::Colon, "\":\"")) return false;
        switch (field) {
        case Asize:
            if (!ReadWhole(&item->asize, "a size")) return false;
            break;
        case Dsize:
            if (!ReadWhole(&item->dsize, "a size")) return false;
            break;
        case Mode:
            if (!ReadWhole(&item->mode, "a mode")) return false;
            item->hasMode = true;
            break;
        default:
            if (!lexer_.Next(&token)) return false;
            if (field == Name) {
                if (token != Token::String) return lexer_.Fail("a name that is no string");
                item->name = lexer_.String();
                item->named = true;
            } else if (field == NotReg || field == ReadError) {
                if (token != Token::True && token != Token::False && !SkipValue(token))
                    return false;
                (field == NotReg ? item->notRegular : item->readError) = token == Token::True;
            } else if (field == Excluded && token == Token::String) {
                // ncdu 1.15 to 1.18 write "othfs", later ones "otherfs".
                const std::string& why = lexer_.String();
                item->excluded =
                    why == "otherfs" || why == "othfs" ? Item::OtherFileSystem : Item::Excluded;
            } else {
                if (field == Excluded && token != Token::False && token != Token::Null)
                    item->excluded = Item::Excluded;
                if (!SkipValue(token)) return false;
            }
        }
        if (!lexer_.Next(&token)) return false;
        if (token == Token::EndObject) return true;
        if (token != Token::Comma || !lexer_.Next(&token)) return lexer_.Fail("expected \",\"");
    }
}

bool Importer::CheckName(const Item& item) {
    const std::string& name = item.name;
    if (!item.named) return lexer_.Fail("an entry without a name");
    if (name.empty()) return lexer_.Fail("an empty name");
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
        name == "." || name == "..")
        return lexer_.Fail("a name that is no file name: \"" + name + "\"");
    if (name.size() > kMostNameBytes) return lexer_.Fail("a name longer than any file name");
    Level& level = levels_[depth_ - 1];
    if (!level.names.Insert(name))
        return lexer_.Fail("two entries named \"" + name + "\" in one folder");
    return true;
}

bool Importer::Count(int64_t sum, int32_t* count) {
    if (sum > kMostCount) return lexer_.Fail("more files or folders than a result can count");
    *count = static_cast<int32_t>(sum);
    return true;
}

// A folder's node, linked into its parent's list (in reverse until the parent is ordered).
uint32_t Importer::NewFolder(const Item& item) {
    const uint32_t index = folders_.Add();
    Folder& folder = folders_[index];
    folder.name = names_.Add(item.name);
    folder.nameLength = static_cast<uint32_t>(item.name.size());
    folder.attributes = static_cast<uint32_t>(AttributeBit::Directory);
    if (!item.name.empty() && item.name[0] == '.') folder.attributes |= AttributeBit::Hidden;
    if (item.hasMode && (item.mode & 0222) == 0) folder.attributes |= AttributeBit::ReadOnly;
    if (item.excluded == Item::OtherFileSystem) folder.attributes |= AttributeBit::ReparsePoint;
    if (depth_ > 0) {
        Folder& parent = folders_[levels_[depth_ - 1].folder];
        folder.parent = levels_[depth_ - 1].folder;
        folder.nextSibling = parent.firstChild;
        parent.firstChild = index;
    }
    ++report_.folders;
    if (progress_ && report_.folders % 65536 == 0) progress_(report_.folders);
    return index;
}

// A folder's array begins: its object read into `item`.
bool Importer::Enter(const Item& item) {
    const bool counted = depth_ == 0 || levels_[depth_ - 1].folder != kNone;
    uint32_t folder = kNone;
    if (depth_ == 0) {
        if (!item.named || item.name.empty())
            return lexer_.Fail("a surveyed folder without a name");
        if (item.name.size() > kMostPathBytes) return lexer_.Fail("a path longer than any path");
        Item root = item;
        // The surveyed folder's path; its line carries it with one trailing "/".
        if (root.name.back() == '/') root.name.pop_back();
        root.hasMode = false;
        root.excluded = Item::Included;
        folder = NewFolder(root);
        folders_[folder].attributes = 0;
    } else if (counted) {
        if (!CheckName(item)) return false;
        if (item.excluded == Item::Included) {
            folder = NewFolder(item);
        } else if (item.excluded == Item::OtherFileSystem) {
            // A mount point: counted, not entered; whatever the export holds below it is not.
            if (!Put(item)) return false;
        }
    }
    if (depth_ == levels_.size()) levels_.emplace_back();
    Level& level = levels_[depth_++];
    level.folder = folder;
    level.names.Clear();
    return true;
}

// Puts the subfolders in the survey's order: its listing's, by the user's collator ignoring case,
// names equal to it by their bytes.

// A folder's array ends: its totals complete, it is added to its parent's.
bool Importer::Leave() {
    Level& level = levels_[--depth_];
    if (level.folder == kNone) return true;
    Folder& folder = folders_[level.folder];
    order_.Closed(level.folder);
    for (int k = 0; k < 3; ++k) folder.total[k] += folder.subfolders[k];
    if (!Count(int64_t{folder.totalFileCount} + folder.fileCount, &folder.totalFileCount) ||
        !Count(int64_t{folder.totalFolderCount} + folder.folderCount, &folder.totalFolderCount))
        return false;
    if (folder.parent == kNone) return true;
    Folder& parent = folders_[folder.parent];
    for (int k = 0; k < 3; ++k) parent.subfolders[k] += folder.total[k];
    return Count(int64_t{parent.totalFileCount} + folder.totalFileCount, &parent.totalFileCount) &&
           Count(int64_t{parent.folderCount} + 1, &parent.folderCount) &&
           Count(int64_t{parent.totalFolderCount} + folder.totalFolderCount,
                 &parent.totalFolderCount);
}

// An entry that is not an array: a file, anything else that is no folder, or a folder that
// was not entered.
bool Importer::Put(const Item& item) {
    Level& level = levels_[depth_ - 1];
    if (level.folder == kNone) return true;
    if (item.excluded == Item::OtherFileSystem) {
        // A mount point: a folder whose listing is empty, as the survey counts it.
        NewFolder(item);
        Folder& parent = folders_[level.folder];
        return Count(int64_t{parent.folderCount} + 1, &parent.folderCount);
    }
    // Counted nowhere: excluded by a pattern, or an entry ncdu could not stat, which a survey
    // leaves out as well.
    if (item.excluded == Item::Excluded) return true;
    if (item.readError && !item.notRegular && item.asize == 0 && item.dsize == 0) return true;
    Folder& folder = folders_[level.folder];
    if (!item.notRegular) {
        // Sparse as the listing tells it: short of its size by a whole cluster, unless it is
        // small enough to live inline.
        const uint64_t size = item.asize;
        const uint64_t blocks = item.dsize;
        const bool sparse =
            !(blocks == 0 && size <= kCluster) && blocks < size && size - blocks >= kCluster;
        const uint64_t stored = sparse ? blocks : size;
        folder.total[0] += static_cast<double>(size);
        folder.total[1] += static_cast<double>(stored);
        folder.total[2] += static_cast<double>((stored + kCluster - 1) / kCluster * kCluster);
    }
    ++report_.files;
    return Count(int64_t{folder.fileCount} + 1, &folder.fileCount);
}

bool Importer::Read() {
    uint64_t major = 0;
    uint64_t minor = 0;
    if (!Expect(Token::BeginArray, "an ncdu export") || !ReadWhole(&major, "a major version"))
        return false;
    if (major != 1) return lexer_.Fail("major version " + std::to_string(major) + ", not 1");
    if (!Expect(Token::Comma, "\",\"") || !ReadWhole(&minor, "a minor version") ||
        !Expect(Token::Comma, "\",\"") || !ReadMetadata() || !Expect(Token::Comma, "\",\"") ||
        !Expect(Token::BeginArray, "the surveyed folder"))
        return false;
    Item item;
    Token token = Token::BeginArray;
    for (;;) {
        if (token == Token::BeginArray) {
            // A folder: its own object first, then its entries.
            if (!Expect(Token::BeginObject, "a folder's object") || !ReadItem(&item) ||
                !Enter(item))
                return false;
        } else if (token == Token::BeginObject) {
            if (!ReadItem(&item)) return false;
            if (depth_ > 0 && levels_[depth_ - 1].folder != kNone && !CheckName(item)) return false;
            if (!Put(item)) return false;
        } else {
            return lexer_.Fail(token == Token::End ? "the export is cut short"
                                                   : "expected an entry");
        }
        // Past the entry: more entries of this folder, or the end of one or more folders.
        for (;;) {
            if (!lexer_.Next(&token)) return false;
            if (token == Token::Comma) {
                if (!lexer_.Next(&token)) return false;
                break;
            }
            if (token != Token::EndArray)
                return lexer_.Fail(token == Token::End ? "the export is cut short"
                                                       : "expected \",\" or \"]\"");
            if (!Leave()) return false;
            if (depth_ == 0) {
                if (!Expect(Token::EndArray, "the end of the export") ||
                    !Expect(Token::End, "nothing after the export"))
                    return false;
                return true;
            }
        }
    }
}

bool Importer::Write(const Text& output) {
    order_.Finish();
    LocalTime when = NowLocal();
    if (timestamp_ >= 0 && !LocalTimeAt(timestamp_, &when))
        return lexer_.Fail("a timestamp out of range");
    LineFileWriter writer;
    Text line = HeaderStart(when) + HeaderEnd(when);
    if (!writer.Open(output) || !writer.Write(line)) {
        report_.saveError = errno != 0 ? errno : EIO;
        return false;
    }
    // Pre-order without recursion: down to the first subfolder, else on to the next sibling
    // of the nearest folder that has one.
    FolderInfo info;
    int32_t depth = 0;
    uint32_t at = 0;
    while (at != kNone) {
        const Folder& folder = folders_[at];
        info.name.clear();
        AppendBytesAsText(std::string_view(folder.name, folder.nameLength), info.name);
        info.name += u'/';
        info.totalSize = folder.total[0];
        info.totalStoredSize = folder.total[1];
        info.totalOccupiedSize = folder.total[2];
        info.subfolderSize = folder.subfolders[0];
        info.subfolderStoredSize = folder.subfolders[1];
        info.subfolderOccupiedSize = folder.subfolders[2];
        info.fileCount = folder.fileCount;
        info.totalFileCount = folder.totalFileCount;
        info.folderCount = folder.folderCount;
        info.totalFolderCount = folder.totalFolderCount;
        info.attributes = folder.attributes;
        line.clear();
        AppendDepthPrefix(line, depth);
        info.AppendLine(line);
        if (!writer.Write(line)) {
            report_.saveError = errno != 0 ? errno : EIO;
            return false;
        }
        if (folder.firstChild != kNone) {
            at = folder.firstChild;
            ++depth;
            continue;
        }
        while (at != kNone && folders_[at].nextSibling == kNone) {
            at = folders_[at].parent;
            --depth;
        }
        if (at != kNone) at = folders_[at].nextSibling;
    }
    if (!writer.Commit()) {
        report_.saveError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

} // namespace

bool ImportNcduExport(const std::string& input, const Text& output, NcduImportReport& report,
                      const NcduImportProgress& progress) {
    report = NcduImportReport();
    try {
        ExportInput in;
        if (!in.Open(input, &report.failure)) return false;
        Importer importer(in, report, progress);
        if (!importer.Read() || !importer.Write(output)) {
            if (report.saveError == 0) report.failure = importer.Failure();
            if (report.failure.empty() && report.saveError == 0) report.failure = "cannot be read";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        // A tree too large for memory: nothing is written, as for any other failure.
        report.saveError = 0;
        report.failure = ReasonText(ENOMEM);
        return false;
    }
}
