// The map page's treemap, pure functions with no page in sight, so node can import and test
// them:
// - squarify: the squarified treemap of Bruls, Huizing and van Wijk, rows of tiles along the
//   shorter side, a row taking tiles while its worst aspect ratio improves;
// - layoutTree: the nested treemap of a folder down to its files, laid out level by level
//   from a queue, never by recursion, and only as deep as tiles stay 2 pixels on a side;
// - cushions and paintTiles: the cushion shading of van Wijk and van de Wetering (1999), each
//   tile a parabolic ridge in x and y added to its ancestors', lit from the upper left.
// The map page's script holds this file without its leading comment lines and its export line.

// Lays out sizes[from..to), largest first, in the box x, y, w, h as rows whose areas follow
// the sizes against `total` (their sum, or more to leave room), calling put(k, x, y, w, h) for
// each tile. Stops before the first row holding a tile under `least` on a side; returns the
// index of the first size not placed, and leaves in rest[0..3] the box they share.
function squarifyRows(sizes, from, to, total, x, y, w, h, least, put, rest) {
  var at = from;
  if (total > 0 && w > 0 && h > 0) {
    var scale = (w * h) / total,
      start = from,
      sum = 0,
      big = 0,
      small = Infinity,
      i = from;
    for (;;) {
      var side = w < h ? w : h;
      if (i < to) {
        var a = sizes[i] * scale;
        if (!(a > 0)) {
          to = i; // the sizes left are all zero: no area to give them
          continue;
        }
        if (i === start || rowWorst(sum + a, a > big ? a : big, a < small ? a : small, side) <=
          rowWorst(sum, big, small, side)) {
          sum += a;
          if (a > big) big = a;
          if (a < small) small = a;
          i++;
          continue;
        }
      }
      if (i === start) break;
      var thick = sum / side, k, p, l;
      if (thick < least || small / thick < least) break;
      if (w >= h) {
        for (k = start, p = y; k < i; k++, p += l) put(k, x, p, thick, (l = (sizes[k] * scale) / thick));
        x += thick;
        w = w > thick ? w - thick : 0;
      } else {
        for (k = start, p = x; k < i; k++, p += l) put(k, p, y, (l = (sizes[k] * scale) / thick), thick);
        y += thick;
        h = h > thick ? h - thick : 0;
      }
      at = start = i;
      sum = 0;
      big = 0;
      small = Infinity;
      if (i >= to) break;
    }
  }
  if (rest) {
    rest[0] = x;
    rest[1] = y;
    rest[2] = w;
    rest[3] = h;
  }
  return at;
}

// The worst aspect ratio of a row of total area `sum` along `side`, its largest tile `big` and
// its smallest `small`.
function rowWorst(sum, big, small, side) {
  var s2 = side * side, q = sum * sum;
  return Math.max((s2 * big) / q, q / (s2 * small));
}

// [x, y, width, height] for each size, in order, inside the box; sizes largest first give the
// squarest tiles.
function squarify(sizes, x, y, w, h) {
  var out = [], total = 0, i;
  for (i = 0; i < sizes.length; i++) total += sizes[i];
  squarifyRows(sizes, 0, sizes.length, total, x, y, w, h, 0, function (k, a, b, c, d) {
    out.push([a, b, c, d]);
  });
  return out;
}

// What a tile of a layout stands for.
var TILE_FOLDER = 0,
  TILE_FILE = 1,
  TILE_FILES = 2, // a folder's own files together, where they are not entries
  TILE_SMALLER = 3, // a folder's entries that the page does not hold, together
  TILE_REST = 4; // the area of a folder left to it by the 2-pixel stop: not a tile

// An empty layout for layoutTree to fill, its arrays reused from one layout to the next.
function newLayout() {
  var t = { count: 0, room: 0 };
  growLayout(t, 1024);
  return t;
}

function growLayout(t, room) {
  var ints = ['item', 'depth', 'up', 'first', 'kids'], reals = ['x', 'y', 'w', 'h'], k;
  var kinds = new Uint8Array(room);
  if (t.kind) kinds.set(t.kind.subarray(0, t.count));
  t.kind = kinds;
  for (k = 0; k < ints.length; k++) t[ints[k]] = grown(Int32Array, t[ints[k]], room, t.count);
  for (k = 0; k < reals.length; k++) t[reals[k]] = grown(Float64Array, t[reals[k]], room, t.count);
  t.room = room;
}

