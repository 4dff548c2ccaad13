#include "report/MapPage.h"

#include "platform/NameCodec.h"
#include "report/HtmlEscaping.h"
#include "report/ReportPage.h"
#include "support/ControlCharacters.h"
#include "support/LineFileWriter.h"
#include "support/SizeText.h"
#include "support/TextHelpers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The page's own look beside the shared head: the map left, the list right.
constexpr char16_t kMapStyle[] = uR"(<style type='text/css'>
.note   {color:#b00000; font-weight:bold;}
#crumbs span {color:#0000ff; cursor:pointer;}
#crumbs span:hover {text-decoration:underline;}
#where  {margin:4px 0px;}
#panes  {display:flex; gap:12px; align-items:flex-start;}
#map    {position:relative; flex:3 1 0; min-width:320px; height:480px; background:#f4f4f4;}
.tile   {position:absolute; box-sizing:border-box; border:1px solid #ffffff; overflow:hidden;
         cursor:pointer; font-size:12px; line-height:14px; padding:1px 2px; color:#000000;
         white-space:nowrap; text-overflow:ellipsis;}
.tile:hover {border-color:#000000;}
#listbox {flex:2 1 0; max-height:480px; overflow:auto;}
#list   {border-collapse:collapse; width:100%;}
#list td {padding:1px 6px; white-space:nowrap;}
#list td.name {white-space:normal; word-break:break-all;}
#list tr.sel {background:#000077; color:#ffffff;}
#list .bar {display:inline-block; height:0.8em; background:#4060c0; vertical-align:middle;}
#list tr.sel .bar {background:#ffffff;}
.num    {text-align:right;}
#largest, #kinds {border-collapse:collapse; margin-top:4px;}
#largest td, #kinds td {padding:1px 6px; white-space:nowrap;}
#largest td.name {white-space:normal; word-break:break-all;}
#largest tr {cursor:pointer;}
#largest tr:hover {background:#e0e0ff;}
#kinds .bar {display:inline-block; height:0.8em; background:#c06040; vertical-align:middle;}
</style>)";

// Lays out the current folder with the squarified treemap of Bruls, Huizing and van Wijk:
// rows of tiles along the shorter side, a row taking tiles while its worst aspect ratio improves.
constexpr char16_t kMapScript[] = uR"(<script>
(function(){
'use strict';
var F=JSON.parse(document.getElementById('map-data').textContent);
if(!F.length)return;
// A folder: parent, name, occupied, logical, stored, own occupied, own logical, own stored,
// own files, total files, total folders, rest size, rest count.
var kids=F.map(function(){return [];}),paths=[],tops=[],depths=[];
F.forEach(function(f,i){
  if(f[0]>=0)kids[f[0]].push(i);
  paths[i]=f[0]<0?f[1]:paths[f[0]]+f[1];
  tops[i]=f[0]<0?-1:(f[0]===0?i:tops[f[0]]);
  depths[i]=f[0]<0?0:depths[f[0]]+1;
});
var hues={};
kids[0].slice().sort(function(a,b){return F[b][2]-F[a][2];})
  .forEach(function(k,n){hues[k]=(n*137.5+210)%360;});
var rootSize=F[0][2],cur=-1,sel=0,shown=[],rows=[];
function size(b){
  if(!(b>=0))return '?';
  var u=['B','KB','MB','GB','TB'],k=0;
  while(b>=1000&&k<4){b/=1024;k++;}
  return k?b.toFixed(2)+' '+u[k]:b+' '+u[0];
}
function share(a,b){return b>0?(100*a/b).toFixed(1)+'%':'-';}
function shortName(i){var n=F[i][1];return i&&n.length>1&&n.slice(-1)==='/'?n.slice(0,-1):n;}
function entries(i){
  var f=F[i],e=kids[i].map(function(k){var g=F[k];return {i:k,name:shortName(k),size:g[2],
    path:paths[k],tip:paths[k]+'\n占有 '+size(g[2])+'　論理 '+size(g[3])+'　格納 '+size(g[4])+
    '\n全体の '+share(g[2],rootSize)+'\nファイル '+g[9]+'　フォルダ '+g[10],files:g[9],folders:g[10]};});
  if(f[5]>0||f[8]>0)e.push({kind:'files',name:'(このフォルダのファイル)',size:f[5],path:paths[i],
    tip:paths[i]+' のファイル\n占有 '+size(f[5])+'　論理 '+size(f[6])+'　格納 '+size(f[7])+
    '\n全体の '+share(f[5],rootSize)+'\nファイル '+f[8],files:f[8],folders:0});
  if(f[12]>0)e.push({kind:'rest',name:'(小さなフォルダ '+f[12]+' 個)',size:f[11],path:paths[i],
    tip:paths[i]+' の小さなフォルダ '+f[12]+' 個\n占有 '+size(f[11])+'\n全体の '+share(f[11],rootSize),
    files:'',folders:f[12]});
  e.sort(function(a,b){return b.size-a.size;});
  return e;
}
function squarify(sizes,x,y,w,h){
  var out=[],total=0,row=[],sum=0,i;
  for(i=0;i<sizes.length;i++)total+=sizes[i];
  if(!(total>0))return out;
  var scale=w*h/total;
  function worst(r,s,side){
    return Math.max(side*side*r[0]/(s*s),s*s/(side*side*r[r.length-1]));
  }
  function place(){
    var p;
    if(w>=h){var cw=sum/h;p=y;row.forEach(function(a){out.push([x,p,cw,a/cw]);p+=a/cw;});x+=cw;w-=cw;}
    else{var rh=sum/w;p=x;row.forEach(function(a){out.push([p,y,a/rh,rh]);p+=a/rh;});y+=rh;h-=rh;}
    row=[];sum=0;
  }
  for(i=0;i<sizes.length;){
    var a=sizes[i]*scale,side=Math.min(w,h);
    if(!row.length||worst(row.concat([a]),sum+a,side)<=worst(row,sum,side)){row.push(a);sum+=a;i++;}
    else place();
  }
  if(row.length)place();
  return out;
}
function colour(x){
  if(x.kind==='rest')return 'hsl(0,0%,78%)';
  var k=x.kind?cur:x.i,hue=tops[k]<0?0:hues[tops[k]],d=Math.min(depths[k],8);
  if(tops[k]<0)return 'hsl(0,0%,'+(x.kind?88:70)+'%)';
  return 'hsl('+hue+','+(x.kind?35:65)+'%,'+(x.kind?85:78-4*d)+'%)';
}
function go(i){if(i!==cur)location.hash='#'+i;}
function open(x){if(x&&x.i!==undefined)go(x.i);}
function mark(){
  rows.forEach(function(r,k){r.className=k===sel?'sel':'';r.setAttribute('aria-selected',k===sel);});
  if(rows[sel])rows[sel].scrollIntoView({block:'nearest'});
}
function el(tag,cls,text){var e=document.createElement(tag);if(cls)e.className=cls;
  if(text!==undefined)e.textContent=text;return e;}
function drawMap(){
  var box=document.getElementById('map');
  box.textContent='';
  var tiles=shown.filter(function(x){return x.size>0;});
  var rects=squarify(tiles.map(function(x){return x.size;}),0,0,box.clientWidth,box.clientHeight);
  tiles.forEach(function(x,k){
    var r=rects[k],t=el('div','tile');
    t.setAttribute('data-path',x.path);
    t.setAttribute('data-size',x.size);
    if(x.kind)t.setAttribute('data-kind',x.kind);
    t.title=x.tip;
    t.style.left=r[0]+'px';t.style.top=r[1]+'px';t.style.width=r[2]+'px';t.style.height=r[3]+'px';
    t.style.background=colour(x);
    if(r[2]>=48&&r[3]>=32){t.appendChild(el('div','',x.name));t.appendChild(el('div','',size(x.size)));}
    t.addEventListener('click',function(){open(x);});
    box.appendChild(t);
  });
}
function render(){
  var prev=cur,n=parseInt(location.hash.slice(1),10);
  cur=n>=0&&n<F.length?n:0;
  document.getElementById('current').textContent=paths[cur];
  var crumbs=document.getElementById('crumbs'),chain=[],i;
  crumbs.textContent='';
  for(i=cur;i>=0;i=F[i][0])chain.unshift(i);
  chain.forEach(function(k,n){
    if(n)crumbs.appendChild(document.createTextNode(' › '));
    var c=el('span','',shortName(k));
    c.setAttribute('data-index',k);
    c.addEventListener('click',function(){go(k);});
    crumbs.appendChild(c);
  });
  shown=entries(cur);
  var list=document.getElementById('list'),largest=shown.length?shown[0].size:0;
  list.textContent='';
  rows=shown.map(function(x){
    var r=el('tr');
    r.setAttribute('data-path',x.path);
    r.setAttribute('data-size',x.size);
    if(x.kind)r.setAttribute('data-kind',x.kind);
    r.title=x.tip;
    r.appendChild(el('td','name',x.name));
    r.appendChild(el('td','num',size(x.size)));
    var b=el('td'),bar=el('span','bar');
    bar.style.width=(largest>0?Math.round(100*x.size/largest):0)+'px';
    b.appendChild(bar);r.appendChild(b);
    r.appendChild(el('td','num',share(x.size,F[cur][2])));
    r.appendChild(el('td','num',x.files===''?'':'F:'+x.files));
    r.appendChild(el('td','num','D:'+x.folders));
    r.addEventListener('click',function(){open(x);});
    list.appendChild(r);
    return r;
  });
  sel=0;
  shown.forEach(function(x,k){if(x.i===prev&&!x.kind)sel=k;});
  mark();
  drawMap();
}
document.addEventListener('keydown',function(ev){
  if(ev.altKey||ev.ctrlKey||ev.metaKey)return;
  var k=ev.key;
  if(k==='ArrowDown'){if(sel+1<rows.length)sel++;mark();}
  else if(k==='ArrowUp'){if(sel>0)sel--;mark();}
  else if(k==='Enter'||k==='ArrowRight')open(shown[sel]);
  else if(k==='Backspace'||k==='ArrowLeft'){if(F[cur][0]>=0)go(F[cur][0]);}
  else return;
  ev.preventDefault();
});
// A largest file opens the deepest folder the page holds on its way.
var byPath={};
paths.forEach(function(p,i){byPath[p]=i;});
Array.prototype.forEach.call(document.querySelectorAll('#largest tr[data-folder]'),function(r){
  r.addEventListener('click',function(){
    var p=r.getAttribute('data-folder');
    while(p&&!(p in byPath)){var cut=p.lastIndexOf('/',p.length-2);p=cut<0?'':p.slice(0,cut+1);}
    go(p?byPath[p]:0);
    document.getElementById('crumbs').scrollIntoView();
  });
});
window.addEventListener('hashchange',render);
window.addEventListener('resize',drawMap);
render();
})();
</script>)";

