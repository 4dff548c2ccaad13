// What the browser tests and the map page's benchmark share: headless Chromium through
// playwright-core, scratch folders, trees of folders named by their bytes, and running the
// programs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

let loaded;
try {
  loaded = await import('playwright-core');
} catch {
  console.error('playwright-core is missing: run scripts/deps.sh (npm ci in tests/browser)');
  process.exit(1);
}
export const { chromium } = loaded;

// The closed network here has nothing for Chromium to fetch or update.
export const chromiumFlags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Chromium with its profile in `profile`; `options` go to playwright as they are.
export function launchBrowser(profile, options = {}) {
  return chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    ...options,
  });
}

// A new page of `context` on which a dialog or a script error is handed to `fault` rather than
// passing unseen.
export async function watchedPage(context, fault) {
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  page.on('dialog', async (dialog) => {
    fault(`a dialog opened: ${dialog.message()}`);
    await dialog.dismiss();
  });
  page.on('pageerror', (error) => fault(`script error on the page: ${error.message}`));
  return page;
}

// A new empty folder in the system's temporary one; the caller removes it with removeFolder.
export function scratchFolder(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function removeFolder(folder) {
  fs.rmSync(folder, { recursive: true, force: true });
}

// Makes `root` and below it each folder of `folders`, parents first: [relative path as a string
// or as bytes, size of a file "data" in it (0: none)].
export function makeFolders(root, folders) {
  fs.mkdirSync(root);
  for (const [relative, size] of folders) {
    const folder = Buffer.concat([Buffer.from(root), Buffer.from(relative)]);
    fs.mkdirSync(folder);
    if (size) fs.writeFileSync(Buffer.concat([folder, Buffer.from('/data')]), Buffer.alloc(size, 1));
  }
}

// Runs one of the programs and waits for it; throws, with what it said, when it fails.
export function run(program, args) {
  return execFileSync(program, args, { stdio: ['ignore', 'pipe', 'inherit'] });
}
