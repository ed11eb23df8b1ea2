// The browser build's checks, in headless Chromium driven by playwright-core:
//   frames   offline frames at three moments of each of the nine scenes, byte for byte those of
//            the native dimsk-capture --at, and the digest of the whole run (every frame shown and
//            all the sound) the same as the native --digest;
//   bench    the whole presentation composed offline in the browser and natively: frames a second;
//   damaged  a damaged data library: the native failure lines on the page, the demo stopped;
//   silent   no sound output: the demo plays on silently in real time;
//   live     real time after the start button: sound on the output, the music clock following
//            the samples played, scene 1 ending where the timeline says, keys, the frame rate.
// node web_test.mjs BUILD_DIR [--screenshot FILE] [--only NAME,...]
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { serve } from '../serve.mjs';

const build = resolve(process.argv[2] || 'build');
const flag = (name) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : null;
};
const only = flag('--only') ? flag('--only').split(',') : null;
const screenshotPath = flag('--screenshot');
const capture = join(build, 'dimsk-capture');
const data = join(build, 'data');
const work = mkdtempSync(join(tmpdir(), 'dimsk-web-'));
const kRate = 44100;
let failures = 0;

function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures += 1;
  return ok;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 760 },
                                      acceptDownloads: true });
  // exit() from the resumed frame loop reaches the page as an uncaught ExitStatus: not an error.
  page.on('pageerror', (error) => {
    if (error.name !== 'ExitStatus' && error.message !== 'ExitStatus')
      console.log('  page error:', error.message);
  });
  await page.goto(url);
  return page;
}

async function waitFor(page, predicate, seconds, arg) {
  await page.waitForFunction(predicate, arg, { timeout: seconds * 1000, polling: 250 });
}

// Native runs: the log of the whole presentation gives each scene's first and last frame time.
function sceneMoments() {
  const log = join(work, 'frames.log');
  execFileSync(capture, ['--log', log], { cwd: data, stdio: ['ignore', 'ignore', 'ignore'] });
  const spans = new Map();
  for (const line of readFileSync(log, 'utf8').trim().split('\n')) {
    const [, seconds, , , scene] = line.split(' ').map(Number);
    const span = spans.get(scene) || { first: seconds, last: seconds };
    span.last = seconds;
    spans.set(scene, span);
  }
  const moments = [];
  for (const [scene, { first, last }] of [...spans].sort((a, b) => a[0] - b[0])) {
    for (const share of [0.02, 0.5, 0.97])
      moments.push({ scene, at: (first + share * (last - first)).toFixed(3) });
  }
  return moments;
}

function nativeFrames(moments) {
  const out = join(work, 'native');
  execFileSync(capture, ['--at', moments.map((m) => m.at).join(','), '--out', out],
               { cwd: data, stdio: ['ignore', 'ignore', 'ignore'] });
  const frames = {};
  for (const { at } of moments) {
    frames[at] = execFileSync('convert', [join(out, `at-${at}.png`), '-depth', '8', 'rgb:-'],
                              { maxBuffer: 1 << 24 });
  }
  return frames;
}

async function checkFrames(browser, url) {
  const moments = sceneMoments();
  const scenes = new Set(moments.map((m) => m.scene));
  check(scenes.size === 9, 'the native log shows nine scenes', [...scenes].join(' '));
  const native = nativeFrames(moments);
  const page = await openPage(browser, url + 'index.html?at=' + moments.map((m) => m.at).join(','));
  await waitFor(page, () => ['ended', 'failed'].includes(window.dimskPage.status), 300);
  check(await page.evaluate(() => window.dimskPage.status) === 'ended', 'offline frames composed');
  const endLine = (await page.evaluate(() => window.dimskPage.lines))
      .find((l) => l.startsWith('fps::'));
  check(/^fps::\d+\.\d\d$/.test(endLine || '') &&
          (await page.locator('#log').innerText()).includes(endLine),
        'the fps::N line of the end is on the page', endLine || 'none');
  for (const { scene, at } of moments) {
    const base64 = await page.evaluate((t) => window.dimskPage.offlineFrameBase64(t), at);
    const web = Buffer.from(base64 || '', 'base64');
    let differing = 0;
    for (let i = 0; i + 2 < Math.min(web.length, native[at].length); i += 3) {
      const same = web[i] === native[at][i] && web[i + 1] === native[at][i + 1] &&
                   web[i + 2] === native[at][i + 2];
      if (!same) differing += 1;
    }
    check(web.length === 640 * 480 * 3 && web.equals(native[at]),
          `scene ${scene} at ${at} s: the browser's frame is the native frame`,
          web.equals(native[at]) ? '' : `${web.length} bytes, ${differing} pixels differ`);
  }
  await page.close();
}

