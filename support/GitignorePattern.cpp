#include "support/GitignorePattern.h"

#include <algorithm>
#include <cctype>

namespace {

// The trailing blanks a gitignore line drops: those not escaped with a backslash.
std::string_view DropTrailingBlanks(std::string_view line) {
    while (!line.empty() && line.back() == ' ') {
        size_t slashes = 0;
        while (slashes + 1 < line.size() && line[line.size() - 2 - slashes] == '\\') ++slashes;
        if (slashes % 2 == 1) break;
        line.remove_suffix(1);
    }
    return line;
}

// The bytes of a POSIX class named in "[:name:]"; false for a name there is no class of.
bool AddNamedClass(std::string_view name, std::bitset<256>& set) {
    static const struct {
        const char* name;
        int (*test)(int);
    } kClasses[] = {{"alnum", isalnum}, {"alpha", isalpha}, {"blank", isblank},
                    {"cntrl", iscntrl}, {"digit", isdigit}, {"graph", isgraph},
                    {"lower", islower}, {"print", isprint}, {"punct", ispunct},
                    {"space", isspace}, {"upper", isupper}, {"xdigit", isxdigit}};
    for (const auto& named : kClasses) {
        if (name != named.name) continue;
        // ASCII alone: the matching is on bytes, whatever the locale.
        for (int c = 0; c < 128; ++c)
            if (named.test(c)) set.set(static_cast<size_t>(c));
        return true;
    }
    return false;
}

} // namespace

GitignorePattern::Parse GitignorePattern::Read(std::string_view line, bool comments,
                                               std::string* error) {
    *this = GitignorePattern();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kLongest) {
        *error = "it is longer than " + std::to_string(kLongest) +
                 " bytes, the longest path there can be";
        return Parse::TooLong;
    }
    if (line.empty() || (comments && line.front() == '#')) return Parse::Nothing;
    line = DropTrailingBlanks(line);
    if (!line.empty() && line.front() == '!') {
        negated_ = true;
        line.remove_prefix(1);
    }
    if (!line.empty() && line.back() == '/') {
        foldersOnly_ = true;
        line.remove_suffix(1);
    }
    onPath_ = line.find('/') != std::string_view::npos;
    if (onPath_ && line.front() == '/') line.remove_prefix(1);
    // "**/name" is "name" at any depth: matched on the name alone, it costs far less.
    if (onPath_ && line.starts_with("**/") && line.find('/', 3) == std::string_view::npos &&
        line.size() > 3) {
        line.remove_prefix(3);
        onPath_ = false;
    }
    if (line.empty()) return Parse::Nothing;
    return Compile(line, error) ? Parse::Ok : Parse::Error;
}

bool GitignorePattern::Compile(std::string_view body, std::string* error) {
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\\') {
            if (++i == body.size()) {
                *error = "it ends with a lone \\";
                return false;
            }
            steps_.push_back({Op::Byte, static_cast<unsigned char>(body[i])});
        } else if (c == '?') {
            steps_.push_back({Op::AnyByte});
        } else if (c == '[') {
            if (!ReadClass(body, &i, error)) return false;
        } else if (c == '*') {
            size_t run = 1;
            while (i + run < body.size() && body[i + run] == '*') ++run;
            const bool atStart = i == 0 || body[i - 1] == '/';
            const size_t after = i + run;
            i = after - 1;
            if (run >= 2 && atStart && after == body.size()) {
                steps_.push_back({Op::Rest});
            } else if (run >= 2 && atStart && body[after] == '/') {
                // "**/**/" is "**/": folders after folders are folders.
                if (steps_.empty() || steps_.back().op != Op::Inside) {
                    steps_.push_back({Op::Segments});
                    steps_.push_back({Op::Inside});
                }
                i = after; // the "/" is the inside's way out
            } else if (steps_.empty() || steps_.back().op != Op::Star) {
                steps_.push_back({Op::Star});
            }
        } else {
            steps_.push_back({Op::Byte, static_cast<unsigned char>(c)});
        }
    }
    // The bytes a match must begin with, end with and hold somewhere turn most texts away
    // before the general matcher runs, as "**/cache/**" must hold "cache/".
    // Each is found by its bounds first and copied once, so a long pattern costs its length.
    auto isByte = [](const Step& step) { return step.op == Op::Byte; };
    auto bytesOf = [&](size_t from, size_t to) {
        std::string bytes;
        bytes.reserve(to - from);
        for (size_t k = from; k < to; ++k) bytes += static_cast<char>(steps_[k].byte);
        return bytes;
    };
    size_t head = 0;
    while (head < steps_.size() && isByte(steps_[head])) ++head;
    size_t tail = steps_.size();
    while (tail > head && isByte(steps_[tail - 1])) --tail;
    head_ = bytesOf(0, head);
    // Bytes alone: the whole of every match.
    tail_ = head == steps_.size() ? head_ : bytesOf(tail, steps_.size());
    size_t innerFrom = 0, innerTo = 0;
    for (size_t k = 0, runFrom = 0; k < steps_.size(); ++k) {
        const Step& step = steps_[k];
        if (!isByte(step)) {
            runFrom = k + 1;
        } else if (k + 1 - runFrom > innerTo - innerFrom) {
            innerFrom = runFrom;
            innerTo = k + 1;
        }
        if (isByte(step) && step.byte == '/') ++slashes_;
        if (step.op == Op::Segments || step.op == Op::Rest) deep_ = true;
        if (step.op == Op::Byte || step.op == Op::AnyByte || step.op == Op::Class) ++shortest_;
    }
    inner_ = bytesOf(innerFrom, innerTo);
    auto toSlash = [](const std::string& bytes) {
        const size_t slash = bytes.rfind('/');
        return slash == std::string::npos ? 0 : slash + 1;
    };
    headToSlash_ = toSlash(head_);
    tailToSlash_ = toSlash(tail_);
    innerToSlash_ = toSlash(inner_);
    // Most patterns are a plain name or "*.suffix": those skip the general matcher.
    const size_t first = !steps_.empty() && steps_.front().op == Op::Star ? 1 : 0;
    // Exact: its head is the whole text; Suffix: its tail is what follows the one "*".
    if (std::all_of(steps_.begin() + static_cast<std::ptrdiff_t>(first), steps_.end(), isByte))
        shape_ = first == 0 ? Shape::Exact : Shape::Suffix;
    return true;
}