// Writes a multi-line piece one line at a time, so the page keeps CR LF throughout.
void WriteLines(LineFileWriter& page, TextView text) {
    while (!text.empty()) {
        const size_t end = text.find(u'\n');
        page.Write(text.substr(0, end));
        if (end == TextView::npos) break;
        text.remove_prefix(end + 1);
    }
}

// Appends `name` as a quoted JSON string that is also safe inside a script element: "<", ">",
// "&" and the line separators are escaped, a carried control character becomes its Control
// Picture and a carried undecodable byte (or any lone surrogate) U+FFFD, as the report shows them.
void AppendScriptString(Text& out, TextView name) {
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    out += u'"';
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        if (const char16_t code = CarriedControl(name, i)) {
            out += ControlPicture(code);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() &&
                   name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            out += unit;
            out += name[++i];
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += u"\\ufffd";
        } else if (unit == u'"' || unit == u'\\') {
            out += u'\\';
            out += unit;
        } else if (unit < 0x20 || unit == 0x7F || unit == u'<' || unit == u'>' || unit == u'&' ||
                   unit == 0x2028 || unit == 0x2029) {
            out += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
        } else {
            out += unit;
        }
    }
    out += u'"';
}

void AppendNumber(Text& out, double value) {
    out += u',';
    AppendIntText(out, static_cast<int64_t>(std::llround(value)));
}