async function checkDigestAndBench(browser, url) {
  const digest = join(work, 'native-digest.txt');
  const started = process.hrtime.bigint();
  execFileSync(capture, ['--digest', digest], { cwd: data, stdio: ['ignore', 'ignore', 'ignore'] });
  const nativeSeconds = Number(process.hrtime.bigint() - started) / 1e9;
  const page = await openPage(browser, url + 'index.html?digest');
  await waitFor(page, () => ['ended', 'failed'].includes(window.dimskPage.status), 600);
  const result = await page.evaluate(() => window.dimskPage.offline);
  const nativeText = readFileSync(digest, 'utf8');
  const frames = nativeText.trim().split('\n').length - 1;
  if (result.digest) writeFileSync(join(work, 'web-digest.txt'), result.digest);
  check(result.digest === nativeText,
        'the whole run in the browser: every frame and the sound as native',
        result.digest === null ? 'no digest' : `${frames} frames compared`);
  const nativeFps = frames / nativeSeconds;
  const webFps = frames / result.seconds;
  console.log(`bench: whole presentation, ${frames} frames composed offline (start-up included)`);
  console.log(`bench:   native ${nativeSeconds.toFixed(2)} s, ${nativeFps.toFixed(1)} frames/s, ` +
              `${(1000 / nativeFps).toFixed(3)} ms a frame`);
  console.log(`bench:   wasm   ${result.seconds.toFixed(2)} s, ${webFps.toFixed(1)} frames/s, ` +
              `${(1000 / webFps).toFixed(3)} ms a frame ` +
              `(${(nativeFps / webFps).toFixed(2)} x native)`);
  if (check(Array.isArray(result.sceneTimes) && result.sceneTimes.length === 9,
            'the browser timed the frames of each of the nine scenes')) {
    console.log('bench:   wasm compose + present, ms a frame by scene: ' +
                result.sceneTimes.map((s) => `${s.scene}: ${s.msPerFrame.toFixed(3)}`).join(', '));
  }
  await page.close();
}

async function checkDamaged(browser) {
  const folder = join(work, 'damaged');
  cpSync(join(build, 'web'), folder, { recursive: true });
  const whole = readFileSync(join(folder, 'auto'));
  writeFileSync(join(folder, 'auto'), whole.subarray(0, whole.length >> 1));
  const nativeDir = join(work, 'damaged-native');
  cpSync(folder, nativeDir, { recursive: true });
  const native = spawnSync(capture, ['--at', '0', '--out', 'o'],
                           { cwd: nativeDir, encoding: 'utf8' });
  const nativeLines = native.stdout.trim().split('\n');
  const server = await serve(folder, 0);
  const page = await openPage(browser, server.url + 'index.html');
  await waitFor(page, () => window.dimskPage.status === 'ready', 60);
  await page.click('#start');
  await waitFor(page, () => ['ended', 'failed'].includes(window.dimskPage.status), 120);
  const state = await page.evaluate(() => ({ lines: window.dimskPage.lines,
                                             status: window.dimskPage.status,
                                             exit: window.dimskPage.exitStatus }));
  const shown = await page.locator('#log').innerText();
  check(nativeLines.length > 2 && nativeLines.every((line) => state.lines.includes(line)) &&
          nativeLines.every((line) => shown.includes(line)),
        'a damaged library: the native lines on the page', JSON.stringify(nativeLines.slice(2)));
  check(state.status === 'failed' && state.exit === native.status,
        'a damaged library: the demo stopped with the native exit status',
        `page ${state.exit}, native ${native.status}`);
  await page.close();
  server.close();
}

// A browser without a sound output: the demo plays on silently, its clock in real time.
async function checkSilent(browser, url) {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    window.AudioContext = function NoOutput() { throw new Error('no audio device'); };
  });
  const page = await context.newPage();
  await page.goto(url + 'index.html');
  await waitFor(page, () => window.dimskPage.status === 'ready', 60);
  await page.click('#start');
  await waitFor(page, () => window.dimskPage.frames > 0, 30);
  const start = performance.now();
  const before = await page.evaluate(() => window.dimskPage.seconds);
  await page.waitForTimeout(3000);
  const after = await page.evaluate(() => window.dimskPage.seconds);
  const wall = (performance.now() - start) / 1000;
  const lines = await page.evaluate(() => window.dimskPage.lines);
  check(lines.some((l) => l.includes('playing silently')) && after - before > 0.8 * wall - 0.3 &&
          after - before < wall + 0.3,
        'without a sound output the music clock runs in real time',
        `${(after - before).toFixed(2)} s of music in ${wall.toFixed(2)} s`);
  await context.close();
}

