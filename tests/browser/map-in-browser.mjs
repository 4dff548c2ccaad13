// Opens map pages of generated trees in headless Chromium and checks them as a user would,
// through the page's own test interface (window.volumetraMap: the tiles drawn, the current
// folder, opening one): the treemap nests down to the files with areas that follow the sizes,
// every folder is reached by clicks from the root, files take their kind's colour, hostile names
// show as text and never run, and the shapes that used to hang a browser (a folder of 15,000
// subfolders, a chain 50,000 deep, 100,000 empty folders) open and answer.
//
//   node map-in-browser.mjs PATH/TO/volumetra-survey PATH/TO/volumetra-map
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, makeFolders, run, scratchFolder, watchedPage,
} from './common.mjs';

const survey = process.argv[2];
const map = process.argv[3];
assert.ok(survey && map, 'usage: node map-in-browser.mjs PATH/TO/volumetra-survey PATH/TO/volumetra-map');

const work = scratchFolder('volumetra-map-');
const root = path.join(work, 'tree') + '/';
// Folder name bytes, and the bytes in their file "data".
const hostile = [
  ['<img src=x onerror=window.injected=1>', 30000],
  [`x' onmouseover='window.injected=2`, 26000],
  ['say "hi" > there\u2028<script>window.injected=3<\\script>', 22000],
  ['line\nbreak', 18000],
];
const tree = [
  ['big', 300000], ['big/inner', 150000], ['big/inner/deep', 60000], ['mid', 120000],
  ['small', 40000], ['quiet', 0], ['pics', 0], ...hostile,
];
const hostileFile = '<svg onload=window.injected=4>.Log';
// Files of known kinds, for their colours: [relative path, bytes].
const kindFiles = [
  ['pics/a.png', 90000], ['pics/b.png', 70000], ['pics/c.txt', 64000], ['pics/d.txt', 52000],
  ['big/inner/deep/b.LOG', 9000], ['top', 50000], [hostileFile, 5000],
];
function makeTree() {
  const notUtf8 = Buffer.from([0x6e, 0x6f, 0x74, 0xff, 0x75, 0x74, 0x66]); // "not\xFFutf"
  makeFolders(root, [...tree, [notUtf8, 14000]]);
  for (const [file, size] of kindFiles) fs.writeFileSync(path.join(root, file), Buffer.alloc(size, 1));
  // One file under two names: listed once among the largest files.
  fs.linkSync(path.join(root, 'mid/data'), path.join(root, 'small/alias'));
}
const shownName = (name) => name.replace(/\n/g, '\u240A');
const folderPaths = () => [root, ...tree.map(([name]) => root + shownName(name) + '/'), root + 'not\uFFFDutf/'];

// Runs python3 with `code` in `cwd`: folder shapes node cannot make quickly (a chain deeper
// than a path may name).
function python(code, cwd) {
  execFileSync('python3', ['-c', code], { cwd, stdio: 'inherit' });
}

const mapApi = (page, what, ...args) =>
  page.evaluate(([w, a]) => window.volumetraMap[w](...a), [what, args]);
const tiles = (page) => mapApi(page, 'tiles');
const current = (page) => mapApi(page, 'current');
// A key or a click changes the fragment, and the page draws on the hashchange that follows:
// wait for it before the check.
async function expectCurrent(page, want, message) {
  await page.waitForFunction((w) => window.volumetraMap.current() === w, want, { timeout: 10000 })
    .catch(() => {});
  assert.equal(await current(page), want, message);
}
async function openPage(context, file, fault) {
  const page = await watchedPage(context, fault);
  await page.goto(`file://${file}`, { timeout: 60000 });
  await page.waitForFunction(() => window.volumetraMap && window.volumetraMap.current(), null,
    { timeout: 60000 });
  return page;
}
const rows = (page) => page.locator('#list tr[data-path]').evaluateAll((trs) => trs.map((tr) => ({
  path: tr.getAttribute('data-path'), size: +tr.getAttribute('data-size'),
  kind: tr.getAttribute('data-kind'), name: tr.cells[0].textContent, sel: tr.classList.contains('sel'),
})));
const parentPath = (p) => p.slice(0, p.lastIndexOf('/', p.length - 2) + 1);
const inside = (a, b) => a.x >= b.x - 0.5 && a.y >= b.y - 0.5 &&
  a.x + a.w <= b.x + b.w + 0.5 && a.y + a.h <= b.y + b.h + 0.5;
const overlap = (a, b) => Math.max(0, Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x)) *
  Math.max(0, Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y));

