// SPDX-License-Identifier: MIT
// page.js -- loads one of the two programs and the show's data, starts the
// show on a click (a browser plays sound only after one; ?start skips it
// where the browser allows), shows the title line beside the canvas.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const size = params.get('size') === '1024' ? '1024' : '640';
  const autoStart = params.has('start');
  const canvas = document.getElementById('canvas');
  const start = document.getElementById('start');
  const bar = document.getElementById('bar');
  const progress = document.getElementById('progress');
  const poster = document.getElementById('poster');
  const titleLine = document.getElementById('title');
  const message = document.getElementById('message');
  const heights = { 640: 480, 1024: 768 };
  canvas.width = Number(size);
  canvas.height = heights[size];
  document.querySelector(`input[name=size][value="${size}"]`).checked = true;

  function fail(text) {
    message.textContent = text;
    message.hidden = false;
    start.hidden = true;
    progress.hidden = true;
  }

  // The choice of size is the choice of program: the page loads the other one.
  for (const input of document.querySelectorAll('input[name=size]')) {
    input.addEventListener('change', () => {
      params.set('size', input.value);
      location.search = params.toString();
    });
  }

  const probe = document.createElement('canvas');
  if (!probe.getContext('webgl')) {
    fail('This browser gives the page no WebGL, which the show draws with. ' +
         'Turn on hardware acceleration (or WebGL) in its settings, or try another browser.');
    return;
  }

  let ready = false;
  let started = false;
  window.showState = { ready: false, started: false, ended: false, errors: [] };

  function run() {
    if (started || !ready) return;
    started = true;
    window.showState.started = true;
    start.hidden = true;
    poster.hidden = true;
    progress.hidden = true;
    canvas.focus();
    watchAudio();
    try {
      Module.callMain(['--windowed']);   // the page is the window: no display modes
    } catch (e) {
      if (e !== 'unwind') reportError(e);
    }
  }

  // The sound's health: each buffer the browser asks the program for is due
  // at its playbackTime; one handled after that time was heard as silence (an
  // underrun: the main thread, which also draws, came back too late).
  const audio = window.showState.audio = { buffers: 0, late: 0, frames: 0 };
  function watchAudio() {
    const node = Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;
    if (!node || !node.onaudioprocess) {
      setTimeout(watchAudio, 100);
      return;
    }
    const fill = node.onaudioprocess;
    const context = Module.SDL2.audioContext;
    audio.frames = node.bufferSize;
    node.onaudioprocess = (event) => {
      ++audio.buffers;
      if (event.playbackTime < context.currentTime) ++audio.late;
      fill(event);
    };
  }

  function reportError(e) {
    window.showState.errors.push(String(e));
    console.error(e);
    fail('The show stopped: ' + e);
  }

  // Space and F: the browser's full screen, not the program's display modes.
  window.addEventListener('keydown', (event) => {
    if (!started || (event.code !== 'Space' && event.code !== 'KeyF')) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (document.fullscreenElement) document.exitFullscreen();
    else canvas.requestFullscreen();
  }, true);
  window.addEventListener('keyup', (event) => {
    if (started && (event.code === 'Space' || event.code === 'KeyF')) event.stopImmediatePropagation();
  }, true);

  // The program sets the document's title (fps, Pos, Row): shown beside the canvas.
  new MutationObserver(() => { titleLine.textContent = document.title; })
    .observe(document.querySelector('title'), { childList: true, characterData: true, subtree: true });

  window.Module = {
    canvas,
    arguments: [],   // (callMain's own are given below)
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // "Downloading data... (x/y)" while the data and the program load.
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
      if (m) bar.style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + '%';
    },
    onRuntimeInitialized: () => {
      ready = true;
      window.showState.ready = true;
      bar.style.width = '100%';
      start.textContent = 'Start the show';
      start.disabled = false;
      if (autoStart) run();
    },
    onAbort: (what) => reportError('aborted: ' + what),
    onExit: () => {
      window.showState.ended = true;
      titleLine.textContent = document.title + ' \u2014 the end (reload the page to play it again)';
    },
  };
  start.addEventListener('click', run);

  function load(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error('could not load ' + src));
      document.body.appendChild(script);
    });
  }
  load('show-data.js').then(() => load(`demo${size}.js`)).catch((e) => fail(String(e)));
})();
