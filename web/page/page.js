// The page around the demo: loading, the start button (browsers start sound only after a
// gesture), the canvas, the keys, the Web Audio output that the kit's host-fed device plays on,
// the program's lines, and the offline mode for tests: index.html?at=12.5,40 composes the frames
// shown at those music times, index.html?digest the digest of the whole run (as dimsk-capture
// --at and --digest do natively). window.dimskPage holds what a test reads.
'use strict';
(() => {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const screen2d = canvas.getContext('2d', { alpha: false });
  const startButton = $('start');
  const statusLine = $('status');
  const fpsLine = $('fps');
  const logBox = $('log');
  const kAhead = 12288;     // stereo samples mixed ahead of the output: about 0.28 s
  const kChunk = 2048;      // stereo samples per posted chunk
  const kKeptLines = 200;

  const page = window.dimskPage = {
    lines: [],           // every line the program wrote, in order
    status: 'loading',   // loading, ready, running, ended, failed
    exitStatus: null,
    frames: 0,           // frames presented and shown
    fps: 0,              // frames in the last whole second
    scene: 0, order: 0, syncRow: 0, seconds: 0,  // the music clock of the last frame shown
    sceneStarts: [],     // { scene, order, syncRow, seconds, frame } of each scene's first frame
    sceneOrders: {},     // scene: the music orders of its frames, each once, in order
    audio: { played: 0, peak: 0, state: 'none' },
    offline: { frames: {}, digest: null, progress: null, seconds: null, frameCount: 0,
               sceneTimes: null },
    downloads: [],
  };

  function say(text, kind) {
    page.lines.push(text);
    const div = document.createElement('div');
    div.textContent = text;
    if (kind) div.className = kind;
    logBox.appendChild(div);
    while (logBox.childNodes.length > kKeptLines) logBox.removeChild(logBox.firstChild);
    logBox.scrollTop = logBox.scrollHeight;
  }
  function setStatus(text) { statusLine.textContent = text; }

  // Keys as the DOS console gives them: escape 27, enter 13, letters and printable keys ASCII.
  const keys = [];
  let shotsDue = false;
  function consoleByte(event) {
    if (event.key === 'Escape') return 27;
    if (event.key === 'Enter') return 13;
    if (event.key === 'Backspace') return 8;
    if (event.key === 'Tab') return 9;
    if (event.key.length === 1 && event.key.charCodeAt(0) >= 32 && event.key.charCodeAt(0) < 127)
      return event.key.charCodeAt(0);
    return -1;
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
  }
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F11') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    if (page.status !== 'running' || event.ctrlKey || event.altKey || event.metaKey) return;
    const byte = consoleByte(event);
    if (byte < 0) return;
    event.preventDefault();
    keys.push(byte);
    if (byte === 115) shotsDue = true;
  });
  $('fullscreen').addEventListener('click', toggleFullscreen);

  // The screenshots the demo wrote ("dezaza1.tga", ...) leave the page as downloads.
  const downloaded = new Set();
  function downloadShots() {
    const FS = Module.FS;
    for (const name of FS.readdir(FS.cwd())) {
      if (!/^dezaza\d+\.tga$/.test(name) || downloaded.has(name)) continue;
      downloaded.add(name);
      const bytes = FS.readFile(name);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'image/x-tga' }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      page.downloads.push(name);
    }
  }

  // The sound: a worklet plays what the page mixes ahead, and says what it has played.
  const audio = { context: null, node: null, analyser: null, played: 0 };
  async function audioOpen() {
    const context = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
    await context.audioWorklet.addModule('dimsk-audio.js');
    const node = new AudioWorkletNode(context, 'dimsk-feed',
                                      { numberOfInputs: 0, outputChannelCount: [2] });
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    node.connect(analyser);
    analyser.connect(context.destination);
    node.port.onmessage = (event) => {
      const report = event.data;
      audio.played = report.played;
      page.audio.played = report.played;
      page.audio.peak = Math.max(page.audio.peak, report.peak);
      if (page.status !== 'running') return;
      const ageMs = Math.max(0, context.currentTime - report.time) * 1000;
      Module._dimsk_web_played(report.played, ageMs);
      audioFeed();
    };
    await context.resume();
    Object.assign(audio, { context, node, analyser });
    page.audio.state = context.state;
  }
  // Without a sound output the music still keeps time: a timer consumes the mix in real time and
  // throws it away, as the native demo plays silently when it has no output.
  function audioSilent() {
    audio.silent = true;
    page.audio.state = 'silent';
    let started = null;
    setInterval(() => {
      if (page.status !== 'running') return;
      if (started === null) {
        if (Module._dimsk_web_mixed() === 0) audioFeed();
        if (Module._dimsk_web_mixed() === 0) return;  // not playing yet
        started = performance.now();
      }
      const due = Math.floor((performance.now() - started) / 1000 * 44100);
      audio.played = Math.min(due, Module._dimsk_web_mixed());
      page.audio.played = audio.played;
      Module._dimsk_web_played(audio.played, 0);
      audioFeed();
    }, 10);
  }
  function audioFeed() {
    if (!audio.node && !audio.silent) return;
    let mixed = Module._dimsk_web_mixed();
    while (mixed - audio.played < kAhead) {
      const at = Module._dimsk_web_mix(kChunk) >> 1;
      const now = Module._dimsk_web_mixed();
      if (now === mixed) break;  // the music is not playing: nothing to post
      mixed = now;
      if (!audio.node) continue;
      const chunk = Module.HEAP16.slice(at, at + 2 * kChunk);
      audio.node.port.postMessage(chunk, [chunk.buffer]);
    }
  }
  // An offline frame as base64 of its raw RGB bytes, for a test to take out of the page.
  page.offlineFrameBase64 = (at) => {
    const rgb = page.offline.frames[at];
    if (!rgb) return null;
    let text = '';
    for (let i = 0; i < rgb.length; i += 0x8000)
      text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return btoa(text);
  };
  // The output's level now, as a test reads it: the largest sample of the analyser's window.
  page.audioLevel = () => {
    if (!audio.analyser) return 0;
    const data = new Float32Array(audio.analyser.fftSize);
    audio.analyser.getFloatTimeDomainData(data);
    return data.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  };

  let image = null;
  let secondStart = performance.now();
  let secondFrames = 0;
  const Module = window.Module = {
    noInitialRun: true,
    print: (text) => say(text),
    printErr: (text) => say(text, 'err'),
    onExit: (status) => {
      page.exitStatus = status;
      page.status = status === 0 ? 'ended' : 'failed';
      setStatus(status === 0 ? 'ended' : 'stopped: the demo ended with a failure');
      if (status !== 0) say('the demo stopped (exit status ' + status + ')', 'fail');
      if (audio.context) audio.context.suspend();
      startButton.disabled = true;
    },
    dimsk: {
      canvas: {
        open(width, height) {
          canvas.width = width;
          canvas.height = height;
          image = screen2d.createImageData(width, height);
        },
        // Pixel32 (blue, green, red, unused) to the canvas's red, green, blue, alpha.
        show(pixels, width, height) {
          if (!image || image.width !== width || image.height !== height) this.open(width, height);
          const out = image.data;
          for (let i = 0; i < out.length; i += 4) {
            out[i] = pixels[i + 2];
            out[i + 1] = pixels[i + 1];
            out[i + 2] = pixels[i];
            out[i + 3] = 255;
          }
          screen2d.putImageData(image, 0, 0);
        },
        close() {},
      },
      keys: { next: () => (keys.length > 0 ? keys.shift() : -1) },
      frameDone(scene, order, syncRow, seconds) {
        page.frames += 1;
        if (scene !== page.scene) {
          page.sceneStarts.push({ scene, order, syncRow, seconds, frame: page.frames,
                                  orderBefore: page.order });
        }
        const orders = page.sceneOrders[scene] || (page.sceneOrders[scene] = []);
        if (orders[orders.length - 1] !== order) orders.push(order);
        Object.assign(page, { scene, order, syncRow, seconds });
        secondFrames += 1;
        const now = performance.now();
        if (now - secondStart >= 1000) {
          page.fps = Math.round(secondFrames * 1000 / (now - secondStart));
          fpsLine.textContent = page.fps + ' frames/s';
          setStatus('scene ' + scene + ' of 9, music order ' + order);
          secondStart = now;
          secondFrames = 0;
        }
        audioFeed();
        if (shotsDue) {
          shotsDue = false;
          downloadShots();
        }
      },
      offline: {
        frame(at, rgb) { page.offline.frames[at] = rgb; },
        progress(seconds, scene, frames) {
          page.offline.progress = { seconds, scene, frames };
          setStatus('composing offline: music ' + seconds.toFixed(2) + ' s, scene ' + scene);
        },
        // Milliseconds spent composing each scene's frames (index: scene), and their counts.
        sceneTimes(ms, frames) {
          page.offline.sceneTimes = Array.from(ms, (total, scene) => ({
            scene, frames: frames[scene], msPerFrame: frames[scene] > 0 ? total / frames[scene] : 0,
          })).filter((s) => s.scene > 0 && s.frames > 0);
        },
      },
    },
  };

  async function fetchData(name) {
    const response = await fetch(name);
    if (!response.ok) throw new Error('cannot load ' + name + ': ' + response.status);
    const total = Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      got += value.length;
      setStatus('loading ' + name + (total ? ': ' + Math.round(100 * got / total) + '%' : ''));
    }
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    return bytes;
  }

  // The runtime ends a program that calls exit() from a resumed frame loop by throwing its status.
  window.addEventListener('error', (event) => {
    if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
  });

  const runtimeReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });
  async function load() {
    const script = document.createElement('script');
    script.src = 'dimsk.js';
    document.body.appendChild(script);
    const [library, module] = [await fetchData('auto'), await fetchData('shadow.xm')];
    await runtimeReady;
    Module.FS.writeFile('auto', library);
    Module.FS.writeFile('shadow.xm', module);
  }

  function run(args) {
    page.status = 'running';
    page.started = performance.now();
    try {
      Module.callMain(args);
    } catch (error) {
      if (page.exitStatus === null) {
        say(String(error), 'fail');
        page.status = 'failed';
      }
    }
  }

  function offline() {
    const args = params.has('digest') ? ['--digest', '/digest.txt']
                                      : ['--at', params.get('at'), '--out', '/frames'];
    setStatus('composing offline');
    const done = Module.onExit;
    Module.onExit = (status) => {
      page.offline.seconds = (performance.now() - page.started) / 1000;
      if (status === 0 && params.has('digest'))
        page.offline.digest = Module.FS.readFile('/digest.txt', { encoding: 'utf8' });
      done(status);
    };
    run(args);
  }

  load().then(() => {
    if (params.has('at') || params.has('digest')) {
      offline();
      return;
    }
    page.status = 'ready';
    setStatus('ready: press Start (Escape skips a scene, s saves the frame, F11 fullscreen)');
    startButton.disabled = false;
    startButton.addEventListener('click', async () => {
      startButton.disabled = true;
      try {
        await audioOpen();
      } catch (error) {
        say('no sound output (' + error.message + '); playing silently', 'err');
        audioSilent();
      }
      setStatus('playing');
      canvas.focus();
      run([]);
    }, { once: true });
  }).catch((error) => {
    page.status = 'failed';
    setStatus('cannot load the demo');
    say(String(error.message || error), 'fail');
  });
})();
