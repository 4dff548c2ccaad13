/*
 * Builds the head, style, script and toggle markup that the HTML pages share. Built-in assets
 * arrive as bytes, become text in AssetText, and are wrapped or filtered before WritePageHead
 * passes them to the sink line by line. When the sink answers false nothing more is put, and that
 * false goes back to the caller. A toggle and its layer are tied only by the number given to both
 * AppendToggle and LayerOpening, so the two calls must get the same one.
 */
#include "report/ReportPage.h"

#include "platform/NameCodec.h"
#include "report/HtmlEscaping.h"
#include "report/PageAssets.h"

void AppendToggle(Text& row, bool openTree, const Text& number) {
    if (openTree) {
        row += u"■■";
        return;
    }
    row += u"<a href='javascript:void(0)' id='category_";
    row += number;
    row += u"' onclick='show(\"";
    row += number;
    row += u"\");'>■■</a>";
}

Text LayerOpening(bool openTree, const Text& number) {
    if (openTree) return u"<div>";
    return u"<div id='layer_" + number + u"' style='display:none;position:relative' class='close'>";
}

Text AssetText(std::string_view asset) {
    // At most one line break goes, the LF first and then a CR before it; earlier blank lines stay.
    if (asset.ends_with('\n')) asset.remove_suffix(1);
    if (asset.ends_with('\r')) asset.remove_suffix(1);
    return BytesToText(asset);
}

Text ScriptText(std::string_view asset) {
    const Text text = AssetText(asset);
    Text out;
    bool leading = true;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(u'\n', start);
        if (end == Text::npos) end = text.size();
        const TextView line = TextView(text).substr(start, end - start);
        // The first line without "//" ends the notes for good: "// a", "x", "// b" gives "x", "//
        // b".
        leading = leading && line.starts_with(u"//");
        if (!leading && !line.starts_with(u"export ")) {
            if (!out.empty()) out += u'\n';
            out += line;
        }
        start = end + 1;
    }
    return out;
}

Text StyleElement(std::string_view css, bool commented) {
    Text out = u"<style type='text/css'>\n";
    if (commented) out += u"<!--\n";
    out += AssetText(css);
    if (commented) out += u"\n//-->";
    out += u"\n</style>";
    return out;
}

Text TreePageStyle(std::string_view css) {
    return StyleElement(css, true) + u"\n<noscript><style type='text/css'>" +
           AssetText(AssetOpenWithoutScriptCss()) + u"</style></noscript>";
}

bool WriteLines(const PageLineSink& put, TextView text) {
    // Text ending in a line break yields one more, empty line: "a\n" puts "a" and then "".
    while (true) {
        const size_t end = text.find(u'\n');
        TextView line = text.substr(0, end);
        if (line.ends_with(u'\r')) line.remove_suffix(1);
        if (!put(line)) return false;
        if (end == TextView::npos) return true;
        text.remove_prefix(end + 1);
    }
}

bool WritePageHead(const PageLineSink& put, TextView surveyedFolder, TextView ownHead,
                   bool toggles) {
    Text title = u"<title>- Vulumetra - ";
    AppendHtmlText(title, surveyedFolder);
    title += u"</title>";
    bool going = put(u"<html>") && put(u"<head>") && put(title) &&
                 WriteLines(put, StyleElement(AssetPageCss(), true)) &&
                 (ownHead.empty() || WriteLines(put, ownHead)) && put(u"</head>");
    if (going && toggles)
        going = put(u"<script language=javascript>") && put(u"<!--") &&
                WriteLines(put, ScriptText(AssetToggleJs())) && put(u"//-->") && put(u"</script>");
    return going;
}
