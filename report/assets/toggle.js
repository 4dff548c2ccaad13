// Opens or closes the subtree of row `ipdt` in the tree pages. The pages hold this file without
// these leading comment lines.
function show(ipdt)
{
var objID=document.getElementById('layer_'+ipdt);
var buttonID=document.getElementById('category_'+ipdt);
if(objID.className=='close')
{objID.style.display='block';objID.className='open';}
else
{objID.style.display='none';objID.className='close';}
}
