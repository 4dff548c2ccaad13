/*
 * Answers queries on the store: lists and finds surveys, resolves paths to folder ids, writes a
 * survey's lines back out, and follows a folder or subtree through several surveys. Since a survey
 * may hold only differences from its base, FolderTrend looks one folder up along the bases, while
 * Lines and SubtreeTrend load the full state of a survey. Each public method clears failure_ first
 * and reports a StoreError through Fail. Some also return false with failure_ empty, for nothing
 * found or a stop by the callback, so callers must look at it to tell.
 */
#include "history/HistoryStore.h"

#include "history/FigureColumns.h"
#include "history/StoreStatement.h"
#include "history/StoredName.h"
#include "history/SurveyState.h"
#include "result/ResultFile.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The numbers are positions in kSurveyColumns and must change with it. Column 12, `kept`, is
// passed over. NULL becomes -1 for `unreadable`, which keeps it apart from a true 0, and 0 for
// `base`.
void ReadSurvey(const Statement& s, HistorySurvey* survey) {
    survey->id = s.Int(0);
    survey->folder = s.Int(1);
    survey->path = s.TextAt(2);
    survey->date = s.TextAt(3);
    survey->startTime = s.TextAt(4);
    survey->endTime = s.TextAt(5);
    survey->stopped = s.Int(6) != 0;
    survey->unreadable = s.Null(7) ? -1 : s.Int(7);
    survey->occupied = s.Size(8);
    survey->files = s.Int(9);
    survey->folders = s.Int(10);
    survey->lines = s.Int(11);
    survey->base = s.Null(13) ? 0 : s.Int(13);
    survey->recorded = s.Int(14);
}

const char kSurveyColumns[] = "id, folder, path, date, start, end, stopped, unreadable, occupied, "
                              "files, folders, lines, kept, base, recorded";

} // namespace

