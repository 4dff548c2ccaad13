// Opens reports written by volumetra-survey from disk in headless Chromium and checks them as
// a user would: the heading, the subtrees opening and closing, awkward folder names shown as
// written and never run, and every link leading to its folder. Then the same for the page
// volumetra-compare writes of two surveys of the tree: bars, marks and toggles.
//
//   node report-in-browser.mjs PATH/TO/volumetra-survey PATH/TO/volumetra-compare
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, makeFolders, removeFolder, run, scratchFolder, watchedPage,
} from './common.mjs';

const survey = process.argv[2];
const compare = process.argv[3];
assert.ok(survey && compare,
  'usage: node report-in-browser.mjs PATH/TO/volumetra-survey PATH/TO/volumetra-compare');

const work = scratchFolder('volumetra-browser-');
const root = path.join(work, 'tree') + '/';
const awkward = `it's a&b <c> #1`;
const injections = ['<img src=x onerror=window.injected=1>', `x' onmouseover='window.injected=2`];
// Every folder below the root, as the bytes of its path relative to it.
const folders = [
  'level1', 'level1/level2', 'level1/level2/level3', '日本語のフォルダ', awkward, ...injections,
  'back\\slash 100%?', 'quiet', 'quiet/inner',
].map((name) => Buffer.from(name));
folders.push(Buffer.from([0x6e, 0x6f, 0x74, 0xff, 0x75, 0x74, 0x66])); // "not\xFFutf"

function makeTree() {
  const withData = Buffer.from('level1/level2/level3');
  makeFolders(root, folders.map((folder) => [folder, folder.equals(withData) ? 5000 : 0]));
  fs.writeFileSync(path.join(root, 'top'), Buffer.alloc(100));
}

function writeReport(folder, extra) {
  const out = path.join(work, folder);
  fs.mkdirSync(out);
  run(survey, ['--html', out, '--output', path.join(work, `${folder}.vmr`), ...extra, root]);
  return path.join(out, 'VLMT_11.html');
}

// The bytes a file: URL's path names.
function pathBytes(url) {
  const encoded = new URL(url).pathname;
  const bytes = [];
  for (let i = 0; i < encoded.length; ) {
    if (encoded[i] === '%') {
      bytes.push(parseInt(encoded.slice(i + 1, i + 3), 16));
      i += 3;
    } else {
      const c = String.fromCodePoint(encoded.codePointAt(i));
      bytes.push(...Buffer.from(c));
      i += c.length;
    }
  }
  return Buffer.from(bytes);
}

// A folder's row link, found by the name it shows.
const link = (page, shown) => page.locator('a[target=_brank]', { hasText: shown }).first();

async function checkCollapsible(page) {
  assert.equal(await page.locator('b').first().textContent(), '- Volumetra - 計測結果');
  assert.equal(await page.title(), `- Vulumetra - ${root}`);

  const layers = page.locator('div[id^=layer_]');
  assert.ok((await layers.count()) >= 3);
  for (const layer of await layers.all()) assert.equal(await layer.isVisible(), false);
  assert.equal(await link(page, root.slice(0, -1)).isVisible(), true);
  assert.equal(await link(page, 'level1').isVisible(), false);

  const top = page.locator('#category_1');
  await top.click();
  assert.equal(await link(page, 'level1').isVisible(), true);
  assert.equal(await link(page, 'level2').isVisible(), false);
  // The depth-1 toggle inside the opened subtree: level1's.
  const level1Row = page.locator('a[id^=category_]').nth(1);
  await level1Row.click();
  assert.equal(await link(page, 'level2').isVisible(), true);
  assert.equal(await link(page, 'level3').isVisible(), false);
  await top.click();
  assert.equal(await link(page, 'level1').isVisible(), false);
  await top.click();
  assert.equal(await link(page, 'level2').isVisible(), true, 'level1 stays as it was left');
}

