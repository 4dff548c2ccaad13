// Opens the map page volumetra-map writes of a surveyed tree in headless Chromium and checks it
// as a user would: tile areas follow the sizes, a click goes down and the breadcrumb and the
// back button come up again, the keys move through the sorted list, and hostile folder names
// show as written and never run. The page volumetra-survey --map writes also lists the largest
// files and the kinds of files, as the tree has them.
//
//   node map-in-browser.mjs PATH/TO/volumetra-survey PATH/TO/volumetra-map
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, makeFolders, removeFolder, run, scratchFolder, watchedPage,
} from './common.mjs';

const survey = process.argv[2];
const map = process.argv[3];
assert.ok(survey && map, 'usage: node map-in-browser.mjs PATH/TO/volumetra-survey PATH/TO/volumetra-map');

const work = scratchFolder('volumetra-map-');
const root = path.join(work, 'tree') + '/';
// Folder name bytes, the bytes in their files, and the name the page shows.
const hostile = [
  ['<img src=x onerror=window.injected=1>', 30000],
  [`x' onmouseover='window.injected=2`, 26000],
  ['say "hi" > there\u2028<script>window.injected=3<\\script>', 22000],
  ['line\nbreak', 18000],
];
const tree = [
  ['big', 300000], ['big/inner', 150000], ['big/inner/deep', 60000], ['mid', 120000],
  ['small', 40000], ['quiet', 0], ...hostile,
];
function makeTree() {
  const notUtf8 = Buffer.from([0x6e, 0x6f, 0x74, 0xff, 0x75, 0x74, 0x66]); // "not\xFFutf"
  makeFolders(root, [...tree, [notUtf8, 14000]]);
  fs.writeFileSync(path.join(root, 'top'), Buffer.alloc(50000, 1));
  fs.writeFileSync(path.join(root, hostileFile), Buffer.alloc(5000, 1));
  fs.writeFileSync(path.join(root, 'big/inner/deep/b.LOG'), Buffer.alloc(9000, 1));
}
const hostileFile = '<svg onload=window.injected=4>.Log';
const shownName = (name) => name.replace(/\n/g, '\u240A');

const current = (page) => page.locator('#current').textContent();
// A key or a click changes the fragment, and the page draws the folder on the hashchange that
// follows: wait for it before the check, so a loaded machine does not read the folder before.
async function expectCurrent(page, want, message) {
  await page.waitForFunction((w) => document.getElementById('current').textContent === w, want,
    { timeout: 5000 }).catch(() => {});
  assert.equal(await current(page), want, message);
}
const rows = (page) => page.locator('#list tr').evaluateAll((trs) => trs.map((tr) => ({
  path: tr.getAttribute('data-path'), size: +tr.getAttribute('data-size'),
  kind: tr.getAttribute('data-kind'), name: tr.cells[0].textContent, sel: tr.className === 'sel',
})));

async function checkTiles(page) {
  const tiles = await page.locator('#map .tile').evaluateAll((ts) => ts.map((t) => {
    const r = t.getBoundingClientRect();
    return { size: +t.getAttribute('data-size'), area: r.width * r.height, path: t.getAttribute('data-path') };
  }));
  assert.ok(tiles.length >= 2, JSON.stringify(tiles));
  const box = await page.locator('#map').evaluate((m) => m.clientWidth * m.clientHeight);
  const total = tiles.reduce((s, t) => s + t.size, 0);
  for (const t of tiles) {
    const ratio = t.area / box / (t.size / total);
    assert.ok(Math.abs(ratio - 1) < 0.02, `tile ${t.path}: area ${t.area} for ${t.size} bytes (${ratio})`);
  }
  return tiles;
}

async function checkNavigation(page) {
  await expectCurrent(page, root);
  const top = await rows(page);
  for (let k = 1; k < top.length; k++) assert.ok(top[k - 1].size >= top[k].size, 'rows by size');
  assert.equal(top[0].path, root + 'big/');
  assert.ok(top[0].sel, 'the first row starts selected');
  const tiles = await checkTiles(page);
  assert.ok(tiles.some((t) => t.path === root + 'big/'));

  // The keys work with no click first.
  await page.keyboard.press('ArrowDown');
  assert.ok((await rows(page))[1].sel);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  assert.ok((await rows(page))[0].sel);
  await page.keyboard.press('Enter');
  await expectCurrent(page, root + 'big/');
  await checkTiles(page);
  await page.keyboard.press('ArrowDown');
  const inBig = await rows(page);
  const innerAt = inBig.findIndex((r) => r.path === root + 'big/inner/');
  assert.ok(inBig.some((r) => r.kind === 'files' && r.path === root + 'big/'), 'a row for the files');
  await page.keyboard.press('ArrowUp');
  for (let k = 0; k < innerAt; k++) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  await expectCurrent(page, root + 'big/inner/');
  await page.keyboard.press('Backspace');
  await expectCurrent(page, root + 'big/');
  assert.equal((await rows(page)).find((r) => r.sel).path, root + 'big/inner/', 'back up, the folder left is selected');
  await page.keyboard.press('ArrowLeft');
  await expectCurrent(page, root);
  await page.keyboard.press('ArrowLeft');
  await expectCurrent(page, root, 'the surveyed folder has nothing above');

  // A click on a tile zooms; the breadcrumb and the back button return.
  await page.locator(`#map .tile[data-path="${root}big/"]`).click();
  await expectCurrent(page, root + 'big/');
  await page.locator(`#map .tile[data-path="${root}big/inner/"]`).click();
  await expectCurrent(page, root + 'big/inner/');
  await page.locator('#crumbs span').nth(1).click();
  await expectCurrent(page, root + 'big/');
  await page.goBack();
  await expectCurrent(page, root + 'big/inner/');
  await page.goBack();
  await expectCurrent(page, root + 'big/');
  await page.locator('#crumbs span').first().click();
  await expectCurrent(page, root);
  await page.goBack();
  await expectCurrent(page, root + 'big/');
  await page.goForward();
  await expectCurrent(page, root);
}