// A size as the report writes it: number, blank, unit.
void AppendSize(Text& out, double bytes) {
    out += SizeWithUnit(bytes, u" ");
}

void AppendShare(Text& out, double part, double whole) {
    if (!(whole > 0)) {
        out += u'-';
        return;
    }
    AppendFloatText(out, std::round(1000 * part / whole) / 10);
    out += u'%';
}

// The survey's largest files, largest first, each leading to its folder in the map.
void WriteLargestFiles(LineFileWriter& page, const FileTally& files, double rootSize) {
    const std::vector<TalliedFile> largest = files.LargestFiles();
    Text line = u"<h3>大きなファイル (上位 ";
    AppendIntText(line, static_cast<int64_t>(largest.size()));
    line += u" 個)</h3>";
    page.Write(line);
    page.Write(u"<table id='largest'>");
    int64_t rank = 0;
    for (const TalliedFile& file : largest) {
        const size_t slash = file.path.rfind(u'/');
        const TextView folder = TextView(file.path).substr(0, slash == Text::npos ? 0 : slash + 1);
        line = u"<tr data-path='";
        AppendHtmlText(line, file.path);
        line += u"' data-size='";
        AppendIntText(line, static_cast<int64_t>(std::llround(file.occupiedSize)));
        line += u"' data-folder='";
        AppendHtmlText(line, folder);
        line += u"' title='論理 ";
        AppendSize(line, file.size);
        line += u"　格納 ";
        AppendSize(line, file.storedSize);
        line += u"'><td class='num'>";
        AppendIntText(line, ++rank);
        line += u"</td><td class='num'>";
        AppendSize(line, file.occupiedSize);
        line += u"</td><td class='num'>";
        AppendShare(line, file.occupiedSize, rootSize);
        line += u"</td><td class='name'>";
        AppendHtmlText(line, file.path);
        line += u"</td></tr>";
        page.Write(line);
    }
    page.Write(u"</table>");
}