// Nesting and areas: every tile lies inside its folder's tile and takes the share of its area
// that its size is of the folder's; siblings never overlap; no tile is under 2 pixels.
function checkNesting(drawn, where) {
  const folders = new Map(drawn.filter((t) => t.kind === 'folder').map((t) => [`${t.depth}:${t.path}`, t]));
  const children = new Map();
  for (const t of drawn) {
    assert.ok(t.w >= 2 - 1e-6 && t.h >= 2 - 1e-6, `${where}: a tile under 2 px: ${JSON.stringify(t)}`);
    const holder = t.kind === 'folder' ? parentPath(t.path) : t.kind === 'file' ? t.path.slice(0, t.path.lastIndexOf('/') + 1) : t.path;
    const parent = folders.get(`${t.depth - 1}:${holder}`);
    if (!parent) continue; // the current folder's own tile
    assert.ok(inside(t, parent), `${where}: ${t.path} (${t.kind}) outside its folder`);
    const want = (parent.w * parent.h * t.size) / parent.size;
    assert.ok(Math.abs(t.w * t.h - want) <= Math.max(0.01 * want, 2),
      `${where}: ${t.path} (${t.kind}) covers ${t.w * t.h} px², not ${want}`);
    const key = `${parent.depth}:${parent.path}`;
    if (!children.has(key)) children.set(key, []);
    children.get(key).push(t);
  }
  for (const [key, kids] of children)
    for (let i = 0; i < kids.length; i++)
      for (let j = i + 1; j < kids.length; j++)
        assert.ok(overlap(kids[i], kids[j]) < 0.5, `${where}: ${kids[i].path} and ${kids[j].path} overlap in ${key}`);
}

// A click at the middle of a tile, in the page's coordinates.
async function clickTile(page, tile) {
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.click(box.x + tile.x + tile.w / 2, box.y + tile.y + tile.h / 2);
}

async function checkTreemap(page) {
  await expectCurrent(page, root);
  const drawn = await tiles(page);
  checkNesting(drawn, 'root');
  assert.equal(drawn.filter((t) => t.kind === 'smaller').length, 0, 'nothing lumped under the budget');
  assert.equal(await page.locator('#left').count(), 0);
  // Down to the files, four levels below the root.
  assert.ok(drawn.some((t) => t.kind === 'file' && t.path === root + 'big/inner/deep/b.LOG' && t.depth === 4),
    JSON.stringify(drawn.map((t) => [t.kind, t.path, t.depth])));
  assert.ok(drawn.some((t) => t.kind === 'folder' && t.path === root + 'big/inner/' && t.depth === 2));
  // A hover tells the path, the sizes and the share with one decimal.
  const pic = drawn.find((t) => t.path === root + 'pics/a.png');
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + pic.x + pic.w / 2, box.y + pic.y + pic.h / 2);
  const tip = await page.locator('#tip').textContent();
  assert.ok(tip.includes(root + 'pics/a.png') && /\d+\.\d%/.test(tip), tip);
}

// Every folder is reached by clicks on its tile from the root (an empty one, which has no
// tile, by its row), each click one level down; Backspace comes back up.
async function checkReachable(page) {
  const want = folderPaths();
  const reached = new Set([root]);
  const stack = [root];
  while (stack.length) {
    const at = stack.pop();
    await page.evaluate((p) => window.volumetraMap.open(p), at);
    await expectCurrent(page, at);
    for (const child of want.filter((p) => p !== root && parentPath(p) === at)) {
      const tile = (await tiles(page)).find((t) => t.kind === 'folder' && t.path === child);
      if (tile) await clickTile(page, tile);
      else await (await page.evaluateHandle((p) => [...document.querySelectorAll('#list tr[data-path]')]
        .find((r) => r.getAttribute('data-path') === p), child)).asElement().click();
      await expectCurrent(page, child, `a click on ${child} from ${at}`);
      reached.add(child);
      stack.push(child);
      await page.keyboard.press('Backspace');
      await expectCurrent(page, at);
    }
  }
  assert.deepEqual([...reached].sort(), want.sort());
}

const hue = ([r, g, b]) => {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  if (max - min < 8) return null; // grey
  const d = max - min;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
};
const hueGap = (a, b) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));

// A file's tile is painted in its kind's colour, the one of its swatch in the kinds list, only
// lighter or darker where the cushion bends; kinds differ in colour.
async function checkColours(page) {
  await page.evaluate((p) => window.volumetraMap.open(p), root + 'pics/');
  await expectCurrent(page, root + 'pics/');
  const swatches = await page.locator('#kinds tr').evaluateAll((trs) => Object.fromEntries(trs.map((tr) => [
    tr.cells[0].textContent.trim(),
    getComputedStyle(tr.querySelector('.swatch')).backgroundColor.match(/\d+/g).slice(0, 3).map(Number),
  ])));
  assert.notDeepEqual(swatches['.png'], swatches['.txt']);
  for (const t of (await tiles(page)).filter((x) => x.kind === 'file')) {
    const pixel = await page.evaluate(({ x, y }) => {
      const c = document.getElementById('canvas');
      const scale = c.width / c.clientWidth;
      return [...c.getContext('2d').getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data];
    }, { x: t.x + t.w / 2, y: t.y + t.h / 2 });
    const kind = t.path.slice(t.path.lastIndexOf('.')).toLowerCase();
    assert.ok(hueGap(hue(pixel), hue(swatches[kind])) < 12,
      `${t.path}: pixel ${pixel} against its kind's ${swatches[kind]}`);
  }
}