// The id settles the order of surveys with equal date and start. RunTrend depends on newest first,
// as it reverses the list.
bool HistoryStore::Surveys(std::vector<HistorySurvey>* surveys) {
    failure_.clear();
    surveys->clear();
    try {
        Statement s(db_, (std::string("SELECT ") + kSurveyColumns +
                          " FROM survey ORDER BY date DESC, start DESC, id DESC")
                             .c_str());
        while (s.Step()) {
            surveys->emplace_back();
            ReadSurvey(s, &surveys->back());
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

// False with an empty failure_ means that there is no such survey; `survey` is then left as it
// was.
bool HistoryStore::Survey(int64_t id, HistorySurvey* survey) {
    failure_.clear();
    try {
        Statement s(db_,
                    (std::string("SELECT ") + kSurveyColumns + " FROM survey WHERE id=?").c_str());
        s.Bind(1, id);
        if (!s.Step()) return false;
        ReadSurvey(s, survey);
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

// Finds the latest complete survey of the same folder that comes before `id` by date, then start,
// then id. If the one just before was stopped, it is passed over for an older one. No match, or an
// unknown id, gives false with failure_ empty.
bool HistoryStore::PreviousSurvey(int64_t id, HistorySurvey* previous) {
    failure_.clear();
    try {
        Statement s(db_,
                    (std::string("SELECT ") + kSurveyColumns +
                     " FROM survey p WHERE p.stopped=0 AND p.id<>?1 AND EXISTS (SELECT 1 "
                     "FROM survey n WHERE n.id=?1 AND n.folder=p.folder AND (p.date<n.date OR "
                     "(p.date=n.date AND (p.start<n.start OR (p.start=n.start AND p.id<n.id)))))"
                     " ORDER BY p.date DESC, p.start DESC, p.id DESC LIMIT 1")
                        .c_str());
        s.Bind(1, id);
        if (!s.Step()) return false;
        ReadSurvey(s, previous);
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

// Goes down the dictionary one path part at a time, starting at parent 0, the level above the top
// folders. An unknown path is not a failure: the result is true with `*folder` 0.
bool HistoryStore::FolderOf(TextView path, int64_t* folder) {
    failure_.clear();
    *folder = 0;
    try {
        Statement find(db_, "SELECT id FROM folder WHERE parent=? AND name=?");
        int64_t id = 0;
        for (const Text& part : PathParts(path)) {
            // Names are stored encoded, so the part must be encoded the same way to match.
            find.Bind(1, id).Bind(2, EncodeName(part));
            if (!find.Step()) return true;
            id = find.Int(0);
            find.Reset();
        }
        *folder = id;
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

// The chain starts with the folder itself, so a survey of exactly that folder also counts as
// covering it in RunTrend.
bool HistoryStore::AncestorsOf(int64_t folder, std::vector<int64_t>* chain) {
    failure_.clear();
    chain->clear();
    try {
        Statement parent(db_, "SELECT parent FROM folder WHERE id=?");
        // The limit ends the walk if damaged parents form a loop.
        for (int64_t at = folder; at != 0 && chain->size() < 100000;) {
            chain->push_back(at);
            parent.Bind(1, at);
            // A folder missing from the dictionary ends the chain just as a top folder does.
            at = parent.Step() ? parent.Int(0) : 0;
            parent.Reset();
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

// Gives the header line first, then the folder lines in tree order. True means that all lines were
// delivered. False with failure_ empty means that `line` asked to stop.
bool HistoryStore::Lines(int64_t id, const std::function<bool(TextView)>& line) {
    failure_.clear();
    try {
        HistorySurvey survey;
        // Survey clears failure_, so if it is still empty here, the id was not found.
        if (!Survey(id, &survey))
            return Fail(failure_.empty() ? "no survey " + std::to_string(id) : failure_);
        SurveyState state;
        LoadSurveyState(db_, id, &state, true);
        Text text = survey.date + u"," + survey.startTime + u"," + survey.endTime;
        if (!line(text)) return false;
        FolderInfo info;
        bool stopped = false;
        size_t written = 0;
        const bool whole = state.PreOrder(
            survey.folder, INT32_MAX,
            [&](const SurveyState::Row& row, int32_t depth) {
                ++written;
                text.clear();
                // A row with a verbatim text is given back as it was kept, without building a
                // prefix or figures. A negative index means that there is none.
                if (row.verbatim >= 0) {
                    AppendDecodedName(reinterpret_cast<const unsigned char*>(
                                          state.verbatims[row.verbatim].data()),
                                      state.verbatims[row.verbatim].size(), text);
                } else {
                    AppendDepthPrefix(text, depth);
                    // The top line carries the full surveyed path, lines below it just their own
                    // name.
                    if (depth == 0) {
                        info.name = survey.path;
                    } else {
                        const std::string_view name = state.Name(row);
                        info.name.clear();
                        AppendDecodedName(reinterpret_cast<const unsigned char*>(name.data()),
                                          name.size(), info.name);
                    }
                    // `info` is reused from row to row; that works because Fill sets every figure
                    // and the name is replaced each time.
                    row.figures.Fill(&info);
                    AppendFolderLine(text, info);
                }
                return line(text);
            },
            &stopped);
        // Tested before the count, because a stop by the caller also leaves `written` short and is
        // no fault of the store.
        if (stopped) return false;
        // By now the lines have already been handed out, so callers must wait for the return value
        // before they trust what they received.
        if (!whole || written != state.rows.size())
            throw StoreError("survey " + std::to_string(id) + " cannot be read back whole");
    } catch (const StoreError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
    return true;
}

// Adds a point for each survey that holds the folder, in the order of `surveys`; those without it
// add nothing, so `points` may be shorter.
bool HistoryStore::FolderTrend(int64_t folder, const std::vector<HistorySurvey>& surveys,
                               std::vector<TrendPoint>* points) {
    failure_.clear();
    points->clear();
    try {
        Statement base(db_, "SELECT base FROM survey WHERE id=?");
        Statement gone(db_, "SELECT 1 FROM gone WHERE survey=? AND folder=?");
        Statement entry(
            db_, ("SELECT " + EntryColumns() + " FROM entry WHERE survey=? AND folder=?").c_str());
        for (const HistorySurvey& survey : surveys) {
            // Ids visited for this survey. Meeting one twice means a loop, which would otherwise
            // never end.
            std::unordered_set<int64_t> chain;
            for (int64_t at = survey.id; at != 0;) {
                if (!chain.insert(at).second) throw StoreError("the surveys' bases form a loop");
                // A gone mark settles it: the folder is absent here, even if an older base has a
                // line for it.
                gone.Bind(1, at).Bind(2, folder);
                const bool isGone = gone.Step();
                gone.Reset();
                if (isGone) break;
                entry.Bind(1, at).Bind(2, folder);
                if (entry.Step()) {
                    Figures figures;
                    ReadFigures(entry, 0, &figures);
                    TrendPoint point;
                    // The point belongs to the survey asked about, not to the base its line was
                    // found in. If 5 is kept against 3 and 3 against 1, and only 1 has the line,
                    // the point still says 5.
                    point.survey = survey.id;
                    point.date = survey.date;
                    point.startTime = survey.startTime;
                    figures.Fill(&point.info);
                    points->push_back(std::move(point));
                    entry.Reset();
                    break;
                }
                entry.Reset();
                base.Bind(1, at);
                // Without a base the walk ends and the folder gets no point.
                at = base.Step() && !base.Null(0) ? base.Int(0) : 0;
                base.Reset();
            }
        }
    } catch (const StoreError& e) {
        return Fail(e.what());
    }
    return true;
}

// Loads the surveys one after another and merges their subtrees into one tree, where each folder
// has one occupied size per survey. `depth` limits how far below the folder each walk goes.
bool HistoryStore::SubtreeTrend(int64_t folder, int32_t depth,
                                const std::vector<HistorySurvey>& surveys, TrendFolder* top) {
    failure_.clear();
    *top = TrendFolder();
    try {
        // Every folder met in any survey, by its dictionary entry, with its place in the tree.
        struct Node {
            Text name;
            int32_t depth = 0;
            int64_t parent = 0;
            std::vector<double> occupied;
        };
        std::unordered_map<int64_t, Node> nodes;
        std::vector<int64_t> order; // first met first
        for (size_t k = 0; k < surveys.size(); ++k) {
            SurveyState state;
            LoadSurveyState(db_, surveys[k].id, &state, true);
            bool stopped = false;
            state.PreOrder(
                folder, depth,
                [&](const SurveyState::Row& row, int32_t d) {
                    // The first survey that holds a folder settles its name, depth and parent;
                    // later ones only add their size.
                    auto [at, added] = nodes.try_emplace(row.folder);
                    Node& node = at->second;
                    if (added) {
                        node.name = DecodeName(std::string(state.Name(row)));
                        node.depth = d;
                        node.parent = row.parent;
                        // -1 marks a survey without the folder, which keeps it apart from a folder
                        // of size 0.
                        node.occupied.assign(surveys.size(), -1);
                        order.push_back(row.folder);
                    }
                    node.occupied[k] = row.figures.Occupied();
                    return true;
                },
                &stopped);
        }
        // Leaves `top` empty if no survey holds the folder. This also covers an empty `surveys`,
        // so front() and back() below have a value to return.
        if (nodes.empty()) return true;
        // The tree, each folder's subfolders by growth: last value less first, largest first. A
        // folder not there at the first survey starts from 0 and one gone at the last ends at 0,
        // so the subfolders' changes add up to their parent's.
        std::unordered_map<int64_t, std::vector<int64_t>> children;
        for (int64_t id : order)
            if (id != folder) children[nodes[id].parent].push_back(id);
        // Sizes of -1, 40, 70 give 70 - 0 = 70, and 50, -1 give 0 - 50 = -50.
        auto growth = [&](int64_t id) {
            const std::vector<double>& v = nodes[id].occupied;
            return std::max(v.back(), 0.0) - std::max(v.front(), 0.0);
        };
        // Moves names and sizes out of `nodes`, so each folder can be built only once. The growth
        // of the children is worked out before they are built, while their sizes are still there.
        std::function<void(int64_t, TrendFolder*)> build = [&](int64_t id, TrendFolder* out) {
            Node& node = nodes[id];
            out->name = std::move(node.name);
            out->depth = node.depth;
            out->occupied = std::move(node.occupied);
            auto at = children.find(id);
            if (at == children.end()) return;
            std::vector<std::pair<double, int64_t>> sorted;
            for (int64_t child : at->second) sorted.emplace_back(growth(child), child);
            // Subfolders with equal growth stay in the order they were first met.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            // Sized in full before the recursion, so the addresses passed to `build` stay valid.
            out->children.resize(sorted.size());
            for (size_t i = 0; i < sorted.size(); ++i) build(sorted[i].second, &out->children[i]);
        };
        build(folder, top);
    } catch (const StoreError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    }
    return true;
}
