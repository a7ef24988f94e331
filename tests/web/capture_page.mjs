// SPDX-License-Identifier: MIT
// capture_page.mjs -- the show's own capture run in the page (demo640 --capture
// into the page's file system), its files fetched out of the tab and compared
// with a native capture of the same stretch: music.wav byte for byte, every
// frame within a bound of the native frame.
//
//   node --experimental-websocket tests/web/capture_page.mjs SITE_DIR NATIVE_DIR
//        [--fps 1] [--duration 20] [--out DIR] [--timeout 300]
// NATIVE_DIR: `demo640 --capture NATIVE_DIR --fps F --duration D --jobs 1`.
// --out keeps the page's files. Prints each frame's difference; exits 1 on a failure.
//
// The bound: SwiftShader and llvmpipe rasterise edges a little differently
// and the page's GL layer lights in its own float arithmetic, so the frames
// are not identical. Measured over the first 20 s at 1 fps: the mean
// absolute difference per channel at most 0.05 levels (of 255), the PSNR at
// least 39.8 dB. The checks allow ten times the difference and 6 dB: a mean
// of 0.5, 33 dB. Frames a second apart differ by 1.3 to 57 levels (PSNR 8.8
// to 23.5 dB): the bound tells the instants apart, and the test checks that
// it does.
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { decodePng, openBrowser } from './browser.mjs';

const maxMeanDifference = 0.5;   // levels of 255, per channel, over the frame
const minPsnr = 33;              // dB

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const [site, nativeDir] = args;
const fps = option('--fps', '1');
const duration = option('--duration', '20');
const outDir = option('--out', '');
const timeout = Number(option('--timeout', '300'));
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

// The page may be busy for seconds at a time (a frame drawn and encoded
// without a turn for the browser): a question it does not answer is a no.
async function waitFor(browser, expression, ms) {
  const end = Date.now() + ms;
  let shown = 0;
  while (Date.now() < end) {
    if (await Promise.race([browser.evaluate(expression), sleep(5000).then(() => false)])) return true;
    for (; shown < browser.console.length; ++shown) console.log(`  page: ${browser.console[shown]}`);
    await sleep(500);
  }
  return false;
}

// Per channel (R, G, B) the mean absolute difference, and the PSNR over all three.
function difference(a, b) {
  const sums = [0, 0, 0];
  let squares = 0;
  const n = a.width * a.height;
  for (let p = 0; p < n; ++p)
    for (let c = 0; c < 3; ++c) {
      const d = a.pixels[p * a.channels + c] - b.pixels[p * b.channels + c];
      sums[c] += Math.abs(d);
      squares += d * d;
    }
  const mse = squares / (3 * n);
  return { mean: sums.map((s) => s / n), psnr: mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse) };
}

const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', site],
                     { stdio: 'ignore' });