// Occupied size and count per kind of file: the largest kinds one by one, the rest together.
void WriteKinds(LineFileWriter& page, const FileTally& files) {
    constexpr size_t kShownKinds = 20;
    std::vector<FileKind> kinds = files.Kinds();
    FileKind rest;
    rest.rest = true;
    int64_t restKinds = 0;
    double total = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        total += kinds[i].occupiedSize;
        if (i < kShownKinds && !kinds[i].rest) continue;
        rest.size += kinds[i].size;
        rest.occupiedSize += kinds[i].occupiedSize;
        rest.count += kinds[i].count;
        restKinds += kinds[i].rest ? 0 : 1;
    }
    while (kinds.size() > kShownKinds || (!kinds.empty() && kinds.back().rest)) kinds.pop_back();
    if (rest.count > 0) kinds.push_back(rest);
    const double largest = kinds.empty() ? 0 : std::max(kinds.front().occupiedSize, 1.0);
    page.Write(u"<h3>ファイルの種類 (拡張子ごと)</h3>");
    page.Write(u"<table id='kinds'>");
    Text line;
    for (const FileKind& kind : kinds) {
        line = u"<tr data-size='";
        AppendIntText(line, static_cast<int64_t>(std::llround(kind.occupiedSize)));
        line += u"' data-count='";
        AppendIntText(line, kind.count);
        line += u"'><td class='name'>";
        if (kind.rest) {
            line += u"(その他";
            if (restKinds > 0) {
                line += u" ";
                AppendIntText(line, restKinds);
                line += u" 種類";
            }
            line += u")";
        } else if (kind.name.empty()) {
            line += u"(拡張子なし)";
        } else {
            AppendHtmlText(line, kind.name);
        }
        line += u"</td><td class='num'>";
        AppendSize(line, kind.occupiedSize);
        line += u"</td><td><span class='bar' style='width:";
        AppendIntText(line, std::llround(std::min(1.0, kind.occupiedSize / largest) * 200));
        line += u"px'></span></td><td class='num'>";
        AppendShare(line, kind.occupiedSize, total);
        line += u"</td><td class='num'>";
        AppendIntText(line, kind.count);
        line += u" 個</td></tr>";
        page.Write(line);
    }
    page.Write(u"</table>");
}

} // namespace

std::vector<MapFolder> MapFolders(const SurveyResult& result, double share) {
    std::vector<MapFolder> folders;
    if (result.Count() == 0) return folders;
    const double smallest = result.At(0).total * share;
    // The map's index of each folder of the result, -1 when it is not held; a parent always
    // comes before its subfolders.
    std::vector<int32_t> held(static_cast<size_t>(result.Count()), -1);
    for (int32_t i = 0; i < result.Count(); ++i) {
        const ResultFolder& folder = result.At(i);
        const int32_t parent = folder.parent >= 0 ? held[static_cast<size_t>(folder.parent)] : -1;
        if (i > 0 && parent < 0) continue; // below a folder that is not held
        if (i > 0 && folder.total < smallest) {
            MapFolder& above = folders[static_cast<size_t>(parent)];
            above.restSize += folder.total;
            ++above.restCount;
            continue;
        }
        held[static_cast<size_t>(i)] = static_cast<int32_t>(folders.size());
        folders.push_back(MapFolder{i, parent, 0, 0});
    }
    return folders;
}

bool ReadMapResult(const std::string& path, MapResult& result) {
    ResultReader reader(result.occupied, SizeKind::Occupied, result.report);
    reader.KeepOtherSizes(&result.sizes);
    return ReadResultFile(path, {&reader}, result.report);
}

