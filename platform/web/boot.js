// The page's half of the web backend: loads the game's data, starts the WebAssembly
// program, turns touches and the mouse into the game's touches, and hosts what the
// program asks of the browser (sheet pages rasterised from the SVG art at the screen's
// density, WebAudio, <video> clips, web addresses). window.game is the page's handle for
// tests and benchmarks.
//
// Query flags: ?replay  frames advance only through game.step(n), 1/60 s each
//              ?trace   the game's trace lines collect in game.trace
// game.clipType: the story clips' format taken, 'webm' or 'mp4'
// game.errors: what went wrong, one line per asset (also on the page and in console.warn);
//              a failure that stops the game is also a console error
'use strict';
(() => {
  const flags = new URLSearchParams(location.search);
  const replay = flags.has('replay');
  const tracing = flags.has('trace');
  const canvas = document.getElementById('canvas');
  const titlePicture = document.getElementById('title');
  const status = document.getElementById('status');
  const notice = document.getElementById('notice');
  const problem = document.getElementById('problem');
  const update = document.getElementById('update');

  // Touch kinds as the program numbers them.
  const DOWN = 0, MOVE = 1, UP = 2, CANCEL = 3;

  let firstFrameResolve;
  const game = {
    ready: new Promise((resolve) => { firstFrameResolve = resolve; }),
    firstFrameMs: null,
    // The sheets whose pages the first frame draws (their art is preloaded with the page).
    firstFrameSheets: [],
    trace: [],
    errors: [],
    frame: () => Module._web_frame(),
    // Runs n frames and draws the last; resolves with the frame number once the picture
    // shows what the frame shows (a clip's element first seeks to the frame's picture).
    step: async (n = 1) => {
      const frame = Module._web_step(n);
      if (await settleClips()) Module._web_step(0);
      return frame;
    },
    toClient: (x, y) => canvasToClient(mapPoint(x, y)),
    tapPoint: (target) => withPoint((out) => withString(target, (p) => Module._web_tap_point(p, out)))
      ? canvasToClient(lastPoint) : null,
    touches: () => JSON.parse(Module.UTF8ToString(Module._web_touches())),
    state: () => JSON.parse(Module.UTF8ToString(Module._web_state())),
    clipsReady: () => clips.every((c) => c.url !== null),
    audioState: () => (audio ? audio.state : 'none'),
    heapBytes: () => Module.HEAP8.length,
    cpuFrameMs: () => Module._web_cpu_frame_ms(),
    // Frames drawn so far: a frame showing what the canvas shows is not drawn.
    framesDrawn: () => Module._web_frames_drawn(),
    video: () => {
      const v = JSON.parse(Module.UTF8ToString(Module._web_video()));
      if (!v) return null;
      const el = videos.find((e) => e && e.file === v.file);
      return { ...v, elementTime: el ? el.element.currentTime : 0, readyState: el ? el.element.readyState : 0 };
    },
  };
  window.game = game;

  // The program's WebGL context, asked for (with the program's attributes) once the title's
  // picture has been painted, in a task of its own, so that the browser makes it while the
  // data and the program download; making one takes tens of milliseconds.
  requestAnimationFrame(() => setTimeout(() => {
    if (!running) canvas.getContext('webgl', {
      alpha: false, depth: false, stencil: false, antialias: false, premultipliedAlpha: false,
      preserveDrawingBuffer: false, powerPreference: 'default', failIfMajorPerformanceCaveat: false,
    });
  }, 0));

  // -- Sizing: the canvas is its CSS size times the device's pixel ratio -----------------
  function resize() {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(canvas.clientWidth * dpr));
    const h = Math.max(1, Math.round(canvas.clientHeight * dpr));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      if (replay && game.firstFrameMs !== null) Module._web_step(0);
    }
  }
  window.addEventListener('resize', resize);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', resize);
  resize();

  // Canvas pixels (origin bottom-left) <-> CSS client points.
  const lastPoint = { x: 0, y: 0 };
  function withPoint(f) {
    const out = Module._malloc(8);
    try {
      const ok = f(out);
      lastPoint.x = Module.HEAPF32[out >> 2];
      lastPoint.y = Module.HEAPF32[(out >> 2) + 1];
      return ok !== 0;
    } finally {
      Module._free(out);
    }
  }
  function withString(s, f) {
    const bytes = new TextEncoder().encode(s + '\0');
    const p = Module._malloc(bytes.length);
    try {
      Module.HEAPU8.set(bytes, p);
      return f(p);
    } finally {
      Module._free(p);
    }
  }
  function mapPoint(x, y) {
    withPoint((out) => { Module._web_map_point(x, y, out); return 1; });
    return { x: lastPoint.x, y: lastPoint.y };
  }
  function canvasToClient(p) {
    const r = canvas.getBoundingClientRect();
    return { x: r.left + p.x * r.width / canvas.width, y: r.top + (canvas.height - p.y) * r.height / canvas.height };
  }
  function clientToCanvas(clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    return [(clientX - r.left) * canvas.width / r.width, canvas.height - (clientY - r.top) * canvas.height / r.height];
  }

  // -- Input: every finger by the browser's identifier, the mouse on its own (the program
  // numbers them as every backend does) ------------------------------------------------
  const fingersDown = new Set();
  let running = false;
  let lastTouchAt = -Infinity;
  function onTouch(kind) {
    return (e) => {
      // A touchcancel (and a move while the browser scrolls) cannot be cancelled: asking
      // to would only log an error.
      if (e.cancelable) e.preventDefault();
      lastTouchAt = performance.now();
      if (!running) return;
      for (const t of e.changedTouches) {
        if (kind === DOWN) fingersDown.add(t.identifier);
        else if (!fingersDown.has(t.identifier)) continue;
        if (kind === UP || kind === CANCEL) fingersDown.delete(t.identifier);
        const [x, y] = clientToCanvas(t.clientX, t.clientY);
        Module._web_finger(kind, t.identifier, x, y);
      }
    };
  }
  const active = { passive: false };
  canvas.addEventListener('touchstart', onTouch(DOWN), active);
  canvas.addEventListener('touchmove', onTouch(MOVE), active);
  canvas.addEventListener('touchend', onTouch(UP), active);
  canvas.addEventListener('touchcancel', onTouch(CANCEL), active);
  let mouseDown = false;
  function onMouse(kind) {
    return (e) => {
      if (e.button !== 0 && kind !== MOVE) return;
      if (kind === DOWN) mouseDown = true;
      else if (!mouseDown) return;
      if (kind === UP) mouseDown = false;
      e.preventDefault();
      lastTouchAt = performance.now();
      if (!running) return;
      const [x, y] = clientToCanvas(e.clientX, e.clientY);
      Module._web_mouse(kind, x, y);
    };
  }
  canvas.addEventListener('mousedown', onMouse(DOWN));
  window.addEventListener('mousemove', onMouse(MOVE));
  window.addEventListener('mouseup', onMouse(UP));
  // No long-press menu, no double-tap zoom, no pinch zoom, no scrolling.
  for (const name of ['contextmenu', 'dblclick', 'gesturestart', 'gesturechange', 'selectstart']) {
    document.addEventListener(name, (e) => e.preventDefault(), active);
  }
  document.addEventListener('touchmove', (e) => { if (e.target !== canvas) e.preventDefault(); }, active);

  // -- Sound: WebAudio, unlocked by the first touch. The clips' samples come from the sound
  // worker (sfx-worker.js, started after the first frame: it synthesises them off the main
  // thread) or, for a clip played before the worker delivered it or once the worker failed,
  // from the program. What takes more than a moment has a task of its own: making the
  // context (tens of milliseconds on a phone) and each clip's AudioBuffer --------------------
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audio = null;
  const wanted = new Map();   // clip name -> recipe name, as the program lists them
  const samples = new Map();  // clip name -> {samples, rate, by}: made, no AudioBuffer yet
  const sounds = new Map();   // clip name -> {buffer, by}; by: 'worker' or 'program'
  let soundWorker = 'none';   // 'none', a Worker while it works, 'done' or 'failed'
  // After the first frame: the worker, then the context in a task of its own.
  function makeAudio() {
    startSoundWorker();
    setTimeout(makeContext, 0);
  }
  function makeContext() {
    if (audio) return;
    audio = new AudioContextClass();
    bufferLater();
  }
  const hasSound = (name) => sounds.has(name) || samples.has(name);
  function haveSamples(name, data, rate, by) {
    if (!hasSound(name)) samples.set(name, { samples: data, rate, by });
  }
  function addBuffer(name) {
    const s = samples.get(name);
    samples.delete(name);
    const buffer = audio.createBuffer(1, s.samples.length, s.rate);
    buffer.getChannelData(0).set(s.samples);
    sounds.set(name, { buffer, by: s.by });
  }
  // One clip's AudioBuffer a task, until every clip made has one.
  let buffering = false;
  function bufferLater() {
    if (buffering || !audio || !samples.size) return;
    buffering = true;
    setTimeout(() => {
      buffering = false;
      if (samples.size) addBuffer(samples.keys().next().value);
      bufferLater();
    }, 0);
  }
  function startSoundWorker() {
    if (soundWorker !== 'none') return;
    const recipes = [...new Set([...wanted].filter(([name]) => !hasSound(name)).map(([, recipe]) => recipe))];
    if (!recipes.length) return;
    try {
      soundWorker = new Worker('sfx-worker.js');
    } catch (e) {
      soundWorkerGaveUp(e.message);
      return;
    }
    soundWorker.onmessage = (e) => {
      const m = e.data;
      if (m.error) soundWorkerGaveUp(m.error);
      else if (m.done) endSoundWorker('done');
      else for (const [name, recipe] of wanted) if (recipe === m.recipe) haveSamples(name, m.samples, m.rate, 'worker');
      bufferLater();
    };
    // Its script not downloaded, or an error it did not catch.
    soundWorker.onerror = (e) => {
      e.preventDefault();
      soundWorkerGaveUp('sfx-worker.js: ' + (e.message || 'could not be loaded'));
    };
    soundWorker.postMessage({ recipes });
  }
  function endSoundWorker(state) {
    if (soundWorker instanceof Worker) soundWorker.terminate();
    soundWorker = state;
  }
  // The program then makes what the worker did not deliver.
  function soundWorkerGaveUp(reason) {
    if (soundWorker === 'failed' || soundWorker === 'done') return;
    endSoundWorker('failed');
    console.warn('The sound worker failed (' + reason + '); the game makes the sounds itself.');
  }
  function unlockAudio() {
    makeContext();
    if (!document.hidden && audio.state !== 'running') audio.resume().catch(() => {});
  }
  for (const name of ['touchstart', 'touchend', 'mousedown', 'keydown', 'pointerup']) {
    document.addEventListener(name, unlockAudio, { capture: true, passive: true });
  }
  // For tests: the clips the program has, and how one's sound was made ('worker' or
  // 'program') with the samples its AudioBuffer holds; null until it has one.
  game.soundNames = () => [...wanted.keys()];
  game.sound = (name) => {
    const s = sounds.get(name);
    return s ? { by: s.by, rate: s.buffer.sampleRate, samples: s.buffer.getChannelData(0).slice() } : null;
  };

  // -- Downloads: a dropped connection or an error answer is tried again, a little later
  // each time; the error names the file and the reason ----------------------------------
  const RETRY_DELAYS_MS = [500, 1000, 2000, 4000, 8000];
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  function reasonOf(e) {
    return e instanceof TypeError ? 'network error (' + e.message + ')' : e.message;
  }
  // fetch(path) read by `read(response)`; rejects with "path: reason" once every try failed.
  // `tried(reason)` hears of each failed try.
  async function fetchRetried(path, read, tried = () => {}) {
    for (let attempt = 0; ; attempt++) {
      try {
        const r = await fetch(path);
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return await read(r);
      } catch (e) {
        const reason = reasonOf(e);
        tried(reason);
        if (attempt >= RETRY_DELAYS_MS.length) throw new Error(path + ': ' + reason);
        await sleep(RETRY_DELAYS_MS[attempt]);
      }
    }
  }

  // -- Story clips: downloaded during the title, played by <video> elements -------------
  const probe = document.createElement('video');
  const clipType = probe.canPlayType('video/webm; codecs="vp8"') ? 'webm'
    : probe.canPlayType('video/mp4; codecs="avc1.42E01E"') ? 'mp4' : 'webm';
  const clipFile = (file) => file.replace(/\.(webm|mp4)$/, '.' + clipType);
  game.clipType = clipType;
  // A clip the game waits for gives up when no byte of it has come for this long while the
  // game held for it, or when it has waited this long in all: the game goes on past it.
  const CLIP_STALL_MS = 5000;
  const CLIP_WAIT_MS = 20000;
  // {file, url, waiting, loading, error, progressAt}: file as the scene names it, url of the
  // downloaded copy, the elements waiting for it, whether a download runs, why the last try
  // failed, when its last bytes came.
  const clips = [];
  const videos = [null];  // by id from 1: {file, element, failed, ...}
  function downloadClips(sceneText) {
    const scene = JSON.parse(sceneText);
    for (const v of Object.values((scene.assets && scene.assets.videos) || {})) {
      const clip = { file: v.file, url: null, waiting: [], loading: false, error: null, progressAt: 0 };
      clips.push(clip);
      downloadClip(clip);
    }
  }
  // Reads a body as it comes, noting when bytes arrive.
  async function readClip(r, clip) {
    const reader = r.body.getReader();
    const chunks = [];
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      clip.progressAt = performance.now();
    }
    return new Blob(chunks, { type: r.headers.get('Content-Type') || '' });
  }
  function downloadClip(clip) {
    if (clip.url || clip.loading) return;
    const path = clipFile(clip.file);
    if (staleBuild) {
      clipGaveUp(clip, path + ': a newer version of the game replaced this one');
      return;
    }
    clip.loading = true;
    fetchRetried(path, (r) => readClip(r, clip), (reason) => { clip.error = reason; }).then((blob) => {
      clip.loading = false;
      clip.error = null;
      clip.url = URL.createObjectURL(blob);
      for (const el of clip.waiting) el.src = clip.url;
      clip.waiting = [];
    }).catch((e) => {
      clip.loading = false;
      clipGaveUp(clip, e.message);
    });
  }
  // Every element waiting for a clip that will not come fails; a later play tries again.
  function clipGaveUp(clip, message) {
    clip.error = message;
    const waiting = videos.filter((v) => v && clip.waiting.includes(v.element));
    clip.waiting = [];
    for (const v of waiting) videoFailed(v, message);
    // Not needed yet: said in the console only, and tried again when it is.
    if (!waiting.length) console.warn('story clip not downloaded: ' + message);
  }
  // The network is back: what could not be downloaded is tried again.
  window.addEventListener('online', () => { for (const c of clips) if (!c.url) downloadClip(c); });
  function clipOf(file) { return clips.find((c) => c.file === file); }
  const MEDIA_ERRORS = { 1: 'MEDIA_ERR_ABORTED', 2: 'MEDIA_ERR_NETWORK', 3: 'MEDIA_ERR_DECODE', 4: 'MEDIA_ERR_SRC_NOT_SUPPORTED' };
  function videoFailed(v, message) {
    if (v.failed) return;
    v.failed = message;
    v.failure.resolve();
    showWaiting(false);
    const file = clipFile(v.file);
    report(file, 'The story clip ' + file + ' could not be played (' + message.replace(file + ': ', '') +
      '); the game goes on without it.');
  }
  // While the game waits for a clip's picture: gives up once its download stalls or the
  // wait grows too long. Only time the page runs counts.
  function clipWait(v) {
    const now = performance.now();
    const dt = v.askedAt === null ? 0 : Math.min(250, now - v.askedAt);
    v.askedAt = now;
    v.waited += dt;
    const clip = clipOf(v.file);
    if (clip && clip.progressAt > v.progressSeen) {
      v.progressSeen = clip.progressAt;
      v.stalled = 0;
    } else {
      v.stalled += dt;
    }
    if (v.stalled > CLIP_STALL_MS || v.waited > CLIP_WAIT_MS) {
      const why = clip && clip.error ? clip.error : 'not downloaded in time';
      videoFailed(v, why + ', after ' + (v.waited / 1000).toFixed(1) + ' s');
    }
  }
  // In a stepped page: brings every open clip's element to the picture its game frame
  // shows; true when one had to move (the frame is then drawn again). A clip that fails
  // meanwhile is left as it is (the game ends it).
  async function settleClips() {
    let moved = false;
    for (const v of videos) {
      if (!v || v.wanted === undefined || v.failed) continue;
      const el = v.element;
      if (el.readyState < 1 && !(await until(v, 'loadedmetadata'))) continue;
      const target = Math.min(v.wanted, Math.max(0, el.duration - 0.001));
      if (Math.abs(el.currentTime - target) > 1e-4) {
        const seeked = until(v, 'seeked');
        el.currentTime = target;
        if (!(await seeked)) continue;
        moved = true;
      }
      if (el.readyState < 2) {
        if (!(await until(v, 'loadeddata'))) continue;
        moved = true;
      }
    }
    return moved;
  }
  // Resolves true on the element's event, false if its clip fails first.
  function until(v, name) {
    return Promise.race([
      new Promise((resolve) => v.element.addEventListener(name, () => resolve(true), { once: true })),
      v.failure.then(() => false),
    ]);
  }

  // -- Sheet pages: the SVG art drawn at the screen's density -----------------------------
  // Each sheet's SVG sources are a file of their own (art/SHEET.json), fetched when the game
  // first draws one of its pages; the title's start downloading with the page (preloaded).
  // Each picture is read in a task of its own (the browser parses an SVG picture on the main
  // thread as it loads), so that no task grows long while the game runs.
  let atlas = null;
  const art = new Map();  // "Sheet/Region" -> loaded <img>
  const sheetArt = new Map();  // sheet name -> Promise of its images, once asked for
  function loadPicture(key, svg) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
      img.onload = () => { art.set(key, img); URL.revokeObjectURL(url); resolve(); };
      img.onerror = () => reject(new Error('the art ' + key + ' cannot be read'));
      img.src = url;
    });
  }
  const sheetText = new Map();  // sheet name -> Promise of its file's text, once asked for
  function fetchSheet(sheetName) {
    if (!sheetText.has(sheetName)) sheetText.set(sheetName, fetchData('art/' + sheetName + '.json'));
    return sheetText.get(sheetName);
  }
  function loadSheetArt(sheetName) {
    if (!sheetArt.has(sheetName)) {
      const loading = fetchSheet(sheetName).then(async (text) => {
        for (const [region, svg] of Object.entries(JSON.parse(text))) await loadPicture(sheetName + '/' + region, svg);
      });
      loading.done = false;
      loading.then(() => { loading.done = true; }, (e) => fail('The game could not start: ' + e.message));
      sheetArt.set(sheetName, loading);
    }
    return sheetArt.get(sheetName);
  }
  function sheetOfPage(file) {
    for (const [name, sheet] of Object.entries(atlas.sheets)) if (sheet.pages.includes(file)) return name;
    return null;
  }
  // True when the page's art is loaded; otherwise starts loading it.
  function pageReady(file) {
    const sheet = sheetOfPage(file);
    if (game.firstFrameMs === null && sheet !== null && !game.firstFrameSheets.includes(sheet)) game.firstFrameSheets.push(sheet);
    return sheet === null || loadSheetArt(sheet).done;
  }
  // Every sheet's art, one sheet after another, so that later views never wait.
  async function loadAllArt() {
    for (const name of Object.keys(atlas.sheets)) fetchSheet(name);
    for (const name of Object.keys(atlas.sheets)) await loadSheetArt(name);
  }
  // Texels of the page per atlas texel for art shown at `scale` (the view's height over the
  // atlas's 1920 layout): within 0.25..2 and the largest texture the GPU takes.
  function pageScale(gl, scale, sheetWidth, sheetHeight) {
    const max = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    let k = Math.min(2, Math.max(0.25, scale));
    k = Math.min(k, max / sheetWidth, max / sheetHeight);
    return k;
  }
  // Each region is drawn into a canvas of its own size and uploaded into its place in the
  // page's texture: only the sprites' texels travel, not the page's empty space. A region
  // lands where the renderer samples it, its atlas rectangle times the page's own scale on
  // each side (a fraction of a texel within its canvas where that is not whole).
  const regionCanvas = document.createElement('canvas');
  function rasterPage(gl, file, scale, widthPtr, heightPtr) {
    const sheetName = sheetOfPage(file);
    if (sheetName === null) return 0;
    const sheet = atlas.sheets[sheetName];
    const page = sheet.pages.indexOf(file);
    const k = pageScale(gl, scale, sheet.width, sheet.height);
    const width = Math.max(1, Math.round(sheet.width * k)), height = Math.max(1, Math.round(sheet.height * k));
    const kx = width / sheet.width, ky = height / sheet.height;
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const ctx = regionCanvas.getContext('2d');
    for (const [region, r] of Object.entries(sheet.regions)) {
      const img = r.page === page && art.get(sheetName + '/' + region);
      if (!img) continue;
      const left = r.rect[0] * kx, top = r.rect[1] * ky;
      const right = (r.rect[0] + r.rect[2]) * kx, bottom = (r.rect[1] + r.rect[3]) * ky;
      const x = Math.floor(left), y = Math.floor(top);
      const w = Math.max(1, Math.min(width, Math.ceil(right)) - x), h = Math.max(1, Math.min(height, Math.ceil(bottom)) - y);
      regionCanvas.width = w;
      regionCanvas.height = h;
      ctx.clearRect(0, 0, w, h);
      ctx.drawImage(img, left - x, top - y, right - left, bottom - top);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, gl.RGBA, gl.UNSIGNED_BYTE, regionCanvas);
    }
    // Free the canvas's pixels until the next page.
    regionCanvas.width = regionCanvas.height = 1;
    Module.HEAP32[widthPtr >> 2] = sheet.width;
    Module.HEAP32[heightPtr >> 2] = sheet.height;
    return 1;
  }

  // -- Web addresses: a new tab; where the browser blocks one outside a touch, a link ------
  let noticeTimer = 0;
  function openUrl(address) {
    const w = window.open(address, '_blank');
    if (w) {
      w.opener = null;
      return;
    }
    const link = notice.querySelector('a');
    link.href = address;
    link.textContent = 'Open ' + address;
    notice.style.display = 'block';
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.style.display = 'none'; }, 15000);
  }
  notice.querySelector('a').addEventListener('click', () => { notice.style.display = 'none'; });
  notice.querySelector('button').addEventListener('click', () => { notice.style.display = 'none'; });

  // The game holds while a clip it plays is still downloading; past a moment, say so.
  let waitingSince = null;
  function showWaiting(waiting) {
    if (status.className === 'error') return;
    if (!waiting) {
      if (waitingSince !== null) status.style.display = 'none';
      waitingSince = null;
      return;
    }
    if (waitingSince === null) waitingSince = performance.now();
    if (performance.now() - waitingSince > 500) status.style.display = 'flex';
  }

  // What went wrong but leaves the game playing: once per asset, on the page for a while.
  const reported = new Set();
  let problemTimer = 0;
  function report(asset, message) {
    if (reported.has(asset)) return;
    reported.add(asset);
    console.warn(message);
    game.errors.push(message);
    const line = document.createElement('div');
    line.textContent = message;
    problem.appendChild(line);
    problem.style.display = 'block';
    clearTimeout(problemTimer);
    problemTimer = setTimeout(() => {
      problem.style.display = 'none';
      problem.textContent = '';
    }, 10000);
  }

  function fail(message) {
    console.error(message);
    game.errors.push(message);
    status.textContent = message;
    status.className = 'error';
    status.style.display = 'flex';
  }

  // -- Pausing while hidden --------------------------------------------------------------
  function onVisibility() {
    const hidden = document.hidden;
    if (running) Module._web_set_hidden(hidden ? 1 : 0);
    for (const v of videos) if (v && hidden) v.element.pause();
    if (!audio) return;
    if (hidden) audio.suspend().catch(() => {});
    else if (audio.state !== 'running') audio.resume().catch(() => {});
  }
  document.addEventListener('visibilitychange', onVisibility);

  // -- What the program calls ---------------------------------------------------------------
  const host = {
    trace: (line) => { if (tracing) game.trace.push(line); },
    fail,
    firstFrame: () => {
      game.firstFrameMs = performance.now();
      canvas.style.visibility = 'visible';
      titlePicture.remove();
      status.style.display = 'none';
      firstFrameResolve();
      afterFirstFrame();
    },
    rasterPage,
    pageReady,
    wantSound: (name, recipe) => { wanted.set(name, recipe); },
    hasSound,
    soundWorkerFailed: () => soundWorker === 'failed',
    addSound: (name, data, rate) => {
      // `data` views the program's memory: copy it.
      haveSamples(name, Float32Array.from(data), rate, 'program');
      bufferLater();
    },
    playSound: (name) => {
      if (!audio || audio.state !== 'running') return;
      if (!sounds.has(name) && samples.has(name)) addBuffer(name);
      const sound = sounds.get(name);
      if (!sound) return;
      const source = audio.createBufferSource();
      source.buffer = sound.buffer;
      source.connect(audio.destination);
      source.start();
    },
    videoOpen: (file) => {
      const element = document.createElement('video');
      element.muted = true;
      element.playsInline = true;
      element.setAttribute('playsinline', '');
      element.preload = 'auto';
      let failed;
      const v = {
        file, element, failed: null, failure: new Promise((resolve) => { failed = resolve; }),
        askedAt: null, waited: 0, stalled: 0, progressSeen: 0, pictures: 0,
      };
      v.failure.resolve = failed;
      // Each new picture of the element is counted, so that the game draws it (and only
      // then): one per video frame the browser presents, and one when a seek or the first
      // data lands.
      const newPicture = () => { v.pictures++; };
      element.addEventListener('seeked', newPicture);
      element.addEventListener('loadeddata', newPicture);
      if (element.requestVideoFrameCallback) {
        const onFrame = () => {
          newPicture();
          if (videos[id] === v) element.requestVideoFrameCallback(onFrame);
        };
        element.requestVideoFrameCallback(onFrame);
      }
      // A clip the browser cannot read or decode fails at once.
      element.addEventListener('error', () => {
        if (videos[id] !== v || !element.error) return;
        const code = element.error.code;
        videoFailed(v, (MEDIA_ERRORS[code] || 'media error ' + code) + (element.error.message ? ': ' + element.error.message : ''));
      });
      const clip = clipOf(file);
      if (clip && clip.url) element.src = clip.url;
      else if (clip) {
        clip.waiting.push(element);
        downloadClip(clip);
      } else element.src = clipFile(file);
      videos.push(v);
      const id = videos.length - 1;
      return id;
    },
    videoReady: (id) => {
      const v = videos[id];
      if (!v) return false;
      const ready = v.element.readyState >= 2;
      if (!ready && !v.failed) clipWait(v);
      showWaiting(!ready && !v.failed);
      return ready;
    },
    videoFailed: (id) => !!(videos[id] && videos[id].failed),
    videoSync: (id, seconds, frameMiddle) => {
      const v = videos[id];
      if (!v || document.hidden) return;
      const el = v.element;
      // A stepped page shows the frame the game is on: the element stays paused and is
      // brought to that picture after the step (settleClips).
      if (replay) {
        v.wanted = frameMiddle;
        return;
      }
      if (el.readyState < 1) return;
      const target = Math.min(seconds, Math.max(0, (el.duration || seconds) - 0.01));
      if (Math.abs(el.currentTime - target) > 0.25) el.currentTime = target;
      if (el.paused && !el.ended) el.play().catch(() => {});
    },
    // Changes whenever the element's picture may have: where the browser does not tell of
    // each video frame, every look at a playing element.
    videoPicture: (id) => {
      const v = videos[id];
      if (!v) return -1;
      if (!v.element.requestVideoFrameCallback && !v.element.paused) v.pictures++;
      return v.pictures;
    },
    videoUpload: (gl, id) => {
      const v = videos[id];
      if (!v || v.element.readyState < 2) return false;
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, v.element);
      return true;
    },
    videoClose: (id) => {
      const v = videos[id];
      if (!v) return;
      v.element.pause();
      videos[id] = null;
      const clip = clipOf(v.file);
      if (clip) clip.waiting = clip.waiting.filter((el) => el !== v.element);
      v.element.removeAttribute('src');
      v.element.load();
    },
    openUrl,
  };

  let sceneText = '';
  function afterFirstFrame() {
    downloadClips(sceneText);
    loadAllArt();
    setTimeout(makeAudio, 0);
    if (!replay && 'serviceWorker' in navigator) keepUpdated();
  }

  // -- The offline copy and its updates ----------------------------------------------------
  // The service worker keeps one build. A new build the server has is installed beside it
  // and waits; it takes over at a natural moment: at once while the title shows before
  // Start (the page then loads again, all of the new build), otherwise when the player
  // chooses to from the "new version" notice, or the next time the title shows. A page of
  // the old build that the new one took over from elsewhere (another tab) downloads nothing
  // more, so it never mixes files of two builds.
  let staleBuild = false;
  let updateAsked = false;  // this page asked the waiting worker to take over
  function onTitle() {
    if (!running || mouseDown || fingersDown.size || performance.now() - lastTouchAt < 3000) return false;
    // The title's Start button can be tapped and no clip plays (Start fades out for 2 s
    // before its clip: the last touch's 3 s cover that).
    return game.tapPoint('StartCanvas/StartButton') !== null && game.video() === null;
  }
  function keepUpdated() {
    const sw = navigator.serviceWorker;
    const hadController = !!sw.controller;
    let registration = null;
    sw.register('sw.js?clips=' + clipType).then((r) => {
      registration = r;
      // A page's start is when to look for a new build (the browser on its own may take minutes).
      r.update().catch((e) => console.warn('no update check:', e.message));
      let checked = performance.now();
      document.addEventListener('visibilitychange', () => {
        if (document.hidden || performance.now() - checked < 60000) return;
        checked = performance.now();
        r.update().catch(() => {});
      });
      setInterval(offerUpdate, 1000);
      offerUpdate();
    }).catch((e) => console.warn('no offline copy:', e.message));

    function offerUpdate() {
      if (staleBuild) {
        if (onTitle()) location.reload();
        return;
      }
      const waiting = registration && registration.waiting;
      if (!waiting || !sw.controller) return;  // nothing new, or a first install (it takes over by itself)
      if (onTitle()) takeUpdate();
      else showUpdateNotice();
    }
    function takeUpdate() {
      const waiting = registration && registration.waiting;
      if (!waiting) return;
      updateAsked = true;
      waiting.postMessage({ type: 'skipWaiting' });
    }
    // Until the player puts it off; the title then takes the update.
    let putOff = false;
    function showUpdateNotice() {
      if (!putOff) update.style.display = 'block';
    }
    update.querySelector('#restart').addEventListener('click', () => {
      update.style.display = 'none';
      if (staleBuild) location.reload();
      else takeUpdate();
    });
    update.querySelector('#later').addEventListener('click', () => {
      update.style.display = 'none';
      putOff = true;
    });
    let controlled = hadController;
    sw.addEventListener('controllerchange', () => {
      // The first install taking over this page serves this page's own build.
      if (!controlled) {
        controlled = true;
        return;
      }
      if (updateAsked || onTitle()) {
        location.reload();
        return;
      }
      staleBuild = true;
      showUpdateNotice();
    });
  }

  // -- Start-up: data into the program's file system, the art decoded, then main() -------
  function fetchData(path, as) {
    const read = (r) => (as === 'bytes' ? r.arrayBuffer().then((b) => new Uint8Array(b)) : r.text());
    const retrying = (reason) => 'Loading\u2026 (' + path + ': ' + reason + '; trying again)';
    let shown = null;
    return fetchRetried(path, read, (reason) => {
      if (status.className !== 'error') status.textContent = shown = retrying(reason);
    }).then((data) => {
      if (shown !== null && status.textContent === shown) status.textContent = 'Loading\u2026';
      return data;
    });
  }
  const runtime = new Promise((resolve) => {
    window.Module = {
      canvas,
      host,
      noInitialRun: true,
      onRuntimeInitialized: resolve,
      print: (s) => console.log(s),
      printErr: (s) => console.warn(s),
      onAbort: (what) => fail('The game stopped: ' + what),
      // The program's code, downloaded with retries and compiled as it arrives.
      instantiateWasm: (imports, done) => {
        fetchRetried('escape-room.wasm', (r) => WebAssembly.instantiateStreaming(r, imports))
          .then((result) => done(result.instance, result.module))
          .catch((e) => fail('The game could not start: ' + e.message));
        return {};
      },
    };
  });
  function loadScript(attempt = 0) {
    const script = document.createElement('script');
    script.src = 'escape-room.js';
    script.onerror = () => {
      script.remove();
      if (attempt >= RETRY_DELAYS_MS.length) fail('The game could not start: escape-room.js could not be loaded');
      else setTimeout(() => loadScript(attempt + 1), RETRY_DELAYS_MS[attempt]);
    };
    document.body.appendChild(script);
  }
  loadScript();

  // The title's art (its files preloaded with the page) read while the program starts.
  for (const link of document.querySelectorAll('link[rel=preload][href^="art/"]')) {
    loadSheetArt(link.getAttribute('href').replace(/^art\/(.*)\.json$/, '$1'));
  }
  Promise.all([
    fetchData('data/room.json'), fetchData('data/atlas.json'), fetchData('data/settings.txt'),
    fetchData('data/font.ttf', 'bytes'), fetchData('data/hints.json'), runtime,
  ]).then(async ([scene, atlasText, settings, font, hints]) => {
    sceneText = scene;
    atlas = JSON.parse(atlasText);
    // A replay draws every frame it is asked for at once: all the art first.
    if (replay) await loadAllArt();
    const FS = Module.FS;
    for (const dir of ['/assets', '/assets/scene', '/assets/art', '/assets/fonts']) FS.mkdir(dir);
    FS.writeFile('/assets/scene/room.json', scene);
    FS.writeFile('/assets/scene/hints.json', hints);
    FS.writeFile('/assets/art/atlas.json', atlasText);
    FS.writeFile('/assets/settings.txt', settings);
    FS.writeFile('/assets/fonts/main.ttf', font);
    resize();
    running = true;
    const args = [];
    if (replay) args.push('--step');
    if (tracing) args.push('--trace', '-');
    Module.callMain(args);
  }).catch((e) => fail('The game could not start: ' + e.message));
})();