async function checkNames(page) {
  await page.evaluate((p) => window.volumetraMap.open(p), root);
  await expectCurrent(page, root);
  const listed = await rows(page);
  for (const [name] of hostile) {
    const row = listed.find((r) => r.path === root + shownName(name) + '/');
    assert.ok(row, `a row for ${JSON.stringify(name)}: ${JSON.stringify(listed.map((r) => r.path))}`);
    assert.equal(row.name, shownName(name));
  }
  assert.ok(listed.some((r) => r.name === 'not\uFFFDutf'));
  const box = await page.locator('#canvas').boundingBox();
  for (const t of await tiles(page)) await page.mouse.move(box.x + t.x + t.w / 2, box.y + t.y + t.h / 2);
  const file = (await tiles(page)).find((t) => t.path === root + hostileFile);
  await clickTile(page, file);
  assert.ok((await page.locator('#details').textContent()).includes(root + hostileFile));
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.equal(await page.locator('img, svg').count(), 0);
  assert.equal(await page.locator('body script').count(), 2, 'the data block and the page script only');
  const handlers = await page.evaluate(() =>
    [...document.querySelectorAll('*')].flatMap((e) => [...e.attributes].filter((a) => a.name.startsWith('on'))));
  assert.equal(handlers.length, 0);
}

// The largest files list a file of two names once, marked as linked; the keys work at once.
async function checkFilesAndKeys(page) {
  const largest = await page.locator('#largest tr[data-path]').evaluateAll((trs) => trs.map((tr) => ({
    path: tr.getAttribute('data-path'), linked: tr.classList.contains('linked'), text: tr.textContent,
  })));
  const twice = largest.filter((f) => f.path === root + 'mid/data' || f.path === root + 'small/alias');
  assert.equal(twice.length, 1, JSON.stringify(largest));
  assert.ok(twice[0].linked && twice[0].text.includes('リンク'));
  await page.reload();
  await page.waitForFunction(() => window.volumetraMap && window.volumetraMap.current());
  await page.keyboard.press('Enter');
  await expectCurrent(page, root + 'big/');
  await page.keyboard.press('ArrowLeft');
  await expectCurrent(page, root);
}

// A page from the result file holds folders only: each folder's own files are one grey tile.
async function checkFromResult(page) {
  assert.equal(await page.locator('#largest').count(), 0, 'a result file has no files');
  assert.ok((await page.textContent('body')).includes('volumetra-survey --map'));
  const drawn = await tiles(page);
  checkNesting(drawn, 'from the result');
  const own = drawn.find((t) => t.kind === 'files' && t.path === root + 'big/');
  assert.ok(own, 'big/ has a tile of its own files');
  assert.equal(hue(await page.evaluate(({ x, y }) => {
    const c = document.getElementById('canvas');
    const scale = c.width / c.clientWidth;
    return [...c.getContext('2d').getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data];
  }, { x: own.x + own.w / 2, y: own.y + own.h / 2 })), null, 'own files are grey');
}

// Where the budget binds, each folder's entries left out are one "smaller" tile and row, and
// the page says how many it left out.
async function checkBudget(page) {
  const note = await page.locator('#left').textContent();
  assert.match(note, /\d/);
  const drawn = await tiles(page);
  checkNesting(drawn, 'under a budget of 5');
  assert.ok(drawn.some((t) => t.kind === 'smaller'), JSON.stringify(drawn));
  assert.ok((await rows(page)).some((r) => r.kind === 'smaller'));
}

// A folder of 15,000 subfolders opens and goes back, drawing its tiles and a list that scrolls.
async function checkWide(page, wide) {
  await page.evaluate((p) => window.volumetraMap.open(p), wide);
  await expectCurrent(page, wide);
  const drawn = await tiles(page);
  assert.ok(drawn.length > 200, `${drawn.length} tiles`);
  checkNesting(drawn, 'the wide folder');
  const first = await rows(page);
  assert.ok(first.length > 0 && first.length < 15000, `${first.length} rows in the document at once`);
  for (let k = 0; k < 40; k++) await page.keyboard.press('ArrowDown');
  const moved = (await rows(page)).find((r) => r.sel);
  assert.ok(moved && moved.path.startsWith(wide), JSON.stringify(moved));
  await page.keyboard.press('Backspace');
  await expectCurrent(page, parentPath(wide));
}

