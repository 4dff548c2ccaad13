#include "report/ReportPage.h"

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