async function checkNames(page) {
  const listed = await rows(page);
  for (const [name] of hostile) {
    const row = listed.find((r) => r.path === root + shownName(name) + '/');
    assert.ok(row, `a row for ${JSON.stringify(name)}: ${JSON.stringify(listed.map((r) => r.path))}`);
    assert.equal(row.name, shownName(name));
    await page.locator('#list tr').filter({ hasText: shownName(name) }).hover();
  }
  assert.ok(listed.some((r) => r.name === 'not\uFFFDutf'));
  for (const tile of await page.locator('#map .tile').all()) await tile.hover();
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.locator('body script').count(), 2, 'the data block and the page script only');
  const handlers = await page.evaluate(() =>
    [...document.querySelectorAll('*')].flatMap((e) => [...e.attributes].filter((a) => a.name.startsWith('on'))));
  assert.equal(handlers.length, 0);
  // A hover tells the full path and the share of the root.
  const title = await page.locator(`#list tr[data-path="${root}mid/"]`).getAttribute('title');
  assert.ok(title.startsWith(root + 'mid/\n') && /全体の \d+\.\d%/.test(title), title);
}

// The largest files by occupied size with their paths, the kinds with their counts, and a click
// on a file that opens its folder.
async function checkFiles(page) {
  const largest = await page.locator('#largest tr').evaluateAll((trs) => trs.map((tr) => ({
    path: tr.getAttribute('data-path'), size: +tr.getAttribute('data-size'),
    shown: tr.cells[3].textContent,
  })));
  // Every file of the tree: each folder's "data", "top", the hostile name and b.LOG.
  const files = tree.filter(([, size]) => size > 0).length + 4;
  assert.equal(largest.length, files, JSON.stringify(largest));
  for (let k = 1; k < largest.length; k++) assert.ok(largest[k - 1].size >= largest[k].size);
  assert.equal(largest[0].path, root + 'big/data');
  assert.equal(largest[0].shown, root + 'big/data');
  assert.ok(largest.some((f) => f.path === root + hostileFile && f.shown === root + hostileFile));
  assert.ok(largest.some((f) => f.path === root + shownName('line\nbreak') + '/data'));
  const kinds = await page.locator('#kinds tr').evaluateAll((trs) => trs.map((tr) => ({
    name: tr.cells[0].textContent, count: +tr.getAttribute('data-count'),
  })));
  assert.deepEqual(kinds.map((k) => k.name).sort(), ['(拡張子なし)', '.log']);
  assert.equal(kinds.find((k) => k.name === '.log').count, 2);
  await page.locator('#largest tr', { hasText: 'deep/b.LOG' }).click();
  await expectCurrent(page, root + 'big/inner/deep/');
  assert.equal(await page.evaluate(() => window.injected), undefined);
}

let context;
let failed = false;
const fault = (message) => {
  failed = true;
  console.error(message);
};
try {
  makeTree();
  const result = path.join(work, 'r.vmr');
  run(survey, ['--output', result, root]);
  run(map, [result]);
  const pageFile = path.join(work, 'r.html');
  assert.ok(fs.existsSync(pageFile));

  context = await launchBrowser(path.join(work, 'profile'));
  // The page must need nothing from outside itself.
  await context.route(/^(?!file:)/, (route) => {
    fault(`the page asked for ${route.request().url()}`);
    return route.abort();
  });
  const page = await watchedPage(context, fault);
  await page.goto(`file://${pageFile}`);
  assert.equal(await page.locator('b').first().textContent(), '- Volumetra - 容量マップ');
  assert.equal(await page.locator('#largest').count(), 0, 'a result file has no files');
  assert.ok((await page.textContent('body')).includes('volumetra-survey --map'));
  await checkNavigation(page);
  await checkNames(page);
  const surveyed = path.join(work, 'surveyed.html');
  run(survey, ['--output', '/dev/null', '--map', surveyed, root]);
  await page.goto(`file://${surveyed}`);
  await checkFiles(page);
  assert.equal(failed, false, 'the page opened a dialog, raised an error or fetched something');
  console.log('map-in-browser: all checks passed');
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  removeFolder(work);
}
