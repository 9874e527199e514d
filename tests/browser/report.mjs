// The report page in a real browser: Debian's chromium, headless, driven by
// playwright-core. Run by CTest as
//
//   node report.mjs LANGTOOL EXAMPLES_DIR TEST_DATA_DIR BUILD_DIR
//
// It writes the report of the bundled example and of a small translation
// (a red string, one past column 80) into a fresh directory, opens both from
// disk and checks them through computed styles. Every request the pages make
// is routed here: anything but a file of the page fails the test. A
// screenshot goes to BUILD_DIR/report-screenshot.png (looked at, not
// compared). Exit status 0 passed, 1 failed, 77 skipped (no chromium or no
// node_modules; VORN_REQUIRE_PEERS=1 turns that into a failure).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';

const [langtool, examples, data, build] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));

function skip(reason) {
  if (process.env.VORN_REQUIRE_PEERS === '1') {
    console.error(`FAILED: ${reason}, and VORN_REQUIRE_PEERS=1 asks for every peer`);
    process.exit(1);
  }
  console.log(`skipped: ${reason}`);
  process.exit(77);
}

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(':')) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  return null;
}

const chromiumPath = findChromium();
if (!chromiumPath) skip('chromium is not installed (apt-get install chromium)');
let chromium;
try {
  ({ chromium } = await import(path.join(here, 'node_modules', 'playwright-core', 'index.mjs')));
} catch {
  skip('playwright-core is not installed (npm ci in tests/browser)');
}