let browser;
try {
  await sleep(500);
  browser = await openBrowser();
  await browser.navigate(`http://127.0.0.1:${port}/index.html?size=640`);
  check(await waitFor(browser, 'window.showState && window.showState.ready', 90000), 'the program and its data load');
  // The program's arguments come from here, not from the page's button; its
  // exit code from the runtime's onExit.
  const captureArgs = ['--capture', '/capture', '--fps', fps, '--duration', duration];
  const started = Date.now();
  await browser.evaluate(`(() => {
    window.captureExit = null;
    const pageExit = Module.onExit;
    Module.onExit = (code) => { window.captureExit = code; pageExit(code); };
    setTimeout(() => {
      try { Module.callMain(${JSON.stringify(captureArgs)}); } catch (e) { if (e !== 'unwind') window.captureExit = String(e); }
    }, 0);
    return true;
  })()`);
  const ended = await waitFor(browser, 'window.captureExit !== null || window.showState.errors.length > 0', timeout * 1000);
  const exit = await browser.evaluate('window.captureExit');
  check(ended && exit === 0, `the capture in the page ends with 0 (${exit}) in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  if (!ended || exit !== 0) throw new Error(browser.console.slice(-20).join('\n'));

  // The files, out of the page's file system as base64.
  const names = JSON.parse(await browser.evaluate(
    'JSON.stringify(Module.FS.readdir("/capture").filter((n) => n !== "." && n !== "..").sort())'));
  // In pieces of 256 KiB: the protocol's messages stay small.
  const fetchFile = async (name) => {
    const size = await browser.evaluate(`(window.fetched = Module.FS.readFile("/capture/${name}")).length`);
    const pieces = [];
    for (let at = 0; at < size; at += 0x40000)
      pieces.push(Buffer.from(await browser.evaluate(`(() => {
        const bytes = window.fetched.subarray(${at}, ${at + 0x40000});
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(text);
      })()`), 'base64'));
    return Buffer.concat(pieces);
  };
  const nativeNames = readdirSync(nativeDir).sort();
  check(JSON.stringify(names) === JSON.stringify(nativeNames),
        `the page wrote the native capture's files (${names.length}: ${names[0]} ... ${names[names.length - 1]})`);
  if (outDir) mkdirSync(outDir, { recursive: true });

  const frames = names.filter((n) => n.endsWith('.png'));
  const within = (d) => Math.max(...d.mean) <= maxMeanDifference && d.psnr >= minPsnr;
  let worstMean = 0, worstPsnr = Infinity, previousNative = null, apart = 0, lit = 0;
  for (const name of names) {
    const web = await fetchFile(name);
    if (outDir) writeFileSync(join(outDir, name), web);
    const native = readFileSync(join(nativeDir, name));
    if (name.endsWith('.wav')) {
      check(web.equals(native), `${name} is byte for byte the native one (${web.length} bytes)`);
      continue;
    }
    if (!name.endsWith('.png')) continue;
    const a = decodePng(web), b = decodePng(native);
    if (a.width !== b.width || a.height !== b.height) {
      check(false, `${name}: ${a.width}x${a.height}, native ${b.width}x${b.height}`);
      continue;
    }
    const d = difference(a, b);
    const mean = Math.max(...d.mean);
    // The control: this frame against the native one a frame earlier.
    if (previousNative && !within(difference(a, previousNative))) ++apart;
    previousNative = b;
    let bright = 0;
    for (let p = 0; p < b.width * b.height; ++p)
      if (b.pixels[p * b.channels] + b.pixels[p * b.channels + 1] + b.pixels[p * b.channels + 2] > 48) ++bright;
    if (bright > 0.05 * b.width * b.height) ++lit;
    worstMean = Math.max(worstMean, mean);
    worstPsnr = Math.min(worstPsnr, d.psnr);
    const [r, g, b_] = d.mean.map((m) => m.toFixed(2));
    console.log(`  ${name}: mean |difference| R ${r} G ${g} B ${b_}, PSNR ${d.psnr.toFixed(1)} dB`);
    if (!within(d)) failures.push(`${name} is not within the bound`);
  }
  check(frames.length > 0 && !failures.some((f) => f.endsWith('the bound')),
        `every frame within the bound of native (worst: mean ${worstMean.toFixed(2)} <= ${maxMeanDifference}, ` +
        `PSNR ${worstPsnr.toFixed(1)} >= ${minPsnr} dB)`);
  check(lit >= frames.length / 2, `the frames show the show (${lit} of ${frames.length} with 5 % of their pixels lit)`);
  check(apart >= 0.75 * (frames.length - 1),
        `the bound tells frames a frame apart (${apart} of ${frames.length - 1} pairs outside it)`);
  check(browser.errors.length === 0, `no errors in the console${browser.errors.length ? ': ' + browser.errors.join(' | ') : ''}`);
} catch (e) {
  failures.push(String(e));
  console.log(`FAIL ${e.stack || e}`);
} finally {
  if (browser) await browser.close();
  server.kill();
}
process.exit(failures.length ? 1 : 0);
