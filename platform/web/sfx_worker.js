// The web page's sound worker: renders the game's sound effects off the page's main thread
// with the synthesiser built alone (platform/web/sfx_worker.cpp, sfx-worker.wasm). Emscripten
// puts this file before its runtime in sfx-worker.js.
//
// The page posts {recipes: [name, ...]}; the worker renders each once, in that order, and
// posts {recipe, samples, rate} for each (samples a Float32Array whose buffer is handed
// over), then {done: true}. When its program cannot be downloaded, compiled or run it posts
// {error: reason} once and renders nothing; the page then makes the sounds itself.
'use strict';

let wanted = null;
let ready = false;
let failed = false;

function fail(reason) {
    if (failed) return;
    failed = true;
    postMessage({ error: String(reason) });
    close();
}

function renderAll() {
    try {
        const index = new Map();
        for (let i = 0, n = Module._sfx_count(); i < n; i++) index.set(Module.UTF8ToString(Module._sfx_name(i)), i);
        const rate = Module._sfx_rate();
        for (const recipe of wanted) {
            const i = index.get(recipe);
            if (i === undefined) continue;
            const count = Module._sfx_render(i);
            const at = Module._sfx_samples() >> 2;
            // Read after rendering: the memory may have grown meanwhile.
            const samples = Module.HEAPF32.slice(at, at + count);
            postMessage({ recipe, samples, rate }, [samples.buffer]);
        }
        postMessage({ done: true });
        close();
    } catch (e) {
        fail('sfx-worker.wasm: ' + (e && e.message ? e.message : e));
    }
}

self.onmessage = (e) => {
    if (wanted || !e.data || !Array.isArray(e.data.recipes)) return;
    wanted = e.data.recipes;
    if (ready) renderAll();
};

Module.print = () => {};
Module.printErr = () => {};
Module.onAbort = (what) => fail('sfx-worker.wasm: ' + what);
Module.onRuntimeInitialized = () => {
    ready = true;
    if (wanted) renderAll();
};
// Downloaded and compiled as it arrives; a failure is the page's to hear, not an uncaught error.
Module.instantiateWasm = (imports, done) => {
    fetch('sfx-worker.wasm')
        .then((r) => {
            if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
            return WebAssembly.instantiateStreaming(r, imports);
        })
        .then((result) => done(result.instance, result.module))
        .catch((e) => fail('sfx-worker.wasm: ' + (e instanceof TypeError ? 'network error (' + e.message + ')' : e.message)));
    return {};
};
