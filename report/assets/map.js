// The map page's script: reads the entries from the page's map-data, draws the current folder's
// nested cushion treemap on the canvas down to its files, lists its children beside it (only
// the rows in view, so a folder of a hundred thousand stays quick), and goes down and up on a
// click, the keys of ncdu or the URL's "#index". The page holds it without these leading
// comment lines, with map-layout.mjs in place of the include line below.
(function(){
'use strict';
// @include map-layout.mjs
var D=JSON.parse(document.getElementById('map-data').textContent);
var n=D.entries|0;
if(!(n>0))return;
var withFiles=!!D.withFiles;
// A packed value: its strings joined.
function joined(a){return Array.isArray(a)?a.join(''):'';}
// Numbers packed as digits of base 32, the lowest first: "0"-"v" the last digit of a number,
// "w"-"_" one more follows; zigzagged, so the few negative ones stay short. What is missing
// reads as 0.
var DIGIT=new Int8Array(128).fill(-1);
(function(){
  var last='0123456789abcdefghijklmnopqrstuv',more='wxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_';
  for(var k=0;k<32;k++){DIGIT[last.charCodeAt(k)]=k;DIGIT[more.charCodeAt(k)]=32+k;}
})();
function numbers(a,length){
  var s=joined(a),out=new Float64Array(length),k=0,v=0,scale=1;
  for(var i=0;i<s.length&&k<length;i++){
    var c=s.charCodeAt(i),d=c<128?DIGIT[c]:-1;
    if(d<0)continue;
    if(d>=32){v+=(d-32)*scale;scale*=32;continue;}
    v+=d*scale;
    out[k++]=v%2?-(v+1)/2:v/2;
    v=0;scale=1;
  }
  return out;
}
// Entry 0's full path, then each name once at its first use, a folder's ending with "/", a
// file's with a line feed; "ref" gives each entry after the first 0 for the next new name or
// the number of the one it repeats.
var names=(function(){
  var s=joined(D.name),list=[],out=new Array(n),ref=numbers(D.ref,Math.max(0,n-1)),fresh=0,start=0,i;
  for(i=0;i<s.length;i++){
    var c=s.charCodeAt(i);
    if(c===47){list.push(s.slice(start,i+1));start=i+1;}
    else if(c===10){list.push(s.slice(start,i));start=i+1;}
  }
  out[0]=typeof D.root==='string'?D.root:'/';
  for(i=1;i<n;i++)out[i]=(ref[i-1]>0?list[ref[i-1]-1]:list[fresh++])||'?';
  return out;
})();
var kindOf=numbers(D.kind,n);
var size=numbers(D.occ,n),logical=numbers(D.log,n),stored=numbers(D.sto,n),kidsOf=numbers(D.kids,n);
var filesBelow=numbers(D.files,n),foldersBelow=numbers(D.folders,n),own=numbers(D.own,withFiles?0:4*n);

// The tree in flat arrays, built in one pass down and one up; a path is made only when asked.
var first=new Int32Array(n),kids=new Int32Array(n),up=new Int32Array(n),depth=new Int32Array(n);
var folder=new Uint8Array(n),nth=new Int32Array(n),linked=new Uint8Array(n);
var held=new Float64Array(n),kidOcc=new Float64Array(n),kidLog=new Float64Array(n),kidSto=new Float64Array(n);
// Per entry: the "files" tile's and the "smaller" tile's sizes and counts.
var ownOcc=new Float64Array(n),ownLog=new Float64Array(n),ownSto=new Float64Array(n),ownCount=new Float64Array(n);
var lessOcc=new Float64Array(n),lessLog=new Float64Array(n),lessSto=new Float64Array(n),lessCount=new Float64Array(n);
var total=new Float64Array(n),filesTile=new Float64Array(n),smallerTile=new Float64Array(n);
function link(){
  var i,k,next=1,folders=0,files=0;
  up[0]=-1;
  for(i=0;i<n;i++){
    if(typeof names[i]!=='string')names[i]='?';
    folder[i]=!withFiles||i===0||names[i].endsWith('/')?1:0;
    nth[i]=folder[i]?folders++:files++;
    logical[i]=size[i]-logical[i];
    stored[i]=size[i]-stored[i];
    var c=folder[i]?Math.max(0,Math.min(kidsOf[i],n-next)):0;
    first[i]=next;
    kids[i]=c;
    for(k=next;k<next+c;k++){up[k]=i;depth[k]=depth[i]+1;}
    next+=c;
  }
}
function sumUp(){
  for(var i=n-1;i>0;i--){
    var p=up[i];
    held[p]+=1+held[i];kidOcc[p]+=size[i];kidLog[p]+=logical[i];kidSto[p]+=stored[i];
  }
}
function parts(){
  for(var i=0;i<n;i++){
    if(!folder[i])continue;
    var f=nth[i];
    if(!withFiles){
      ownOcc[i]=own[4*f];ownLog[i]=ownOcc[i]-own[4*f+1];ownSto[i]=ownOcc[i]-own[4*f+2];ownCount[i]=own[4*f+3];
    }
    lessCount[i]=(withFiles?filesBelow[f]+foldersBelow[f]:foldersBelow[f])-held[i];
    if(lessCount[i]>0){
      lessOcc[i]=Math.max(0,size[i]-kidOcc[i]-ownOcc[i]);
      lessLog[i]=Math.max(0,logical[i]-kidLog[i]-ownLog[i]);
      lessSto[i]=Math.max(0,stored[i]-kidSto[i]-ownSto[i]);
    }else lessCount[i]=0;
    filesTile[i]=ownOcc[i];smallerTile[i]=lessOcc[i];
    total[i]=Math.max(size[i],kidOcc[i]+ownOcc[i]+lessOcc[i]);
  }
}
link();
sumUp();
parts();
numbers(D.linked,n).forEach(function(e,k,all){if(e>0&&e<n&&(k===0||e>all[k-1]))linked[e]=1;});
var tree={first:first,kids:kids,occ:size,folder:folder,files:filesTile,smaller:smallerTile,total:total};

// Names and sizes as the report writes them.
function human(b){
  if(!(b>=0))return '?';
  var u=['B','KB','MB','GB','TB'],e=0;
  while(b>=1000&&e<4){b/=1024;e++;}
  return e?b.toFixed(2)+' '+u[e]:b+' '+u[0];
}
function share(a,b){return b>0?(100*a/b).toFixed(1)+'%':'-';}
function shortName(e){var s=names[e];return e&&folder[e]&&s.length>1?s.slice(0,-1):s;}
function pathOf(e){
  var parts=[];
  for(;e>=0;e=up[e])parts.push(names[e]);
  return parts.reverse().join('');
}
// The deepest folder the page holds on `path`'s way.
function folderAt(path){
  var root=names[0],e=0;
  if(path.slice(0,root.length)!==root)return 0;
  var steps=path.slice(root.length).split('/');
  for(var s=0;s<steps.length;s++){
    if(!steps[s])continue;
    var want=steps[s]+'/',found=-1;
    for(var c=first[e];c<first[e]+kids[e];c++)if(folder[c]&&names[c]===want){found=c;break;}
    if(found<0)break;
    e=found;
  }
  return e;
}

// What a tile or a row stands for: an entry, or a folder's "files" or "smaller" part.
var FOLDER=0,FILE=1,FILES=2,SMALLER=3;
var KIND_NAMES=['folder','file','files','smaller'];
function partSize(kind,e){return kind===FILES?ownOcc[e]:kind===SMALLER?lessOcc[e]:size[e];}
function partName(kind,e){
  if(kind===FILES)return '(このフォルダのファイル)';
  if(kind===SMALLER)return (withFiles?'(小さな項目 ':'(小さなフォルダ ')+lessCount[e]+' 個)';
  return shortName(e);
}
function partText(kind,e,path){
  var sizes=kind===FILES?[ownOcc[e],ownLog[e],ownSto[e]]:kind===SMALLER?[lessOcc[e],lessLog[e],lessSto[e]]:
    [size[e],logical[e],stored[e]];
  var head=kind===FILES?path+' のファイル '+ownCount[e]+' 個':
    kind===SMALLER?path+' の'+partName(kind,e).slice(1,-1):path+(linked[e]?'　(リンク)':'');
  var text=head+'\n占有 '+human(sizes[0])+'　論理 '+human(sizes[1])+'　格納 '+human(sizes[2])+
    '\n全体の '+share(sizes[0],size[0]);
  if(kind===FOLDER)text+='\nファイル '+filesBelow[nth[e]]+'　フォルダ '+foldersBelow[nth[e]];
  return text;
}

// Colours: a file's by its kind in the #kinds list, the parts of folders in greys.
var PALETTE=[0x4e79d7,0xe15759,0x59a14f,0xf1c232,0x76b7b2,0xb07aa1,0xf28e2b,0x9c755f,0xff9da7,
  0x2ca6e0,0xa0cb3c,0xd45fd4,0x3cc8a0,0xc89b3c,0x7f6fe0,0xe0703c,0x60d060,0xd04080,0x40a0a0,0xa0a0ff];
var OTHER=0x8a7f9e,FILES_GREY=0xa8a8a8,SMALLER_GREY=0xd8cdb0,KEPT_GREY=0xd4d4d4;
var otherKind=-1;
Array.prototype.forEach.call(document.querySelectorAll('#kinds tr[data-kind]'),function(r){
  var kk=+r.getAttribute('data-kind');
  if(/^\(その他/.test(r.cells[0]?r.cells[0].textContent:''))otherKind=kk;
  var sw=r.querySelector('.swatch');
  if(sw)sw.style.background=css(kindColour(kk));
});
function kindColour(kk){return kk>=0&&kk<PALETTE.length&&kk!==otherKind?PALETTE[kk]:OTHER;}
function css(c){return '#'+(0x1000000+c).toString(16).slice(1);}

var map=document.getElementById('map'),canvas=document.getElementById('canvas');
var tip=document.getElementById('tip'),details=document.getElementById('details');
var box=document.getElementById('listbox'),list=document.getElementById('list');
var current=document.getElementById('current'),crumbs=document.getElementById('crumbs');
var gc=canvas.getContext('2d');
var L=newLayout(),image=null,pixels=null,paths=[],cur=-1,rows=[],sel=0,rowHeight=0,windowFrom=-1,windowTo=-1;

function tileColour(t){
  var kind=L.kind[t],e=L.item[t];
  if(kind===TILE_FILE)return kindColour(kindOf[nth[e]]===undefined?-1:+kindOf[nth[e]]);
  if(kind===TILE_FILES)return FILES_GREY;
  if(kind===TILE_SMALLER)return SMALLER_GREY;
  return KEPT_GREY;
}
function draw(){
  var w=map.clientWidth,h=map.clientHeight,s=window.devicePixelRatio||1;
  var pw=Math.max(1,Math.round(w*s)),ph=Math.max(1,Math.round(h*s));
  if(canvas.width!==pw)canvas.width=pw;
  if(canvas.height!==ph)canvas.height=ph;
  layoutTree(tree,cur,depth[cur],w,h,2,L);
  cushions(L,0.4,0.7);
  if(!image||image.width!==pw||image.height!==ph){
    image=gc.createImageData(pw,ph);
    pixels=new Uint32Array(image.data.buffer);
  }
  pixels.fill(0xfff4f4f4);
  paintTiles(L,pixels,pw,ph,s,tileColour,0.3,0.8);
  gc.putImageData(image,0,0);
  // A thin line around each child of the current folder, what a click opens.
  gc.strokeStyle='rgba(0,0,0,0.45)';
  gc.lineWidth=1;
  gc.beginPath();
  for(var c=L.first[0],end=c+L.kids[0];L.count>1&&c<end;c++){
    var x0=Math.round(L.x[c]*s),y0=Math.round(L.y[c]*s);
    var x1=Math.round((L.x[c]+L.w[c])*s),y1=Math.round((L.y[c]+L.h[c])*s);
    if(L.kind[c]!==TILE_REST&&x1-x0>=4&&y1-y0>=4)gc.rect(x0+0.5,y0+0.5,x1-x0-1,y1-y0-1);
  }
  gc.stroke();
  paths.length=0;
}
// The full path of tile t, made from its parent's (strings joined lazily by the engine).
function tilePath(t){
  if(paths[t]!==undefined)return paths[t];
  var chain=[],k;
  for(k=t;k>=0&&paths[k]===undefined;k=L.up[k])chain.push(k);
  var p=k>=0?paths[k]:'';
  for(var c=chain.length-1;c>=0;c--){
    k=chain[c];
    var kind=L.kind[k];
    p=L.up[k]<0?pathOf(L.item[k]):kind===TILE_FOLDER||kind===TILE_FILE?p+names[L.item[k]]:p;
    paths[k]=p;
  }
  return p;
}
// The tile under a point of the canvas, a folder's kept area standing for the folder.
function pointed(ev){
  var r=canvas.getBoundingClientRect(),t=tileAt(L,ev.clientX-r.left,ev.clientY-r.top);
  return t>=0&&L.kind[t]===TILE_REST?L.up[t]:t;
}
canvas.addEventListener('mousemove',function(ev){
  var t=pointed(ev);
  if(t<0){tip.style.display='none';return;}
  tip.textContent=partText(L.kind[t],L.item[t],tilePath(t));
  tip.style.display='block';
  var r=map.getBoundingClientRect(),x=ev.clientX-r.left+14,y=ev.clientY-r.top+14;
  if(x+tip.offsetWidth>map.clientWidth)x=Math.max(0,x-tip.offsetWidth-28);
  if(y+tip.offsetHeight>map.clientHeight)y=Math.max(0,y-tip.offsetHeight-28);
  tip.style.left=x+'px';tip.style.top=y+'px';
});
canvas.addEventListener('mouseleave',function(){tip.style.display='none';});
// A click opens the current folder's child that holds the point, one level down; a file or
// a part of the current folder shows its details.
canvas.addEventListener('click',function(ev){
  var t=pointed(ev);
  while(t>0&&L.up[t]>0)t=L.up[t];
  if(t<=0)return;
  if(L.kind[t]===TILE_FOLDER)go(L.item[t]);
  else showDetails(L.kind[t],L.item[t]);
});
function showDetails(kind,e){
  details.textContent=partText(kind,e,pathOf(e));
  details.style.display='block';
}

// The list of the current folder's children, largest first, "files" and "smaller" among them.
function listItems(e){
  var out=[],c=first[e],end=c+kids[e];
  var extras=[];
  if(!withFiles&&(ownCount[e]>0||ownOcc[e]>0))extras.push(FILES);
  if(lessCount[e]>0)extras.push(SMALLER);
  extras.sort(function(a,b){return partSize(b,e)-partSize(a,e);});
  for(;;){
    if(extras.length&&(c>=end||partSize(extras[0],e)>size[c]))out.push(-1-extras.shift());
    else if(c<end)out.push(c++);
    else break;
  }
  return out;
}
function rowKind(x){return x>=0?(folder[x]?FOLDER:FILE):-1-x;}
function rowEntry(x){return x>=0?x:cur;}
function makeRow(at){
  var x=rows[at],kind=rowKind(x),e=rowEntry(x),path=x>=0?pathOf(e):paths.curPath;
  var r=document.createElement('tr');
  r.setAttribute('data-path',path);
  r.setAttribute('data-size',partSize(kind,e));
  if(kind!==FOLDER)r.setAttribute('data-kind',KIND_NAMES[kind]);
  r.volumetraAt=at;
  r.title=partText(kind,e,path);
  if(at===sel){r.className='sel';r.setAttribute('aria-selected','true');}
  var largest=rows.length?partSize(rowKind(rows[0]),rowEntry(rows[0])):0,s=partSize(kind,e);
  cell(r,'name',partName(kind,e));
  cell(r,'num',human(s));
  var bar=document.createElement('span');
  bar.className='bar';
  bar.style.width=(largest>0?Math.round(60*s/largest):0)+'px';
  cell(r,'').appendChild(bar);
  cell(r,'num',share(s,size[cur]));
  var fc=kind===FOLDER?filesBelow[nth[e]]:kind===FILES?ownCount[e]:'';
  var dc=kind===FOLDER?foldersBelow[nth[e]]:kind===FILES?0:kind===SMALLER&&!withFiles?lessCount[e]:'';
  cell(r,'num',fc===''?'':'F:'+fc);
  cell(r,'num',dc===''?'':'D:'+dc);
  return r;
}
function cell(r,cls,text){
  var td=document.createElement('td');
  if(cls)td.className=cls;
  if(text!==undefined)td.textContent=text;
  r.appendChild(td);
  return td;
}
function spacer(h){
  var r=document.createElement('tr'),td=document.createElement('td');
  r.className='spacer';
  td.colSpan=6;
  r.style.height=h+'px';
  r.appendChild(td);
  return r;
}
// A short list is drawn whole; a long one only around what the box shows, its rows one line
// each and its columns fixed, so rows keep their height and place as the window moves.
var WHOLE=200,MARGIN=40,columns=document.createElement('colgroup');
['name','size','bar','share','files','folders'].forEach(function(c){
  var col=document.createElement('col');
  col.className=c;
  columns.appendChild(col);
});
function fillList(force){
  var from=0,to=rows.length;
  if(rows.length>WHOLE){
    if(!rowHeight){
      list.textContent='';
      list.appendChild(columns.cloneNode(true));
      list.appendChild(makeRow(0));
      rowHeight=list.rows[0].getBoundingClientRect().height||18;
    }
    var top=Math.floor(box.scrollTop/rowHeight),seen=Math.ceil(box.clientHeight/rowHeight)+1;
    from=Math.max(0,top-MARGIN);
    to=Math.min(rows.length,top+seen+MARGIN);
  }
  if(!force&&from===windowFrom&&to===windowTo)return;
  windowFrom=from;windowTo=to;
  var parts=document.createDocumentFragment();
  if(from>0)parts.appendChild(spacer(from*rowHeight));
  for(var at=from;at<to;at++)parts.appendChild(makeRow(at));
  if(to<rows.length)parts.appendChild(spacer((rows.length-to)*rowHeight));
  list.textContent='';
  list.appendChild(columns.cloneNode(true));
  list.appendChild(parts);
}
box.addEventListener('scroll',function(){if(rows.length>WHOLE)fillList(false);});
function rowAt(at){
  for(var r=list.rows,k=0;k<r.length;k++)if(r[k].volumetraAt===at)return r[k];
  return null;
}
function mark(to){
  var old=rowAt(sel);
  if(old){old.className='';old.removeAttribute('aria-selected');}
  sel=to;
  if(rows.length>WHOLE&&rowHeight){
    var top=sel*rowHeight;
    if(top<box.scrollTop)box.scrollTop=top;
    else if(top+rowHeight>box.scrollTop+box.clientHeight)box.scrollTop=top+rowHeight-box.clientHeight;
    fillList(false);
  }
  var r=rowAt(sel);
  if(r){
    r.className='sel';
    r.setAttribute('aria-selected','true');
    if(rows.length<=WHOLE&&r.scrollIntoView)r.scrollIntoView({block:'nearest'});
  }
}
function activate(at){
  var x=rows[at];
  if(x===undefined)return;
  if(x>=0&&folder[x])go(x);
  else showDetails(rowKind(x),rowEntry(x));
}
list.addEventListener('click',function(ev){
  var r=ev.target.closest?ev.target.closest('tr'):null;
  if(!r||r.volumetraAt===undefined)return;
  mark(r.volumetraAt);
  activate(r.volumetraAt);
});

// The breadcrumb: a deep folder shows its first levels and its last ones.
var HEAD=3,TAIL=15;
function fillCrumbs(){
  var chain=[];
  for(var e=cur;e>=0;e=up[e])chain.push(e);
  chain.reverse();
  crumbs.textContent='';
  for(var at=0;at<chain.length;at++){
    if(chain.length>HEAD+TAIL+1&&at===HEAD){
      crumbs.appendChild(document.createTextNode(' › … '));
      at=chain.length-TAIL-1;
      continue;
    }
    if(at)crumbs.appendChild(document.createTextNode(' › '));
    var span=document.createElement('span');
    span.textContent=shortName(chain[at]);
    span.setAttribute('data-index',chain[at]);
    crumbs.appendChild(span);
  }
}
crumbs.addEventListener('click',function(ev){
  var at=ev.target.getAttribute&&ev.target.getAttribute('data-index');
  if(at!==null&&at!==undefined)go(+at);
});

// Shows folder e; the fragment "#e" follows, so the back button comes back.
function show(e){
  var prev=cur;
  cur=e;
  paths.curPath=pathOf(cur);
  current.textContent=paths.curPath;
  canvas.setAttribute('data-path',paths.curPath); // what bench/map-open.mjs waits for
  details.textContent='';
  details.style.display='none';
  tip.style.display='none';
  fillCrumbs();
  draw();
  rows=listItems(cur);
  // Coming up, the folder left is selected.
  var to=0;
  if(prev>=0){
    var c=prev;
    while(c>=0&&up[c]!==cur)c=up[c];
    if(c>=0)to=rows.indexOf(c);
  }
  sel=to<0?0:to;
  // A long list opens with the selected row in the middle of the box, drawn once.
  box.scrollTop=rows.length>WHOLE&&rowHeight?Math.max(0,(sel+0.5)*rowHeight-box.clientHeight/2):0;
  fillList(true);
  mark(sel);
}
function fromHash(){
  var e=parseInt(location.hash.slice(1),10);
  return e>=0&&e<n&&folder[e]?e:0;
}
function go(e){
  if(!(e>=0&&e<n)||!folder[e]||e===cur)return;
  show(e);
  if(location.hash!=='#'+e)location.hash='#'+e;
}
window.addEventListener('hashchange',function(){
  var e=fromHash();
  if(e!==cur)show(e);
});
document.addEventListener('keydown',function(ev){
  if(ev.altKey||ev.ctrlKey||ev.metaKey)return;
  var key=ev.key;
  if(key==='ArrowDown'){if(sel+1<rows.length)mark(sel+1);}
  else if(key==='ArrowUp'){if(sel>0)mark(sel-1);}
  else if(key==='Enter'||key==='ArrowRight')activate(sel);
  else if(key==='Backspace'||key==='ArrowLeft'){if(up[cur]>=0)go(up[cur]);}
  else return;
  ev.preventDefault();
});
// A largest file opens the deepest folder the page holds on its way.
Array.prototype.forEach.call(document.querySelectorAll('#largest tr[data-folder]'),function(r){
  r.addEventListener('click',function(){
    go(folderAt(r.getAttribute('data-folder')));
    crumbs.scrollIntoView();
  });
});
var pending=0;
window.addEventListener('resize',function(){
  if(!pending)pending=requestAnimationFrame(function(){pending=0;draw();});
});

// What the checks read: the tiles drawn, the current folder, and opening one.
window.volumetraMap={
  tiles:function(){
    var out=[];
    for(var t=0;t<L.count;t++){
      var kind=L.kind[t];
      if(kind===TILE_REST)continue;
      out.push({path:tilePath(t),kind:KIND_NAMES[kind],size:partSize(kind,L.item[t]),depth:L.depth[t],
        x:L.x[t],y:L.y[t],w:L.w[t],h:L.h[t]});
    }
    return out;
  },
  current:function(){return pathOf(cur);},
  open:function(path){go(folderAt(String(path)));}
};
show(fromHash());
})();
