// The map page's treemap, report/assets/map-layout.mjs, run in node: the squarified layout of
// Bruls, Huizing and van Wijk, tiles whose areas follow the sizes, its 2-pixel stop, the nested
// layout of a tree down to its files and the cushions it is painted with. The page holds the
// same file; MapInBrowser checks the page itself.
// usage: node map-layout.mjs
import assert from 'node:assert/strict';
import {
  cushions, layoutTree, newLayout, paintTiles, squarify, squarifyRows, tileAt,
  TILE_FILE, TILE_FILES, TILE_FOLDER, TILE_REST, TILE_SMALLER,
} from '../../report/assets/map-layout.mjs';

// The paper's own example: 6, 6, 4, 3, 2, 2, 1 in a 6 × 4 rectangle.
const paper = squarify([6, 6, 4, 3, 2, 2, 1], 0, 0, 6, 4);
const expected = [[0, 0, 3, 2], [0, 2, 3, 2], [3, 0, 12 / 7, 7 / 3], [3 + 12 / 7, 0, 9 / 7, 7 / 3],
  [3, 7 / 3, 1.2, 5 / 3], [4.2, 7 / 3, 1.2, 5 / 3], [5.4, 7 / 3, 0.6, 5 / 3]];
paper.forEach((r, i) => r.forEach((v, k) =>
  assert.ok(Math.abs(v - expected[i][k]) < 1e-9, `tile ${i}: ${r} against ${expected[i]}`)));

// Equal sizes in a square: a grid of squares.
for (const r of squarify(new Array(16).fill(5), 0, 0, 400, 400))
  assert.ok(Math.abs(r[2] - 100) < 1e-9 && Math.abs(r[3] - 100) < 1e-9, `${r}`);

// Sizes over many orders of magnitude, largest first as the page gives them: every tile's
// area follows its size within 1 %, inside the box, and the tiles cover it without overlap.
let seed = 7;
const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
for (let round = 0; round < 50; round++) {
  const sizes = Array.from({ length: 1 + Math.floor(random() * 60) },
    () => Math.floor(Math.exp(random() * 20))).sort((a, b) => b - a);
  const [w, h] = [200 + random() * 800, 100 + random() * 600];
  const tiles = squarify(sizes, 0, 0, w, h);
  const total = sizes.reduce((a, b) => a + b, 0);
  assert.equal(tiles.length, sizes.length);
  let covered = 0;
  tiles.forEach((r, i) => {
    const area = r[2] * r[3];
    covered += area;
    assert.ok(Math.abs(area / (w * h) - sizes[i] / total) <= 0.01 * sizes[i] / total,
      `round ${round}, tile ${i}`);
    assert.ok(r[0] >= -1e-6 && r[1] >= -1e-6 && r[0] + r[2] <= w + 1e-6 &&
      r[1] + r[3] <= h + 1e-6, `round ${round}, tile ${i} outside`);
  });
  assert.ok(Math.abs(covered - w * h) < 1e-6 * w * h);
  for (let i = 0; i < tiles.length; i++)
    for (let k = i + 1; k < tiles.length; k++) {
      const [a, b] = [tiles[i], tiles[k]];
      const overlap = Math.max(0, Math.min(a[0] + a[2], b[0] + b[2]) - Math.max(a[0], b[0])) *
        Math.max(0, Math.min(a[1] + a[3], b[1] + b[3]) - Math.max(a[1], b[1]));
      assert.ok(overlap < 1e-6 * w * h, `round ${round}: tiles ${i} and ${k} overlap`);
    }
}
assert.deepEqual(squarify([], 0, 0, 10, 10), []);

const aspect = (w, h) => Math.max(w / h, h / w);
const overlap = (a, b) =>
  Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)) *
  Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));

// Squarified rows are far squarer than slices of the box, the layout they replace.
{
  const sizes = Array.from({ length: 40 }, () => Math.floor(1 + random() * 1000)).sort((a, b) => b - a);
  const total = sizes.reduce((a, b) => a + b, 0);
  const mean = (ratios) => ratios.reduce((a, b) => a + b, 0) / ratios.length;
  const rows = mean(squarify(sizes, 0, 0, 800, 500).map((r) => aspect(r[2], r[3])));
  const slices = mean(sizes.map((size) => aspect((800 * size) / total, 500)));
  assert.ok(rows < 3 && rows * 5 < slices, `rows ${rows} against slices ${slices}`);
}