bool ReadMapResult(const ExtendStringList& lines, MapResult& result) {
    ResultReader reader(result.occupied, SizeKind::Occupied, result.report);
    reader.KeepOtherSizes(&result.sizes);
    for (TextView line : lines.Lines) reader.AddLine(line);
    reader.Finish();
    return result.report.failure.empty();
}

bool WriteMapPage(const MapResult& result, const FileTally* files, const std::string& path) {
    const SurveyResult& occupied = result.occupied;
    const ResultReadReport& report = result.report;
    LineFileWriter page;
    if (!page.Open(BytesToText(path))) return false;
    WritePageHeadStart(page, occupied.root.name);
    Text line;
    WriteLines(page, kMapStyle);
    page.Write(kHead[std::size(kHead) - 1]);
    page.Write(u"<body color='#ffffff'>");
    page.Write(u"<table border='0' width='100%' bgcolor='#000077'><tr><td>");
    line = u"<font color='#eeeeee'>　<b>- Volumetra - 容量マップ</b>　[ ";
    line += occupied.date + u"　" + occupied.endTime + u" ]</font>";
    page.Write(line);
    page.Write(u"</tr></td></table>");
    if (report.cutShort)
        page.Write(u"<p class='note'>この結果ファイルは途中で切れています。"
                   u"読めたフォルダだけを表示しています。</p>");
    if (report.badLines > 0 || report.duplicates > 0 || report.skippedBelow > 0)
        page.Write(u"<p class='note'>この結果ファイルは壊れています。読めない行とその配下、"
                   u"重複したフォルダを除いて表示しています。</p>");
    page.Write(u"<br>");
    page.Write(u"<b>解説</b><br>");
    page.Write(u"　四角形の面積: 占有サイズ　色: 最上位のフォルダごと　濃さ: 深さ　"
               u"(小さなフォルダ): 全体の 1/20000 未満のフォルダの合計<br>");
    page.Write(u"　クリックまたは Enter・→ でフォルダを開く　Backspace・← で上へ　↑↓ で選択<br>");
    if (!files)
        page.Write(u"　結果ファイルにはフォルダの情報だけがあります。大きなファイルとファイルの"
                   u"種類は、計測と同時に作るページ (volumetra-survey --map) に表示します。<br>");
    page.Write(
        u"<noscript><p class='note'>このページの表示にはスクリプトが必要です。</p></noscript>");
    page.Write(u"<br>");
    page.Write(u"<div id='crumbs'></div>");
    page.Write(u"<div id='where'>表示中: <span id='current'></span></div>");
    page.Write(u"<div id='panes'><div id='map'></div>"
               u"<div id='listbox'><table id='list'></table></div></div>");
    if (files) {
        WriteLargestFiles(page, *files, occupied.At(0).total);
        WriteKinds(page, *files);
    }

    // The folders, one a line, a parent before its subfolders.
    page.Write(u"<script type='application/json' id='map-data'>[");
    const std::vector<MapFolder> folders = MapFolders(occupied, kMapSmallestShare);
    for (size_t k = 0; k < folders.size(); ++k) {
        const MapFolder& held = folders[k];
        const ResultFolder& folder = occupied.At(held.source);
        const OtherSizes* other = static_cast<size_t>(held.source) < result.sizes.size()
                                      ? &result.sizes[static_cast<size_t>(held.source)]
                                      : nullptr;
        line.assign(k == 0 ? u"[" : u",[");
        AppendIntText(line, held.parent);
        line += u',';
        AppendScriptString(line, k == 0 ? TextView(occupied.root.name) : occupied.Name(folder));
        AppendNumber(line, folder.total);
        AppendNumber(line, other ? other->logicalTotal : -1);
        AppendNumber(line, other ? other->storedTotal : -1);
        AppendNumber(line, folder.own);
        AppendNumber(line, other ? other->logicalOwn : -1);
        AppendNumber(line, other ? other->storedOwn : -1);
        AppendNumber(line, folder.files);
        AppendNumber(line, folder.totalFiles);
        AppendNumber(line, folder.totalFolders);
        AppendNumber(line, held.restSize);
        AppendNumber(line, held.restCount);
        line += u']';
        page.Write(line);
    }
    page.Write(u"]</script>");
    WriteLines(page, kMapScript);
    page.Write(u"</body>");
    page.Write(u"</html>");
    return page.Commit();
}
