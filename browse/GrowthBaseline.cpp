#include "browse/GrowthBaseline.h"

// Stand-in until the growth column lands: no baseline.
bool GrowthColumn::Load(const std::string&, const std::string&, GrowthBaseline* out) {
    out->found = false;
    out->failure = "no earlier survey (not built yet)";
    return false;
}

std::optional<double> GrowthColumn::ChangeOf(const BrowseTree&, EntryIndex) const {
    return std::nullopt;
}