// The 2-pixel stop: rows are placed while every tile of the row is 2 pixels on a side; what
// is left, the smallest sizes together, keeps exactly their share of the box.
for (const [w, h, sizes] of [
  [300, 200, [50000, 30000, 10000, 4000, 1000, 100, 10, 3, 1, 1, 1, 1]],
  [40, 3, [50, 20, 5, 1]],
  [1000, 1000, Array.from({ length: 5000 }, (_, i) => 5000 - i)],
  [10, 10, [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]],
  [100, 100, [7, 0, 0]],
]) {
  const total = sizes.reduce((a, b) => a + b, 0);
  const tiles = [];
  const rest = [];
  const placed = squarifyRows(sizes, 0, sizes.length, total, 0, 0, w, h, 2,
    (k, x, y, tw, th) => tiles.push({ k, x, y, w: tw, h: th }), rest);
  const label = `${w}×${h} of ${sizes.length}`;
  assert.equal(tiles.length, placed, label);
  assert.ok(placed < sizes.length || sizes.length === 0, `${label}: something is left`);
  for (const t of tiles) assert.ok(t.w >= 2 - 1e-9 && t.h >= 2 - 1e-9, `${label}: tile ${t.k} ${t.w}×${t.h}`);
  const left = sizes.slice(placed).reduce((a, b) => a + b, 0);
  assert.ok(Math.abs(rest[2] * rest[3] - (w * h * left) / total) < 1e-6 * w * h, `${label}: left area`);
  for (const t of tiles) assert.equal(overlap(t, { x: rest[0], y: rest[1], w: rest[2], h: rest[3] }) < 1e-6, true);
}

// A tree of entries as the page holds them: per entry its first child, how many, its size,
// whether it is a folder, its "files" and "smaller" sizes and what its box stands for.
function makeTree(entries) {
  const n = entries.length;
  const tree = {
    first: new Int32Array(n), kids: new Int32Array(n), occ: new Float64Array(n),
    folder: new Uint8Array(n), files: new Float64Array(n), smaller: new Float64Array(n),
    total: new Float64Array(n),
  };
  let next = 1;
  entries.forEach(([kids, size, folder, files = 0, smaller = 0], i) => {
    tree.first[i] = next;
    next += kids;
    tree.kids[i] = kids;
    tree.occ[i] = size;
    tree.folder[i] = folder;
    tree.files[i] = files;
    tree.smaller[i] = smaller;
  });
  for (let i = n - 1; i >= 0; i--) {
    let sum = tree.files[i] + tree.smaller[i];
    for (let c = tree.first[i]; c < tree.first[i] + tree.kids[i]; c++) sum += tree.occ[c];
    tree.total[i] = Math.max(sum, tree.occ[i]);
  }
  return tree;
}

// A random tree, breadth first, children largest first: each folder's size shared among its
// files, its folders and its "files" and "smaller" parts, by weights over orders of magnitude.
function randomTree(count) {
  const entries = [[0, 1e9, 1]];
  for (let i = 0; i < entries.length && entries.length < count; i++) {
    const e = entries[i];
    if (!e[2]) continue;
    const weights = Array.from({ length: 1 + Math.floor(random() * 12) }, () => Math.exp(random() * 8));
    const parts = [random() < 0.3 ? Math.exp(random() * 8) : 0, random() < 0.3 ? Math.exp(random() * 8) : 0];
    const sum = [...weights, ...parts].reduce((a, b) => a + b, 0);
    [e[3], e[4]] = parts.map((w) => Math.floor((e[1] * w) / sum));
    e[0] = weights.length;
    for (const w of weights.sort((a, b) => b - a))
      entries.push([0, Math.floor((e[1] * w) / sum), random() < 0.5 ? 1 : 0]);
  }
  return makeTree(entries);
}

