// Opens reports written by volumetra-survey from disk in headless Chromium and checks them as
// a user would: the heading, the subtrees opening and closing, awkward folder names shown as
// written and never run, and every link leading to its folder.
//
//   node report-in-browser.mjs PATH/TO/volumetra-survey
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch {
  console.error('playwright-core is missing: run scripts/deps.sh (npm ci in tests/browser)');
  process.exit(1);
}

const survey = process.argv[2];
assert.ok(survey, 'usage: node report-in-browser.mjs PATH/TO/volumetra-survey');

// The closed network here has nothing for Chromium to fetch or update.
const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'volumetra-browser-'));
const root = path.join(work, 'tree') + '/';
const awkward = `it's a&b <c> #1`;
const injections = ['<img src=x onerror=window.injected=1>', `x' onmouseover='window.injected=2`];
// Every folder below the root, as the bytes of its path relative to it.
const folders = [
  'level1', 'level1/level2', 'level1/level2/level3', '日本語のフォルダ', awkward, ...injections,
  'back\\slash 100%?',
].map((name) => Buffer.from(name));
folders.push(Buffer.from([0x6e, 0x6f, 0x74, 0xff, 0x75, 0x74, 0x66])); // "not\xFFutf"

function makeTree() {
  fs.mkdirSync(root);
  for (const folder of folders) fs.mkdirSync(Buffer.concat([Buffer.from(root), folder]));
  fs.writeFileSync(path.join(root, 'level1/level2/level3/data'), Buffer.alloc(5000));
  fs.writeFileSync(path.join(root, 'top'), Buffer.alloc(100));
}

function writeReport(folder, extra) {
  const out = path.join(work, folder);
  fs.mkdirSync(out);
  execFileSync(survey, ['--html', out, '--output', path.join(work, `${folder}.vmr`), ...extra, root]);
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

let context;
let failed = false;
try {
  makeTree();
  const collapsible = writeReport('closed', []);
  const open = writeReport('open', ['--open']);

  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
  });
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  page.on('dialog', async (dialog) => {
    failed = true;
    console.error(`a dialog opened: ${dialog.message()}`);
    await dialog.dismiss();
  });
  page.on('pageerror', (error) => {
    failed = true;
    console.error(`script error on the page: ${error.message}`);
  });

  await page.goto(`file://${collapsible}`);
  await checkCollapsible(page);
  await checkNamesAndLinks(page);
  await page.goto(`file://${open}`);
  await checkOpen(page);
  await checkNamesAndLinks(page);
  assert.equal(failed, false, 'the page opened a dialog or raised an error');
  console.log('report-in-browser: all checks passed');
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  fs.rmSync(work, { recursive: true, force: true });
}
