// Times a map page in headless Chromium: how long it takes to open, from the start of the
// navigation to the frame after the page's script drew the current folder; with --folder, how
// long opening that folder and leaving it again take to redraw; and how long a key (↓) takes to
// answer. Prints each run and the medians in milliseconds; with --screenshot also saves the page
// as opened, at 1280×800.
//
//   node bench/map-open.mjs PAGE [--runs N] [--folder PATH] [--screenshot PNG]
import path from 'node:path';
import { launchBrowser, removeFolder, scratchFolder, watchedPage } from '../tests/browser/common.mjs';

const args = process.argv.slice(2);
let pageFile;
let runs = 5;
let screenshot;
let folder;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '--screenshot') screenshot = args[++i];
  else if (args[i] === '--folder') folder = args[++i];
  else pageFile = args[i];
}
if (!pageFile || !(runs >= 1)) {
  console.error('usage: node bench/map-open.mjs PAGE [--runs N] [--folder PATH] [--screenshot PNG]');
  process.exit(2);
}
const url = `file://${path.resolve(pageFile)}`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// In the page: runs `act`, then waits until the page shows `want` as its current folder and
// the frame after it is painted; gives the milliseconds since `act` began.
async function redraw(page, act, want) {
  const started = await page.evaluate(() => performance.now());
  await act();
  return page.evaluate(async ([from, w]) => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    while (window.volumetraMap.current() !== w) await frame();
    await frame();
    return performance.now() - from;
  }, [started, want]);
}

const work = scratchFolder('volumetra-map-open-');
let context;
try {
  context = await launchBrowser(path.join(work, 'profile'), { viewport: { width: 1280, height: 800 } });
  // Set before the page's own script runs: once the script is ready (it draws as it starts),
  // the time of the frame painted after.
  await context.addInitScript(() => {
    const poll = setInterval(() => {
      if (!window.volumetraMap || !window.volumetraMap.current()) return;
      clearInterval(poll);
      requestAnimationFrame(() => setTimeout(() => { window.drawnAt = performance.now(); }, 0));
    }, 2);
  });
  const faults = [];
  const times = { open: [], enter: [], leave: [], key: [] };
  // One run more than counted: the first meets a browser just started.
  for (let run = 0; run <= runs; ++run) {
    const page = await watchedPage(context, (message) => faults.push(message));
    page.setDefaultTimeout(120000);
    await page.goto(url, { waitUntil: 'commit', timeout: 120000 });
    await page.waitForFunction(() => window.drawnAt !== undefined, null, { timeout: 120000 });
    const opened = await page.evaluate(() => window.drawnAt);
    if (run === runs && screenshot) await page.screenshot({ path: screenshot });
    const top = await page.evaluate(() => window.volumetraMap.current());
    const key = await page.evaluate(async () => {
      const from = performance.now();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      return performance.now() - from;
    });
    let enter;
    let leave;
    if (folder) {
      enter = await redraw(page, () => page.evaluate((p) => window.volumetraMap.open(p), folder), folder);
      leave = await redraw(page, () => page.evaluate((p) => window.volumetraMap.open(p), top), top);
    }
    if (run > 0) {
      times.open.push(opened);
      times.key.push(key);
      if (folder) {
        times.enter.push(enter);
        times.leave.push(leave);
      }
    }
    await page.close();
  }
  if (faults.length) throw new Error(faults.join('\n'));
  for (const [what, values] of Object.entries(times)) {
    if (!values.length) continue;
    console.log(`${what} runs ${values.map((t) => t.toFixed(0)).join(' ')}`);
    console.log(`${what} median ${median(values).toFixed(0)}`);
  }
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  removeFolder(work);
}
