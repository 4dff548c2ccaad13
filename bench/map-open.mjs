// Times how long a map page takes to open in headless Chromium: from the start of the navigation
// to the frame after the treemap's first tile was drawn, as the page's own clock tells it.
// Prints each run and the median in milliseconds; with --screenshot also saves the page as
// opened, at 1280×800.
//
//   node bench/map-open.mjs PAGE [--runs N] [--screenshot PNG]
import path from 'node:path';
import { launchBrowser, removeFolder, scratchFolder, watchedPage } from '../tests/browser/common.mjs';

const args = process.argv.slice(2);
let pageFile;
let runs = 5;
let screenshot;
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '--screenshot') screenshot = args[++i];
  else pageFile = args[i];
}
if (!pageFile || !(runs >= 1)) {
  console.error('usage: node bench/map-open.mjs PAGE [--runs N] [--screenshot PNG]');
  process.exit(2);
}
const url = `file://${path.resolve(pageFile)}`;

const work = scratchFolder('volumetra-map-open-');
let context;
try {
  context = await launchBrowser(path.join(work, 'profile'), { viewport: { width: 1280, height: 800 } });
  // Set before the page's own script runs: the first tile's arrival, then the frame painted.
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (!document.querySelector('#map [data-path]')) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => { window.drawnAt = performance.now(); }, 0));
    }).observe(document, { childList: true, subtree: true });
  });
  const faults = [];
  const times = [];
  // One run more than counted: the first meets a browser just started.
  for (let run = 0; run <= runs; ++run) {
    const page = await watchedPage(context, (message) => faults.push(message));
    await page.goto(url, { waitUntil: 'commit', timeout: 120000 });
    await page.waitForFunction(() => window.drawnAt !== undefined, null, { timeout: 120000 });
    const drawn = await page.evaluate(() => window.drawnAt);
    if (run > 0) times.push(drawn);
    if (run === runs && screenshot) await page.screenshot({ path: screenshot });
    await page.close();
  }
  if (faults.length) throw new Error(faults.join('\n'));
  const sorted = [...times].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  console.log(`runs ${times.map((t) => t.toFixed(0)).join(' ')}`);
  console.log(`median ${median.toFixed(0)}`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  removeFolder(work);
}