// Reads "[...]" from body[*at] on, leaving *at on its "]".
bool GitignorePattern::ReadClass(std::string_view body, size_t* at, std::string* error) {
    std::bitset<256> set;
    size_t i = *at + 1;
    const bool negate = i < body.size() && (body[i] == '!' || body[i] == '^');
    if (negate) ++i;
    // Reads one member byte at body[i], a backslash escaping it; false at the end.
    auto member = [&](unsigned char* out) {
        if (i < body.size() && body[i] == '\\') ++i;
        if (i >= body.size()) return false;
        *out = static_cast<unsigned char>(body[i++]);
        return true;
    };
    for (bool first = true;; first = false) {
        if (i >= body.size()) {
            *error = "its [ has no closing ]";
            return false;
        }
        if (body[i] == ']' && !first) break;
        if (body.substr(i, 2) == "[:") {
            const size_t end = body.find(":]", i + 2);
            if (end == std::string_view::npos) {
                *error = "its [: has no closing :]";
                return false;
            }
            if (!AddNamedClass(body.substr(i + 2, end - i - 2), set)) {
                *error = "there is no class " + std::string(body.substr(i, end + 2 - i));
                return false;
            }
            i = end + 2;
            continue;
        }
        unsigned char low = 0;
        if (!member(&low)) continue; // the end: told above
        unsigned char high = low;
        if (i + 1 < body.size() && body[i] == '-' && body[i + 1] != ']') {
            ++i;
            if (!member(&high)) continue;
        }
        for (unsigned c = low; c <= high; ++c) set.set(c);
    }
    if (negate) set.flip();
    set.reset('/');
    steps_.push_back({Op::Class, 0, static_cast<uint32_t>(sets_.size())});
    sets_.push_back(set);
    *at = i;
    return true;
}

bool GitignorePattern::Matches(std::string_view text) const {
    switch (shape_) {
    case Shape::Exact:
        return text == head_;
    case Shape::Suffix:
        return text.ends_with(tail_) &&
               text.substr(0, text.size() - tail_.size()).find('/') == std::string_view::npos;
    case Shape::General:
        break;
    }
    return text.size() >= shortest_ && text.size() >= head_.size() + tail_.size() &&
           text.starts_with(head_) && text.ends_with(tail_) &&
           text.find(inner_) != std::string_view::npos && Run(text);
}

// Every "/" of a path lies in its folder's part, as a name holds none: so that part holds as
// many "/" as the pattern has, and what a match holds up to its last "/".
bool GitignorePattern::MayMatchIn(std::string_view folder, size_t depth) const {
    if (depth < slashes_ || (!deep_ && depth != slashes_)) return false;
    return folder.starts_with(std::string_view(head_).substr(0, headToSlash_)) &&
           folder.ends_with(std::string_view(tail_).substr(0, tailToSlash_)) &&
           folder.find(std::string_view(inner_).substr(0, innerToSlash_)) != std::string_view::npos;
}

// Follows every way through the steps at once, a byte at a time: the cost is the text's
// length times the pattern's, never more, however many stars there are.
bool GitignorePattern::Run(std::string_view text) const {
    const size_t n = steps_.size();
    thread_local std::vector<uint8_t> now;
    thread_local std::vector<uint8_t> next;
    now.assign(n + 1, 0);
    next.assign(n + 1, 0);
    // Adds the steps reached without taking a byte; each such move goes forward.
    auto close = [&](std::vector<uint8_t>& states) {
        for (size_t i = 0; i < n; ++i) {
            if (!states[i]) continue;
            const Op op = steps_[i].op;
            if (op == Op::Star || op == Op::Rest || op == Op::Segments) states[i + 1] = 1;
            if (op == Op::Segments) states[i + 2] = 1;
        }
    };
    now[0] = 1;
    close(now);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        std::fill(next.begin(), next.end(), 0);
        bool alive = false;
        for (size_t i = 0; i < n; ++i) {
            if (!now[i]) continue;
            const Step& step = steps_[i];
            size_t to = n + 1; // none
            size_t stay = n + 1;
            switch (step.op) {
            case Op::Byte:
                if (c == step.byte) to = i + 1;
                break;
            case Op::AnyByte:
                if (c != '/') to = i + 1;
                break;
            case Op::Class:
                if (sets_[step.set][c]) to = i + 1;
                break;
            case Op::Star:
                if (c != '/') stay = i;
                break;
            case Op::Segments:
                break;
            case Op::Inside:
                stay = i;
                if (c == '/') to = i + 1;
                break;
            case Op::Rest:
                stay = i;
                break;
            }
            if (to <= n) next[to] = 1;
            if (stay <= n) next[stay] = 1;
            alive = alive || to <= n || stay <= n;
        }
        if (!alive) return false;
        close(next);
        now.swap(next);
    }
    return now[n] != 0;
}