async function checkNamesAndLinks(page) {
  const shown = await page.locator('a[target=_brank]').allTextContents();
  for (const name of [awkward, ...injections, '日本語のフォルダ', 'back\\slash 100%?', 'not\uFFFDutf'])
    assert.ok(shown.includes(name), `"${name}" shown as written; shown: ${JSON.stringify(shown)}`);

  // Nothing the names hold became mark-up or ran.
  for (const name of injections) await link(page, name).hover();
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.equal(await page.locator('img').count(), 0);
  const handlers = await page.evaluate(() =>
    [...document.querySelectorAll('*')].flatMap((e) =>
      [...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${e.id}:${a.name}`)));
  assert.ok(handlers.every((h) => /^category_\d+:onclick$/.test(h)), handlers.join(' '));

  // Each link leads to its folder's real path, byte for byte.
  const hrefs = await page.locator('a[target=_brank]').evaluateAll((as) => as.map((a) => a.href));
  const linked = hrefs.map((href) => pathBytes(href).toString('latin1')).sort();
  const expected = [Buffer.from(root), ...folders.map((f) => Buffer.concat([Buffer.from(root), f, Buffer.from('/')]))]
    .map((b) => b.toString('latin1')).sort();
  assert.deepEqual(linked, expected);
  for (const href of hrefs) assert.ok(fs.statSync(pathBytes(href)).isDirectory(), href);
}

async function checkOpen(page) {
  assert.equal(await page.evaluate(() => document.scripts.length), 0);
  assert.equal(await page.locator('a[id^=category_]').count(), 0);
  for (const a of await page.locator('a[target=_brank]').all()) assert.equal(await a.isVisible(), true);
}

// The tree changed after the reports' survey: a folder gone, one new with a hostile name, one
// grown and one shrunk; then the comparison page of the two surveys.
const newcomer = '<img src=y onerror=window.injected=3>';
function writeComparison() {
  fs.rmSync(path.join(root, 'level1/level2/level3'), { recursive: true });
  fs.mkdirSync(path.join(root, newcomer));
  fs.writeFileSync(path.join(root, newcomer, 'n'), Buffer.alloc(9000));
  fs.writeFileSync(path.join(root, '日本語のフォルダ', 'grown'), Buffer.alloc(20000));
  fs.rmSync(path.join(root, 'top'));
  const page = path.join(work, 'compare.html');
  run(survey, ['--output', path.join(work, 'new.vmr'), root]);
  run(compare, ['--html', page, path.join(work, 'closed.vmr'), path.join(work, 'new.vmr')]);
  return page;
}

// What a folder's row shows after its name: the classes of its pieces and its text.
async function rowOf(page, shown) {
  return page.evaluate((name) => {
    const named = [...document.querySelectorAll('a[target=_brank], span.gonename')]
      .find((e) => e.textContent === name);
    if (!named) return null;
    const classes = [];
    let text = '';
    for (let n = named.nextSibling; n && n.nodeName !== 'BR'; n = n.nextSibling) {
      text += n.textContent;
      if (n.nodeType === 1) classes.push(n.className);
    }
    return { classes, text, link: named.nodeName === 'A' };
  }, shown);
}

async function checkComparison(page) {
  assert.equal(await page.locator('b').first().textContent(), '- Volumetra - 比較結果');
  const grown = await rowOf(page, '日本語のフォルダ');
  assert.ok(grown.classes.includes('bar grow') && /\+20\.00KB|\+20\.00 KB/.test(grown.text), JSON.stringify(grown));
  const gone = await rowOf(page, 'level3');
  assert.ok(gone.classes.includes('bar shrink') && gone.classes.includes('mark gone'), JSON.stringify(gone));
  assert.ok(/ -/.test(gone.text) && !gone.link, 'a gone folder has a minus sign and no link');
  const added = await rowOf(page, newcomer);
  assert.ok(added.classes.includes('bar grow') && added.classes.includes('mark new'), JSON.stringify(added));
  const same = await rowOf(page, 'back\\slash 100%?');
  assert.ok(!same.classes.some((c) => c.startsWith('bar')) && /\s0 B/.test(same.text), JSON.stringify(same));
  const colour = (selector) => page.locator(selector).first().evaluate((e) => getComputedStyle(e).backgroundColor);
  assert.notEqual(await colour('.bar.grow'), await colour('.bar.shrink'));

  // The path to the largest places starts open, a subtree without change closed; toggles work.
  assert.equal(await page.locator('span.gonename', { hasText: 'level3' }).isVisible(), true);
  assert.equal(await link(page, newcomer).isVisible(), true);
  assert.equal(await link(page, 'inner').isVisible(), false, 'a subtree without change starts closed');
  const level1 = page.locator('a[id^=category_]').nth(1);
  await level1.click();
  assert.equal(await page.locator('span.gonename', { hasText: 'level3' }).isVisible(), false);
  await level1.click();
  assert.equal(await page.locator('span.gonename', { hasText: 'level3' }).isVisible(), true);

  // Hostile names are text, nothing ran, and every link leads to a folder that is there.
  await link(page, newcomer).hover();
  for (const name of injections) await link(page, name).hover();
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.equal(await page.locator('img').count(), 0);
  const hrefs = await page.locator('a[target=_brank]').evaluateAll((as) => as.map((a) => a.href));
  assert.equal(hrefs.length, folders.length + 1 - 1 + 1, 'one link per folder that is still there');
  for (const href of hrefs) assert.ok(fs.statSync(pathBytes(href)).isDirectory(), href);
}

// A chain deeper than the page nests: rows past level 64 are flat and link by their name alone,
// with folders off the chain at levels 65 to 70 whose rows must find their own parents.
const deepRoot = path.join(work, 'deep') + '/';
const deepFolders = [];
function makeDeepTree() {
  let chain = '';
  for (let level = 1; level <= 130; ++level) {
    chain += 'd/';
    deepFolders.push(chain);
  }
  for (const [level, name] of [[64, 'x y%'], [65, 'e'], [65, 'e/f'], [69, awkward]])
    deepFolders.push('d/'.repeat(level) + name + '/');
  fs.mkdirSync(deepRoot);
  for (const folder of deepFolders) fs.mkdirSync(deepRoot + folder);
}

// Many folders under long paths: past a point their rows link by name, still nested.
const longRoot = path.join(work, 'long') + '/';
const longFolders = [];
function makeLongTree() {
  let chain = '';
  for (let level = 1; level <= 15; ++level) {
    chain += `${'n'.repeat(240)}${level}/`;
    longFolders.push(chain);
  }
  for (let i = 0; i < 300; ++i) longFolders.push(`${chain}leaf ${i}/`);
  fs.mkdirSync(longRoot);
  for (const folder of longFolders) fs.mkdirSync(longRoot + folder);
}

function writeReportOf(tree, folder, extra) {
  const out = path.join(work, folder);
  fs.mkdirSync(out);
  run(survey, ['--html', out, '--output', path.join(work, `${folder}.vmr`), ...extra, tree]);
  return path.join(out, 'VLMT_11.html');
}

// Every row's link, once the pointer has been on it, leads to its folder byte for byte.
async function checkAllLinks(page, tree, relative) {
  const links = page.locator('a[target=_brank]');
  assert.equal(await links.count(), relative.length + 1);
  // The pointer on every one of hundreds of links takes long: a few for real, the rest told.
  for (const i of [0, Math.floor(relative.length / 2), relative.length]) await links.nth(i).hover();
  await links.evaluateAll((as) => as.forEach((a) =>
    a.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }))));
  const hrefs = await links.evaluateAll((as) => as.map((a) => a.href));
  const linked = hrefs.map((href) => pathBytes(href).toString('latin1')).sort();
  const expected = [tree, ...relative.map((f) => tree + f)]
    .map((p) => Buffer.from(p).toString('latin1')).sort();
  assert.deepEqual(linked, expected);
}

async function checkDeep(page) {
  assert.equal(await page.locator('a[data-name]').count(), 130 - 64 + 4);
  // Open every subtree from the top down, as a reader would, nested toggles and flat ones.
  const toggles = page.locator('a[id^=category_], a.fold');
  const count = await toggles.count();
  for (let i = 0; i < count; ++i) await toggles.nth(i).click();
  for (const a of await page.locator('a[target=_brank]').all()) assert.equal(await a.isVisible(), true);
  await checkAllLinks(page, deepRoot, deepFolders);

  // A flat subtree closes and opens again as it was left; so does the nested one above it.
  const e = page.locator('a[target=_brank]', { hasText: /^e$/ });
  const f = page.locator('a[target=_brank]', { hasText: /^f$/ });
  const level65 = page.locator('div[data-level="65"] a.fold').first();
  await level65.click();
  assert.equal(await e.isVisible(), false);
  assert.equal(await f.isVisible(), false);
  await level65.click();
  assert.equal(await f.isVisible(), true);
  const eFold = page.locator('div[data-level="66"]', { has: e }).locator('a.fold');
  await eFold.click();
  assert.equal(await f.isVisible(), false);
  assert.equal(await e.isVisible(), true);
  await eFold.click();
  assert.equal(await f.isVisible(), true);
  const nested64 = toggles.nth(64);
  await nested64.click();
  assert.equal(await e.isVisible(), false);
  await nested64.click();
  assert.equal(await e.isVisible(), true);
  assert.equal(await f.isVisible(), true);

  // A click on the deepest row opens its folder.
  const [opened] = await Promise.all([
    page.context().waitForEvent('page'),
    page.locator('a[target=_brank]', { hasText: /^d$/ }).nth(129).click(),
  ]);
  await opened.waitForLoadState();
  assert.equal(pathBytes(opened.url()).toString(), deepRoot + deepFolders[129]);
  await opened.close();
}

let context;
let failed = false;
try {
  makeTree();
  const collapsible = writeReport('closed', []);
  const open = writeReport('open', ['--open']);

  context = await launchBrowser(path.join(work, 'profile'));
  const page = await watchedPage(context, (message) => {
    failed = true;
    console.error(message);
  });

  await page.goto(`file://${collapsible}`);
  await checkCollapsible(page);
  await checkNamesAndLinks(page);
  await page.goto(`file://${open}`);
  await checkOpen(page);
  await checkNamesAndLinks(page);
  const comparison = writeComparison();
  await page.goto(`file://${comparison}`);
  await checkComparison(page);

  makeDeepTree();
  await page.goto(`file://${writeReportOf(deepRoot, 'deep-closed', [])}`);
  await checkDeep(page);
  await page.goto(`file://${writeReportOf(deepRoot, 'deep-open', ['--open'])}`);
  assert.equal(await page.locator('a.fold').count(), 0);
  await checkAllLinks(page, deepRoot, deepFolders);
  makeLongTree();
  await page.goto(`file://${writeReportOf(longRoot, 'long-open', ['--open'])}`);
  assert.ok((await page.locator('a[data-name]').count()) > 100, 'rows far down link by name');
  await checkAllLinks(page, longRoot, longFolders);
  assert.equal(failed, false, 'the page opened a dialog or raised an error');

  // With scripts off every subtree shows open.
  await context.close();
  context = await launchBrowser(path.join(work, 'profile-no-script'), { javaScriptEnabled: false });
  const offPage = await context.newPage();
  await offPage.goto(`file://${comparison}`);
  const rows = await offPage.locator('a[target=_brank], span.gonename').all();
  assert.equal(rows.length, folders.length + 2);
  for (const row of rows) assert.equal(await row.isVisible(), true);
  console.log('report-in-browser: all checks passed');
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  removeFolder(work);
}
