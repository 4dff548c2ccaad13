#include "report/ReportPage.h"

#include "report/HtmlEscaping.h"
#include "support/LineFileWriter.h"

#include <iterator>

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

void WritePageHeadStart(LineFileWriter& page, TextView surveyedFolder) {
    page.Write(u"<html>");
    page.Write(u"<head>");
    Text title = u"<title>- Vulumetra - ";
    AppendHtmlText(title, surveyedFolder);
    title += u"</title>";
    page.Write(title);
    for (size_t k = 0; k + 1 < std::size(kHead); ++k) page.Write(kHead[k]);
}