// Real time: music order 6 ends scene 1, a minute into the music.
async function checkLive(browser, url) {
  const page = await openPage(browser, url + 'index.html');
  await waitFor(page, () => window.dimskPage.status === 'ready', 60);
  check(await page.locator('#start').isEnabled(), 'the start button waits for a click');
  await page.click('#start');
  await waitFor(page, () => window.dimskPage.frames > 0, 30);
  const samples = [];
  let level = 0;
  for (let i = 0; i < 8; ++i) {
    await page.waitForTimeout(500);
    samples.push(await page.evaluate(() => ({ seconds: window.dimskPage.seconds,
                                              played: window.dimskPage.audio.played,
                                              order: window.dimskPage.order,
                                              row: window.dimskPage.syncRow })));
    level = Math.max(level, await page.evaluate(() => window.dimskPage.audioLevel()));
  }
  check(level > 0.01, 'the audio output is not silent', `largest sample ${level.toFixed(3)}`);
  const first = samples[0];
  const last = samples[samples.length - 1];
  check(last.played > first.played && last.seconds > first.seconds &&
          (last.order * 64 + last.row) > (first.order * 64 + first.row),
        'the music plays on: samples played, timer and position advance',
        `${first.seconds.toFixed(2)} s to ${last.seconds.toFixed(2)} s, ` +
        `order ${last.order} row ${last.row}`);
  const drift = Math.max(...samples.map((s) => Math.abs(s.seconds - s.played / kRate)));
  check(drift < 0.12, 'the music timer follows the samples the output played',
        `largest difference ${(drift * 1000).toFixed(0)} ms`);
  await page.keyboard.press('s');
  const download = await page.waitForEvent('download', { timeout: 10000 }).catch(() => null);
  check(download !== null && download.suggestedFilename() === 'dezaza1.tga',
        'the s key downloads the frame on screen',
        download ? download.suggestedFilename() : 'none');
  if (download) {
    const tga = readFileSync(await download.path());
    check(tga.length === 18 + 640 * 400 * 3 && tga[2] === 2 && tga[16] === 24,
          'the download is an uncompressed 24-bit TGA of 640 x 400', `${tga.length} bytes`);
  }
  if (screenshotPath) await page.screenshot({ path: screenshotPath });
  await page.click('#fullscreen');
  await waitFor(page, () => document.fullscreenElement?.id === 'stage', 10).catch(() => {});
  const full = await page.evaluate(() => document.fullscreenElement?.id || 'none');
  await page.keyboard.press('F11');
  await waitFor(page, () => document.fullscreenElement === null, 10).catch(() => {});
  const after = await page.evaluate(() => document.fullscreenElement?.id || 'none');
  check(full === 'stage' && after === 'none', 'the Fullscreen button fills the screen, F11 leaves',
        `${full}, then ${after}`);
  await waitFor(page, () => window.dimskPage.scene >= 2, 150);
  // Scene 1 runs while the order is below 6: its last frame is the one whose clock read order 6.
  const starts = await page.evaluate(() => window.dimskPage.sceneStarts);
  const orders = await page.evaluate(() => window.dimskPage.sceneOrders);
  const second = starts.find((s) => s.scene === 2);
  const scene1 = orders[1] || [];
  check(second && second.order === 6 && scene1.includes(5) && scene1.every((o) => o <= 6),
        'scene 1 ends and scene 2 begins at music order 6',
        `scene 1 orders ${(orders[1] || []).join(',')}; scene 2 from order ` +
        (second ? `${second.order}, ${second.seconds.toFixed(2)} s` : 'none'));
  // Both read at once: the page renews them every second.
  const [fps, fpsText] = await page.evaluate(
      () => [window.dimskPage.fps, document.getElementById('fps').textContent]);
  check(fps > 0 && fpsText === `${fps} frames/s`, 'the page reports the frame rate', fpsText);
  await page.keyboard.press('Escape');
  await waitFor(page, () => window.dimskPage.scene >= 3, 20);
  const third = (await page.evaluate(() => window.dimskPage.sceneStarts))
      .find((s) => s.scene === 3);
  check(third && third.order < 8, 'Escape skips scene 2 before its end order',
        third ? `scene 3 from order ${third.order}` : '');
  const lines = await page.evaluate(() => window.dimskPage.lines);
  check(lines[0] === 'quorvel dimsk' && lines[1] === 'installing microwave owens..',
        'the start-up lines are on the page');
  await page.close();
}

// Playwright starts the browser on a new empty profile of its own each time. Without the
// background-networking flags Chromium keeps trying hosts that a closed network refuses.
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync',
         '--autoplay-policy=no-user-gesture-required'],
});
const server = await serve(join(build, 'web'), 0);
try {
  const run = (name) => !only || only.includes(name);
  if (run('frames')) await checkFrames(browser, server.url);
  if (run('bench')) await checkDigestAndBench(browser, server.url);
  if (run('damaged')) await checkDamaged(browser);
  if (run('silent')) await checkSilent(browser, server.url);
  if (run('live')) await checkLive(browser, server.url);
} finally {
  await browser.close();
  server.close();
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? 'all browser checks passed' : `${failures} browser checks failed`);
process.exit(failures === 0 ? 0 : 1);
