// The styles and scripts of the pages: the files of report/assets/, built into the program byte
// for byte (UTF-8) by report/EmbedAsset.cmake, so every page stays one self-contained file.
#pragma once

#include <string_view>

std::string_view AssetPageCss();              // the style every page shares
std::string_view AssetToggleJs();             // opens and closes a subtree: show(number)
std::string_view AssetOpenWithoutScriptCss(); // every subtree open when scripts are off
std::string_view AssetNameLinksCss();         // the report's links known by their name alone
std::string_view AssetNameLinksJs();
std::string_view AssetComparisonCss();
std::string_view AssetTrendCss();
std::string_view AssetMapCss();
std::string_view AssetMapJs();
std::string_view AssetMapLayoutMjs(); // the treemap's layout, an ES module node can import
