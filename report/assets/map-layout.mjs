// The map page's treemap layout: the squarified treemap of Bruls, Huizing and van Wijk, rows of
// tiles along the shorter side, a row taking tiles while its worst aspect ratio improves.
// squarify(sizes, x, y, w, h) gives [x, y, width, height] for each size, in order, inside the
// box; sizes largest first give the squarest tiles. The map page's script holds this file
// without its leading comment lines and its export line.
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
export { squarify };