function grown(Type, old, room, count) {
  var a = new Type(room);
  if (old) a.set(old.subarray(0, count));
  return a;
}

// Appends a tile; its own children come later, counted in first and kids.
function addTile(t, kind, item, depth, up, x, y, w, h) {
  if (t.count === t.room) growLayout(t, t.room * 2);
  var k = t.count++;
  t.kind[k] = kind;
  t.item[k] = item;
  t.depth[k] = depth;
  t.up[k] = up;
  t.first[k] = 0;
  t.kids[k] = 0;
  t.x[k] = x;
  t.y[k] = y;
  t.w[k] = w;
  t.h[k] = h;
  return k;
}

// Lays out the folder `root` (at `depth` below the survey's root) and everything below it in
// a w × h box, into `t` (from newLayout). `tree` holds per entry: first (its first child),
// kids (how many), occ (its size), folder (1 for a folder), files and smaller (the sizes of its
// "files" and "smaller" tiles, 0 when it has none) and total (what its box stands for: at
// least the sum of its children's and those two). Children come largest first. Tiles come
// out breadth first, a tile's children one after another (t.first, t.kids), each with the
// entry it shows (t.item; a folder's for its "files", "smaller" and left area) and its parent
// tile (t.up).
function layoutTree(tree, root, depth, w, h, least, t) {
  t.count = 0;
  addTile(t, tree.folder[root] ? TILE_FOLDER : TILE_FILE, root, depth, -1, 0, 0, w, h);
  var ids = new Int32Array(64), sizes = new Float64Array(64), rest = new Float64Array(4);
  var parent = 0, here = 0;
  function put(k, x, y, pw, ph) {
    var id = ids[k], kind = id >= 0 ? (tree.folder[id] ? TILE_FOLDER : TILE_FILE) : -id + 1;
    addTile(t, kind, id >= 0 ? id : here, t.depth[parent] + 1, parent, x, y, pw, ph);
  }
  for (; parent < t.count; parent++) {
    if (t.kind[parent] !== TILE_FOLDER) continue;
    here = t.item[parent];
    var bw = t.w[parent], bh = t.h[parent], total = tree.total[here];
    if (!(total > 0)) continue;
    // The children big enough for a tile of least × least, with "files" and "smaller"
    // merged in by size.
    var floor = (least * least * total) / (bw * bh), m = 0;
    var c = tree.first[here], end = c + tree.kids[here];
    var extra1 = tree.files[here], extra2 = tree.smaller[here], id1 = -1, id2 = -2;
    if (extra2 > extra1) {
      extra1 = extra2;
      extra2 = tree.files[here];
      id1 = -2;
      id2 = -1;
    }
    for (;;) {
      var s, id;
      if (c < end && !(extra1 > tree.occ[c])) {
        s = tree.occ[c];
        id = c++;
      } else if (extra1 > 0) {
        s = extra1;
        id = id1;
        extra1 = extra2;
        id1 = id2;
        extra2 = 0;
      } else break;
      if (!(s >= floor) || !(s > 0)) break;
      if (m === ids.length) {
        ids = grown(Int32Array, ids, m * 2, m);
        sizes = grown(Float64Array, sizes, m * 2, m);
      }
      ids[m] = id;
      sizes[m++] = s;
    }
    t.first[parent] = t.count;
    var placed = squarifyRows(sizes, 0, m, total, t.x[parent], t.y[parent], bw, bh, least, put, rest);
    if (placed < m || rest[2] * rest[3] > 1e-6)
      addTile(t, TILE_REST, here, t.depth[parent] + 1, parent, rest[0], rest[1], rest[2], rest[3]);
    t.kids[parent] = t.count - t.first[parent];
  }
  return t;
}

