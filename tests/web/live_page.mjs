// SPDX-License-Identifier: MIT
// live_page.mjs -- the page in headless Chromium: it loads, starts on a click,
// plays (the AudioContext runs, the title's Pos and Row advance), logs no
// error, and its picture is not black.
//
//   node --experimental-websocket tests/web/live_page.mjs SITE_DIR [--size 640|1024]
//        [--seconds 30] [--screenshot out.png] [--start] [--shots DIR]
//   ... live_page.mjs SITE_DIR --no-webgl   the page in a browser without WebGL
// --jump N goes on N positions (the → key) before it starts measuring.
// SITE_DIR is served by python3 -m http.server, a plain static server.
// --start opens the page with ?start (no click; the browser is told to allow
// sound without one). Prints the title once a second; exits 1 on a failure.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { decodePng, openBrowser } from './browser.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const site = args[0];
const size = option('--size', '640');
const seconds = Number(option('--seconds', '30'));
const screenshotPath = option('--screenshot', '');
const autoStart = args.includes('--start');
const shotsDir = option('--shots', '');   // a screenshot every 5 s into this folder, named by Pos and Row
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

async function waitFor(browser, expression, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await browser.evaluate(expression)) return true;
    await sleep(200);
  }
  return false;
}

const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
                     { stdio: 'ignore' });
let browser;
try {
  await sleep(500);
  if (args.includes('--no-webgl')) {
    // A browser without WebGL: the page says so, and loads nothing.
    browser = await openBrowser({ extraFlags: ['--disable-webgl'] });
    await browser.navigate(`http://127.0.0.1:${port}/index.html`);
    check(await waitFor(browser, '!document.getElementById("message").hidden', 10000) &&
          /WebGL/.test(await browser.evaluate('document.getElementById("message").textContent')),
          'without WebGL the page says it needs WebGL');
    check(!(await browser.evaluate('typeof Module !== "undefined"')), 'and loads no program');
    throw 'done';
  }
  browser = await openBrowser({ extraFlags: autoStart ? ['--autoplay-policy=no-user-gesture-required'] : [] });
  await browser.navigate(`http://127.0.0.1:${port}/index.html?size=${size}${autoStart ? '&start' : ''}`);
  check(await waitFor(browser, 'window.showState && window.showState.ready', 90000), 'the program and its data load');
  if (!autoStart) {
    const box = await browser.evaluate(
      'JSON.stringify(document.getElementById("start").getBoundingClientRect())');
    const r = JSON.parse(box);
    check(!(await browser.evaluate('window.showState.started')), 'the show waits for the click');
    await browser.click(r.x + r.width / 2, r.y + r.height / 2);
  }
  check(await waitFor(browser, 'window.showState.started', 5000), 'the show starts');
  check(await waitFor(browser,
                      'typeof Module !== "undefined" && Module.SDL2 && Module.SDL2.audioContext && ' +
                      'Module.SDL2.audioContext.state === "running"', 10000), 'the AudioContext runs');
  // --jump N: on to position N first (→ N times), to look at a later part.
  for (let i = 0; i < Number(option('--jump', '0')); ++i) {
    await sleep(300);
    await browser.key('ArrowRight', 'ArrowRight', 39);
  }
  const samples = [];
  const fpsByPosition = {};
  let played = 0;
  for (let s = 0; s < seconds; ++s, ++played) {
    await sleep(1000);
    const title = await browser.evaluate('document.title');
    console.log(`  ${s + 1} s: ${title}`);
    const m = /Pos:(\d+) Row:(\d+)/.exec(title);
    if (m) samples.push(Number(m[1]) * 128 + Number(m[2]));
    const f = /fps=([\d.]+)/.exec(title);
    if (m && f) (fpsByPosition[m[1]] ??= []).push(Number(f[1]));
    if (shotsDir && s % 5 === 4 && m)
      writeFileSync(`${shotsDir}/pos${m[1].padStart(2, '0')}-row${m[2].padStart(3, '0')}.png`, await browser.screenshot());
    if (await browser.evaluate('window.showState.ended')) break;
  }
  // Measures, not checks: the frame rate per song position, the sound's late buffers.
  const rates = Object.entries(fpsByPosition)
    .map(([p, v]) => `${p}:${(v.reduce((a, b) => a + b, 0) / v.length).toFixed(1)}`);
  console.log(`  fps per position: ${rates.join(' ')}`);
  const a = await browser.evaluate('JSON.stringify(window.showState.audio)');
  console.log(`  sound: ${a} (late: buffers handled after their playback time)`);
  check(samples.length >= played - 3 && played > 3, 'the title shows Pos and Row');
  // A row lasts well under a second: the song moves on between most samples.
  let advances = 0;
  for (let i = 1; i < samples.length; ++i) if (samples[i] > samples[i - 1]) ++advances;
  check(advances >= samples.length * 0.8 - 1, `Pos and Row advance (${advances} of ${samples.length - 1} seconds)`);
  check(await browser.evaluate('document.getElementById("title").textContent.startsWith(document.title)'),
        'the title line beside the canvas is the document title');
  const rect = JSON.parse(await browser.evaluate(
    'JSON.stringify(document.getElementById("canvas").getBoundingClientRect())'));
  const png = await browser.screenshot();
  if (screenshotPath) writeFileSync(screenshotPath, png);
  const { width, channels, pixels } = decodePng(png);
  let lit = 0, total = 0;
  for (let y = Math.ceil(rect.y); y < rect.y + rect.height - 1; ++y)
    for (let x = Math.ceil(rect.x); x < rect.x + rect.width - 1; ++x) {
      const i = (y * width + x) * channels;
      ++total;
      if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 48) ++lit;
    }
  check(lit > total * 0.02, `the picture is not black (${(100 * lit / total).toFixed(1)} % of its pixels lit)`);
  // The keys: Space to the browser's full screen and back, → to the next
  // position, Esc to the end.
  await browser.key('Space', ' ', 32);
  check(await waitFor(browser, 'document.fullscreenElement === document.getElementById("canvas")', 3000),
        'Space puts the canvas in full screen');
  await browser.key('Space', ' ', 32);
  check(await waitFor(browser, 'document.fullscreenElement === null', 3000), 'Space again leaves it');
  const position = async () => Number(/Pos:(\d+)/.exec(await browser.evaluate('document.title'))?.[1] ?? -1);
  if (!(await browser.evaluate('window.showState.ended'))) {
    const before = await position();
    await browser.key('ArrowRight', 'ArrowRight', 39);
    check(await waitFor(browser, `/Pos:(\\d+)/.exec(document.title) && Number(/Pos:(\\d+)/.exec(document.title)[1]) > ${before}`,
                        3000), '→ goes on to the next position');
    await browser.key('Escape', 'Escape', 27);
    check(await waitFor(browser, 'window.showState.ended', 5000), 'Esc ends the show');
  }
  check(browser.errors.length === 0, `no errors in the console${browser.errors.length ? ': ' + browser.errors.join(' | ') : ''}`);
} catch (e) {
  if (e !== 'done') {
    failures.push(String(e));
    console.log(`FAIL ${e.stack || e}`);
  }
} finally {
  if (browser) {
    if (failures.length) console.log(browser.console.slice(-30).join('\n'));
    await browser.close();
  }
  server.kill();
}
process.exit(failures.length ? 1 : 0);