const failures = [];
function expect(ok, what) {
  if (!ok) failures.push(what);
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorn-browser-'));
fs.copyFileSync(path.join(examples, 'english.lxt'), path.join(work, 'english.lxt'));
fs.copyFileSync(path.join(data, 'report', 'screen.lxt'), path.join(work, 'screen.lxt'));
fs.copyFileSync(path.join(data, 'report', 'screen_ref.lxt'), path.join(work, 'screen_ref.lxt'));
execFileSync(langtool, ['report', 'english.lxt', '-o', 'english.html'], { cwd: work });
execFileSync(langtool, ['report', 'screen.lxt', 'screen_ref.lxt', '-o', 'screen.html'], { cwd: work });
fs.copyFileSync(path.join(data, 'report', 'review.lxt'), path.join(work, 'review.lxt'));
execFileSync(langtool, ['report', 'review.lxt', '-o', 'review.html'], { cwd: work });

const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
try {
  const outside = [];
  const refused = [];
  async function open(name, options = {}) {
    const context = await browser.newContext({ viewport: { width: 1500, height: 1200 }, ...options });
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('file:')) return route.continue();
      outside.push(url);
      return route.abort();
    });
    const page = await context.newPage();
    page.on('console', (message) => {
      if (/Refused|Content Security Policy/i.test(message.text())) refused.push(message.text());
    });
    page.on('pageerror', (error) => refused.push(String(error)));
    await page.goto(pathToFileURL(path.join(work, name)).href);
    return page;
  }
  const style = (locator, property) =>
    locator.evaluate((element, p) => getComputedStyle(element).getPropertyValue(p), property);

  // The example: SM042's "New" is bold, the rest of its line is not.
  const example = await open('english.html');
  const sm042 = example.locator('#SM042 pre.screen span');
  const newRun = sm042.filter({ hasText: /^New$/ });
  expect((await newRun.count()) === 1, 'SM042 draws "New" as a run of its own');
  expect((await style(newRun, 'font-weight')) === '700', 'SM042\'s "New" is bold');
  const rest = sm042.filter({ hasText: 'files since' });
  expect((await style(rest, 'font-weight')) === '400', 'the rest of SM042 is not bold');

  // The translation: a red string, an overflow, the filters.
  const page = await open('screen.html');
  const red = page.locator('#SM001 .src pre.screen span', { hasText: 'Falsches Kennwort!' });
  expect((await style(red, 'color')) === 'rgb(224, 64, 64)', 'SM001 in the translation is red');
  const white = page.locator('#SM002 .src pre.screen span').first();
  expect((await style(white, 'color')) !== 'rgb(224, 64, 64)', 'SM002 is not red');
  const mark = page.locator('#SM002 .src .overflow');
  expect(await mark.isVisible(), 'the string past column 80 shows its mark');
  expect((await style(page.locator('#SM002 .src pre.screen'), 'outline-color')) === 'rgb(208, 0, 0)',
         'its screen is outlined');
  expect((await page.locator('#SM001 .overflow').count()) === 0, 'a string that fits has no mark');

  const rows = page.locator('section.row');
  const total = await rows.count();
  async function shown() {
    const ids = [];
    for (let i = 0; i < total; ++i) {
      if (await rows.nth(i).isVisible()) ids.push(await rows.nth(i).getAttribute('id'));
    }
    return ids;
  }
  expect((await shown()).length === total, `all ${total} rows show at first`);
  // The keyboard reaches the buttons: Tab to "Problems", Enter presses it.
  let focused = '';
  for (let i = 0; i < 10 && focused !== 'problem'; ++i) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement?.dataset?.f ?? '');
  }
  expect(focused === 'problem', 'Tab reaches the Problems button');
  await page.keyboard.press('Enter');
  const problems = await shown();
  let allHaveFindings = problems.length > 0;
  for (const id of problems) {
    if ((await page.locator(`#${id} .findings li`).count()) === 0) allHaveFindings = false;
  }
  expect(allHaveFindings && problems.length < total,
         `the problems filter leaves only rows with findings (${problems.join(' ')})`);
  let hiddenHaveNone = true;
  for (let i = 0; i < total; ++i) {
    const id = await rows.nth(i).getAttribute('id');
    if (!problems.includes(id) && (await page.locator(`#${id} .findings li`).count()) > 0) hiddenHaveNone = false;
  }
  expect(hiddenHaveNone, 'every row with findings stays');
  expect((await page.locator('[data-f=problem]').getAttribute('aria-pressed')) === 'true',
         'the pressed button says so');
  await page.click('[data-f=untranslated]');
  expect((await shown()).join(' ') === 'SM004 SM003', 'the untranslated filter leaves SM004 and SM003');
  await page.click('[data-f=changed]');
  expect((await shown()).join(' ') === 'SM001 SM002 SM005 SM008 CM001 NM006',
         'the changed filter leaves the translated strings');
  await page.click('[data-f=all]');
  expect((await shown()).length === total, 'all brings every row back');
  await page.screenshot({ path: path.join(build, 'report-screenshot.png'), fullPage: true });

  // The review filter leaves the rows under the translators' marks, their notes showing.
  const marked = await open('review.html');
  const markedRows = marked.locator('section.row');
  await marked.click('[data-f=review]');
  const left = [];
  for (let i = 0; i < (await markedRows.count()); ++i) {
    if (await markedRows.nth(i).isVisible()) left.push(await markedRows.nth(i).getAttribute('id'));
  }
  expect(left.join(' ') === 'SM001 CM001 SM007 NM006', `the review filter leaves the marked rows (${left.join(' ')})`);
  expect(await marked.locator('#SM001 .review li', { hasText: 'now: "Wrong <password>!"' }).isVisible(),
         'a marked row shows its notes');

  // Without scripts the page shows everything, and no button that would do nothing.
  const still = await open('screen.html', { javaScriptEnabled: false });
  expect((await still.locator('section.row:visible').count()) === total, 'without scripts every row shows');
  expect(!(await still.locator('#filters').isVisible()), 'without scripts the buttons stay hidden');

  expect(outside.length === 0, `the pages load nothing from outside (${outside.join(' ')})`);
  expect(refused.length === 0, `the page's policy refuses nothing of its own (${refused.join(' | ')})`);
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
if (failures.length > 0) {
  console.error(`${failures.length} check(s) failed`);
  process.exit(1);
}
