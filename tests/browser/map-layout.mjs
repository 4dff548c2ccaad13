// The map page's treemap layout, report/assets/map-layout.mjs, run in node: the squarified
// layout of Bruls, Huizing and van Wijk, tiles whose areas follow the sizes. The page holds the
// same file; MapInBrowser checks the page itself.
// usage: node map-layout.mjs
import assert from 'node:assert/strict';
import { squarify } from '../../report/assets/map-layout.mjs';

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
console.log('map layout: ok');