let context;
let failed = false;
const fault = (message) => {
  failed = true;
  console.error(message);
};
try {
  makeTree();
  context = await launchBrowser(path.join(work, 'profile'), { viewport: { width: 1280, height: 900 } });
  // A page must need nothing from outside itself.
  await context.route(/^(?!file:)/, (route) => {
    fault(`the page asked for ${route.request().url()}`);
    return route.abort();
  });

  const surveyed = path.join(work, 'surveyed.html');
  const result = path.join(work, 'r.vmr');
  run(survey, ['--output', result, '--map', surveyed, root]);
  let page = await openPage(context, surveyed, fault);
  assert.equal(await page.locator('b').first().textContent(), '- Volumetra - 容量マップ');
  await checkTreemap(page);
  await checkReachable(page);
  await checkColours(page);
  await checkNames(page);
  await checkFilesAndKeys(page);
  await page.close();

  run(map, ['--output', path.join(work, 'r.html'), result]);
  page = await openPage(context, path.join(work, 'r.html'), fault);
  await checkFromResult(page);
  await page.close();

  const budget = path.join(work, 'budget.html');
  run(survey, ['--output', '/dev/null', '--map', budget, '--map-entries', '5', root]);
  page = await openPage(context, budget, fault);
  await checkBudget(page);
  await page.close();

  // The wide folder, next to a file so the root has more than one tile.
  const shapes = path.join(work, 'shapes');
  fs.mkdirSync(shapes);
  python('import os\nos.mkdir("wide")\nfor i in range(15000):\n'
    + '    os.mkdir(f"wide/f{i}")\n    open(f"wide/f{i}/data", "wb").write(b"x" * (1 + i % 97) * 100)\n', shapes);
  const widePage = path.join(work, 'wide.html');
  run(survey, ['--output', '/dev/null', '--map', widePage, shapes]);
  page = await openPage(context, widePage, fault);
  await checkWide(page, `${shapes}/wide/`);
  await page.close();

  // A chain 50,000 folders deep with one file at the bottom: every level is held, and the
  // page opens, goes down and answers.
  const chain = path.join(work, 'chain');
  fs.mkdirSync(chain);
  python('import os\nfor i in range(50000):\n    os.mkdir("d")\n    os.chdir("d")\n'
    + 'open("bottom.bin", "wb").write(b"x" * 5000)\n', chain);
  const chainPage = path.join(work, 'chain.html');
  run(survey, ['--output', '/dev/null', '--map', chainPage, chain]);
  page = await openPage(context, chainPage, fault);
  // Counted in the page: 50,000 paths up to 100 kB long are too much to hand over.
  assert.ok(await page.evaluate(() => window.volumetraMap.tiles().length) > 1);
  await page.keyboard.press('Enter');
  await expectCurrent(page, `${chain}/d/`);
  const bottom = `${chain}/${'d/'.repeat(50000)}`;
  await page.evaluate((p) => window.volumetraMap.open(p), bottom);
  await expectCurrent(page, bottom);
  assert.ok(await page.evaluate((p) => window.volumetraMap.tiles().some((t) => t.kind === 'file' && t.path === p),
    `${bottom}bottom.bin`));
  await page.keyboard.press('Backspace');
  await expectCurrent(page, parentPath(bottom));
  await page.close();
  execFileSync('rm', ['-rf', chain]); // deeper than a path may name: rm walks it by descriptors

  // 100,000 empty folders: a total of 0, nothing to draw, every folder in the list.
  const empty = path.join(work, 'empty');
  fs.mkdirSync(empty);
  python('import os\nfor i in range(100000):\n    os.mkdir(f"e{i:06d}")\n', empty);
  const emptyPage = path.join(work, 'empty.html');
  run(survey, ['--output', '/dev/null', '--map', emptyPage, empty]);
  page = await openPage(context, emptyPage, fault);
  assert.equal((await tiles(page)).filter((t) => t.depth > 0).length, 0);
  await page.keyboard.press('ArrowDown');
  assert.equal((await rows(page)).find((r) => r.sel).path, `${empty}/e000001/`);
  await page.keyboard.press('Enter');
  await expectCurrent(page, `${empty}/e000001/`);
  await page.close();

  assert.equal(failed, false, 'a page opened a dialog, raised an error or fetched something');
  console.log('map-in-browser: all checks passed');
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  execFileSync('rm', ['-rf', work]); // the chain may be left, deeper than a path may name
}
