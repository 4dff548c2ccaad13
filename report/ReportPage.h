// The pieces every page of the program shares: the head with its style, the script that
// opens and closes subtrees, the tree's tables and the toggles, so all pages look alike.
#pragma once

#include "platform/Text.h"

#include <functional>
#include <string_view>

// Receives a page line by line as it is built; false stops the page.
using PageLineSink = std::function<bool(TextView line)>;

// The tree's tables: light at the top and under odd depths, grey under even ones.
inline constexpr char16_t kLightTable[] =
    u"<table border='0' width='100%' bgcolor='#eeeeee'><tr><td>";
inline constexpr char16_t kGreyTable[] =
    u"<table border='0' width='100%' bgcolor='#dddddd'><tr><td>";
inline constexpr char16_t kLayerEnd[] = u"</td></tr></table></div>";

// A subtree's toggle "■■": a link running the script, or plain text when every subtree is
// written open.
void AppendToggle(Text& row, bool openTree, const Text& number);
// The block of a subtree: closed with an id the toggle opens, or plain when written open.
Text LayerOpening(bool openTree, const Text& number);

// A built-in file of report/assets/ (PageAssets.h) as text, without its last line break.
Text AssetText(std::string_view asset);
// A script file as a page holds it: without its leading "//" lines, notes for its reader, and
// its lines starting "export ", which let node import it as a module.
Text ScriptText(std::string_view asset);
// `css` in a style element, its own line each; inside "<!--" and "//-->" when `commented`, as
// the tree pages have always had it.
Text StyleElement(std::string_view css, bool commented);
// The own style of a page whose subtrees the toggles open: `css` (commented), and every subtree
// shown open when scripts are off, as no toggle works then.
Text TreePageStyle(std::string_view css);
// Hands `text` to `put` a line at a time, so the page keeps CR LF throughout; false when the
// sink stopped it.
bool WriteLines(const PageLineSink& put, TextView text);

// A page's head: "<html>", "<head>", its title "- Vulumetra - " with the surveyed folder, the
// shared style, the page's own `ownHead` (lines), "</head>", and then, when `toggles`, the
// script that opens and closes subtrees. False when the sink stopped it.
bool WritePageHead(const PageLineSink& put, TextView surveyedFolder, TextView ownHead,
                   bool toggles);
