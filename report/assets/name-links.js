// Written once on a report before the first row that links by its name alone: a link without a
// path gets its href when the pointer reaches it, from the rows above it (the nearest earlier
// flat row one level up, or the row whose layer holds it), up to one that has a full path; and
// the toggles of flat rows show and hide the rows below them, keeping what was open inside.
// The page holds this file without these leading comment lines.
(function(){
function level(e){return +(e.getAttribute&&e.getAttribute('data-level')||0);}
function above(a){var row=a.parentNode,l=level(row),p,k;
if(l)for(p=row.previousElementSibling;p;p=p.previousElementSibling){k=level(p);if(k&&k<l)return p.querySelector('a[target=_brank]');}
var d=a.closest('div:not([data-level])');
for(p=d&&d.previousElementSibling;p;p=p.previousElementSibling)if(p.target=='_brank')return p;
return null;}
function href(a){var names=[],r;
for(r=a;r&&!r.hasAttribute('href');r=above(r))names.push(r.getAttribute('data-name'));
return (r?r.getAttribute('href'):'file://')+names.reverse().join('');}
function fold(a){var row=a.parentNode,l=level(row),open=row.className!='open',cut=l+1,r,k;
row.className=open?'open':'';
for(r=row.nextElementSibling;r;r=r.nextElementSibling){k=level(r);if(!k)continue;
if(k<=l)break;
if(open&&k<=cut){r.style.display='';cut=r.className=='open'?k+1:k;}
else if(r.style.display!='none')r.style.display='none';}}
document.addEventListener('click',function(e){
var a=e.target.closest&&e.target.closest('a.fold');if(a){e.preventDefault();fold(a);}});
['mouseover','mousedown','click'].forEach(function(t){
document.addEventListener(t,function(e){
var a=e.target.closest&&e.target.closest('a[data-name]');
if(a&&!a.hasAttribute('href'))a.setAttribute('href',href(a));},true);});
})();
