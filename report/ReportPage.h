// The pieces every page of the program shares: the head with its style, the script that
// opens and closes subtrees, the tree's tables and the toggles, so all pages look alike.
#pragma once

#include "platform/Text.h"

class LineFileWriter;

inline constexpr const char16_t* kHead[] = {
    u"<style type='text/css'>",
    u"<!--",
    u"body {line-height:150%;}",
    u"td   {line-height:120%; padding:0px 0px 0px 10px;}",
    u"a:link    {color:#0000ff; text-decoration:none;}",
    u"a:visited {color:#0000ff; text-decoration:none;}",
    u"a:hover   {color:#0000ff; text-decoration:underline;}",
    u"a:active  {color:#0000ff; text-decoration:none;}",
    u"//-->",
    u"</style>",
    u"</head>",
};

inline constexpr const char16_t* kScript[] = {
    u"<script language=javascript>",
    u"<!--",
    u"function show(ipdt)",
    u"{",
    u"var objID=document.getElementById('layer_'+ipdt);",
    u"var buttonID=document.getElementById('category_'+ipdt);",
    u"if(objID.className=='close')",
    u"{objID.style.display='block';objID.className='open';}",
    u"else",
    u"{objID.style.display='none';objID.className='close';}",
    u"}",
    u"//-->",
    u"</script>",
};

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

// A page's first lines: "<html>", "<head>", its title "- Vulumetra - " with the surveyed folder,
// and the shared style; the page's own style, if any, and kHead's last line "</head>" follow.
void WritePageHeadStart(LineFileWriter& page, TextView surveyedFolder);