// The cushion of each tile of layout `t`: the coefficients of its surface
// z = a2·x² + a1·x + b2·y² + b1·y, its ancestors' ridges plus its own of height
// height · falloff^level (level 0 the layout's root); the area a folder keeps has its surface.
function cushions(t, height, falloff) {
  var n = t.count;
  if (!t.a1 || t.a1.length < n) {
    var room = Math.max(n, t.room);
    t.a1 = new Float64Array(room);
    t.a2 = new Float64Array(room);
    t.b1 = new Float64Array(room);
    t.b2 = new Float64Array(room);
  }
  var top = n ? t.depth[0] : 0;
  for (var k = 0; k < n; k++) {
    var up = t.up[k];
    var a1 = up >= 0 ? t.a1[up] : 0, a2 = up >= 0 ? t.a2[up] : 0;
    var b1 = up >= 0 ? t.b1[up] : 0, b2 = up >= 0 ? t.b2[up] : 0;
    if (t.kind[k] !== TILE_REST) {
      var r = height * Math.pow(falloff, t.depth[k] - top);
      var x = t.x[k], w = t.w[k], y = t.y[k], h = t.h[k];
      // A ridge over [x, x + w]: 4r(x - x1)(x2 - x)/(x2 - x1), its slope ±4r at the edges.
      if (w > 0 && r > 0) {
        a1 += (4 * r * (2 * x + w)) / w;
        a2 -= (4 * r) / w;
      }
      if (h > 0 && r > 0) {
        b1 += (4 * r * (2 * y + h)) / h;
        b2 -= (4 * r) / h;
      }
    }
    t.a1[k] = a1;
    t.a2[k] = a2;
    t.b1[k] = b1;
    t.b2[k] = b2;
  }
}

// Light from the upper left and in front, as a unit vector (x right, y down, z to the eye).
var LIGHT = (function () {
  var v = [-1, -1.5, 8], l = Math.hypot(v[0], v[1], v[2]);
  return [v[0] / l, v[1] / l, v[2] / l];
})();

// Paints the tiles of `t` that have no children (leaves and the areas folders keep) into
// `pixels`, a Uint32Array over RGBA bytes of pw × ph device pixels, `scale` device pixels a
// layout unit, each pixel once: colour(k) gives tile k's 0xRRGGBB, shaded by its cushion with
// ambient light `ambient` and `diffuse` times the cosine of the light's angle (their sum 1 or
// a little more shows a flat tile in its own colour).
function paintTiles(t, pixels, pw, ph, scale, colour, ambient, diffuse) {
  var lx = LIGHT[0], ly = LIGHT[1], lz = LIGHT[2];
  var shade = new Float64Array(Math.max(pw, 1));
  for (var k = 0; k < t.count; k++) {
    if (t.kids[k] > 0) continue;
    var x0 = Math.max(0, Math.round(t.x[k] * scale)), x1 = Math.min(pw, Math.round((t.x[k] + t.w[k]) * scale));
    var y0 = Math.max(0, Math.round(t.y[k] * scale)), y1 = Math.min(ph, Math.round((t.y[k] + t.h[k]) * scale));
    if (x0 >= x1 || y0 >= y1) continue;
    var c = colour(k), red = (c >> 16) & 255, green = (c >> 8) & 255, blue = c & 255;
    var a1 = t.a1[k], a2 = t.a2[k], b1 = t.b1[k], b2 = t.b2[k], px, py;
    // The x part of each normal once a tile; the y part once a row.
    for (px = x0; px < x1; px++) shade[px] = -(2 * a2 * ((px + 0.5) / scale) + a1);
    for (py = y0; py < y1; py++) {
      var ny = -(2 * b2 * ((py + 0.5) / scale) + b1), nyy = ny * ny + 1, base = ny * ly + lz;
      var row = py * pw;
      for (px = x0; px < x1; px++) {
        var nx = shade[px], cos = (nx * lx + base) / Math.sqrt(nx * nx + nyy);
        var v = ambient + (cos > 0 ? diffuse * cos : 0);
        var r = red * v, g = green * v, b = blue * v;
        pixels[row + px] = 0xff000000 | (b > 255 ? 255 : b) << 16 | (g > 255 ? 255 : g) << 8 | (r > 255 ? 255 : r);
      }
    }
  }
}

// The tile of `t` under the point x, y, as deep as tiles go; -1 outside.
function tileAt(t, x, y) {
  if (!t.count || x < t.x[0] || y < t.y[0] || x >= t.x[0] + t.w[0] || y >= t.y[0] + t.h[0]) return -1;
  var k = 0;
  for (;;) {
    var c = t.first[k], end = c + t.kids[k], next = -1;
    for (; c < end; c++)
      if (x >= t.x[c] && y >= t.y[c] && x < t.x[c] + t.w[c] && y < t.y[c] + t.h[c]) {
        next = c;
        break;
      }
    if (next < 0) return k;
    k = next;
  }
}

export { squarify, squarifyRows, newLayout, layoutTree, cushions, paintTiles, tileAt, TILE_FOLDER, TILE_FILE, TILE_FILES, TILE_SMALLER, TILE_REST };