// The nested layout: each tile inside its parent, a tile's area its share of its parent's, no
// two children overlapping, every tile 2 pixels on a side, parents drawn before children.
const kinds = new Set();
for (let round = 0; round < 6; round++) {
  const tree = randomTree(400 + round * 300);
  const [w, h] = [300 + random() * 900, 200 + random() * 500];
  const t = layoutTree(tree, 0, 0, w, h, 2, newLayout());
  const tile = (k) => ({ x: t.x[k], y: t.y[k], w: t.w[k], h: t.h[k] });
  const size = (k) => (t.kind[k] === TILE_FILES ? tree.files[t.item[k]]
    : t.kind[k] === TILE_SMALLER ? tree.smaller[t.item[k]] : tree.occ[t.item[k]]);
  assert.ok(t.count > 20, `round ${round}: ${t.count} tiles`);
  for (let k = 1; k < t.count; k++) {
    const p = t.up[k];
    const [a, b] = [tile(k), tile(p)];
    const label = `round ${round}, tile ${k} in ${p}`;
    kinds.add(t.kind[k]);
    assert.ok(p < k && k >= t.first[p] && k < t.first[p] + t.kids[p], label);
    assert.equal(t.depth[k], t.depth[p] + 1, label);
    assert.ok(a.x >= b.x - 1e-6 && a.y >= b.y - 1e-6 && a.x + a.w <= b.x + b.w + 1e-6 &&
      a.y + a.h <= b.y + b.h + 1e-6, `${label}: outside`);
    if (t.kind[k] === TILE_REST) continue;
    assert.ok(a.w >= 2 - 1e-9 && a.h >= 2 - 1e-9, `${label}: ${a.w}×${a.h}`);
    const share = size(k) / tree.total[t.item[p]];
    assert.ok(Math.abs((a.w * a.h) / (b.w * b.h) - share) <= 0.01 * share, `${label}: area`);
    if (t.kind[k] === TILE_FILES || t.kind[k] === TILE_SMALLER) assert.equal(t.item[k], t.item[p]);
  }
  for (let k = 0; k < t.count; k++)
    for (let a = t.first[k]; a < t.first[k] + t.kids[k]; a++)
      for (let b = a + 1; b < t.first[k] + t.kids[k]; b++)
        assert.ok(overlap(tile(a), tile(b)) < 1e-6, `round ${round}: tiles ${a} and ${b} overlap`);

  // Painted, every pixel is shaded once, by a leaf or by the area a folder keeps.
  cushions(t, 0.4, 0.7);
  const [pw, ph] = [Math.round(w), Math.round(h)];
  const pixels = new Uint32Array(pw * ph);
  paintTiles(t, pixels, pw, ph, 1, () => 0x808080, 0.3, 0.8);
  assert.ok(pixels.every((p) => p !== 0), `round ${round}: a pixel left unpainted`);
  // The tile under a point is the deepest that holds it.
  for (let k = 1; k < t.count; k += 7) {
    const [x, y] = [t.x[k] + t.w[k] / 2, t.y[k] + t.h[k] / 2];
    const at = tileAt(t, x, y);
    let up = at;
    while (up >= 0 && up !== k) up = t.up[up];
    assert.equal(up, k, `round ${round}: the tile at the middle of ${k} is ${at}`);
  }
}

assert.deepEqual([...kinds].sort(), [TILE_FOLDER, TILE_FILE, TILE_FILES, TILE_SMALLER, TILE_REST].sort());

// A cushion is lit from the upper left: a lone tile is brighter there than at its lower right,
// and its middle shows its own colour.
{
  const t = layoutTree(makeTree([[0, 10, 0]]), 0, 0, 100, 80, 2, newLayout());
  cushions(t, 0.4, 0.7);
  const pixels = new Uint32Array(100 * 80);
  paintTiles(t, pixels, 100, 80, 1, () => 0xc8c8c8, 0.3, 0.8);
  const grey = (x, y) => pixels[y * 100 + x] & 255;
  assert.ok(grey(20, 16) > grey(80, 64) + 40, `${grey(20, 16)} against ${grey(80, 64)}`);
  assert.ok(Math.abs(grey(45, 37) - 0xc8) < 20, `${grey(45, 37)}`);
}

// A chain 50,000 folders deep with one file at the bottom: every level kept, laid out, shaded
// and hit without recursion.
{
  const depth = 50000;
  const entries = [];
  for (let i = 0; i < depth; i++) entries.push([1, 1000 + depth - i, 1]);
  entries.push([0, 1000, 0]);
  const t = layoutTree(makeTree(entries), 0, 7, 640, 480, 2, newLayout());
  assert.equal(t.count - Array.from(t.kind.subarray(0, t.count)).filter((k) => k === TILE_REST).length, depth + 1);
  cushions(t, 0.4, 0.7);
  const pixels = new Uint32Array(640 * 480);
  paintTiles(t, pixels, 640, 480, 1, () => 0x808080, 0.3, 0.8);
  const bottom = tileAt(t, 1, 1);
  assert.equal(t.kind[bottom], TILE_FILE);
  assert.equal(t.depth[bottom], 7 + depth);
}

// Nothing to show: a folder of size 0, or a box with no room.
assert.equal(layoutTree(makeTree([[2, 0, 1], [0, 0, 1], [0, 0, 0]]), 0, 0, 100, 100, 2, newLayout()).count, 1);
assert.equal(layoutTree(makeTree([[1, 5, 1], [0, 5, 0]]), 0, 0, 1, 100, 2, newLayout()).kids[0], 1);
console.log('map layout: ok');
