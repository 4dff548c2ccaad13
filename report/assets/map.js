// The map page's script: reads the folders from the page's map-data, draws the treemap of the
// current folder and its list, and goes down and up on a click, the keys of ncdu or the URL's
// "#index". The page holds it without these leading comment lines, with map-layout.mjs in
// place of the include line below.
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
// @include map-layout.mjs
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
