'use strict';
// DOS programs on the page: DOSBox compiled to WebAssembly (the npm package `emulators`, copied
// into emulators/), loaded the first time a program ORMVIEW starts is a DOS program. The files
// of the program's folder are its C:, its frames go to the page's canvas, the page's keys to
// it; when DOSBox ends, the files it wrote or changed are copied back into the folder.

// KeyboardEvent.code to the emulator's key codes (GLFW's numbering, which it takes).
const DOS_KEYS = (() => {
  const t = {
    Space: 32, Quote: 39, Comma: 44, Minus: 45, Period: 46, Slash: 47, Semicolon: 59, Equal: 61,
    BracketLeft: 91, Backslash: 92, BracketRight: 93, Backquote: 96,
    Escape: 256, Enter: 257, Tab: 258, Backspace: 259, Insert: 260, Delete: 261,
    ArrowRight: 262, ArrowLeft: 263, ArrowDown: 264, ArrowUp: 265, PageUp: 266, PageDown: 267,
    Home: 268, End: 269, CapsLock: 280, ScrollLock: 281, NumLock: 282,
    NumpadDecimal: 330, NumpadDivide: 331, NumpadMultiply: 332, NumpadSubtract: 333,
    NumpadAdd: 334, NumpadEnter: 335,
    ShiftLeft: 340, ControlLeft: 341, AltLeft: 342, ShiftRight: 344, ControlRight: 345,
    AltRight: 346,
  };
  for (let i = 0; i < 26; i++) t['Key' + String.fromCharCode(65 + i)] = 65 + i;
  for (let i = 0; i < 10; i++) {
    t['Digit' + i] = 48 + i;
    t['Numpad' + i] = 320 + i;
  }
  for (let i = 1; i <= 12; i++) t['F' + i] = 289 + i;
  return t;
})();

// Where DOSBox keeps its configuration beside the program's files.
const DOS_CONFIG_FOLDER = '.jsdos';

// A name the emulator's file system gives that stays inside the folder it is copied into.
function safeName(name) {
  return typeof name === 'string' && name !== '' && name !== '.' && name !== '..' &&
      !/[/\\\0]/.test(name);
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The files of the emulator's tree (its fsTree(): { name, size, nodes }) that are new or
// changed against `sent` (path -> bytes), each read through `read(path)`: [path, bytes] in the
// tree's order. DOSBox's own configuration and names that would leave the folder are left out.
async function changedFiles(tree, sent, read) {
  const out = [];
  const walk = async (node, rel) => {
    for (const child of node.nodes || []) {
      if (!safeName(child.name)) continue;
      if (!rel && child.name === DOS_CONFIG_FOLDER) continue;
      const path = rel ? rel + '/' + child.name : child.name;
      if (Array.isArray(child.nodes)) {
        await walk(child, path);
        continue;
      }
      const bytes = await read(path);
      const old = sent.get(path);
      if (!old || !sameBytes(old, bytes)) out.push([path, bytes]);
    }
  };
  await walk(tree, '');
  return out;
}

// A script of the site, loaded once.
const loadedScripts = new Map();
function loadScript(src) {
  if (!loadedScripts.has(src)) {
    loadedScripts.set(src, new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = () => resolve();
      s.onerror = () => {
        loadedScripts.delete(src);
        reject(new Error(`${src} did not load`));
      };
      document.head.appendChild(s);
    }));
  }
  return loadedScripts.get(src);
}

async function loadEmulators() {
  await loadScript('emulators/emulators.js');
  const emulators = window.emulators;
  if (!emulators) throw new Error('emulators/emulators.js defines no emulators');
  emulators.pathPrefix = 'emulators/';
  return emulators;
}

// DOSBox in a worker of its own, spoken to as the package's backends are. Unlike the package's
// own worker start, the worker outlives DOSBox's end until close(), so that the files it wrote
// can still be read: `ended` resolves at that end (with an error when the worker failed), and
// from then on the worker's answers go to ask() alone. DOSBox may end before it has told the
// package it runs (a program that ends at once), so the end and the files do not wait for that.
async function startWorker(emulators, sessionId) {
  const modules = await emulators.wasmModules();
  const dosbox = await modules.dosbox();
  const response = await fetch(emulators.pathPrefix + emulators.wdosboxJs);
  if (!response.ok) throw new Error(`${emulators.wdosboxJs}: ${response.status}`);
  const url = URL.createObjectURL(await response.blob());
  const worker = new Worker(url);
  let handler = null, over = false;
  const early = [], waiting = [];
  let end;
  const ended = new Promise((resolve) => { end = resolve; });
  const finish = (why) => {
    over = true;
    end(why);
  };
  worker.onmessage = (e) => {
    const name = e.data && e.data.name, props = (e.data && e.data.props) || {};
    if (name === undefined || props.sessionId !== sessionId) return;
    if (over) {
      const i = waiting.findIndex((w) => w.wants(name, props));
      if (i >= 0 && waiting[i].take(props)) waiting.splice(i, 1);
      return;
    }
    if (name === 'ws-exit') finish(null);
    if (handler) handler(name, props);
    else early.push([name, props]);
  };
  worker.onerror = (e) => {
    finish(new Error(`DOSBox failed: ${e.message}`));
    for (const w of waiting.splice(0)) w.fail(new Error(`DOSBox failed: ${e.message}`));
  };
  const send = (name, props, transfer) =>
    worker.postMessage({ name, props: { ...props, sessionId } }, transfer || []);
  const transport = {
    sessionId,
    sendMessageToServer: (name, props, transfer) => {
      if (!over) worker.postMessage({ name, props }, transfer || []);
    },
    initMessageHandler: (h) => {
      handler = h;
      for (const [name, props] of early.splice(0)) h(name, props);
    },
    exit: () => finish(null),
    net: null,
  };
  // After the end: a question, and its answers (those `wants` picks) given to `take` until it
  // returns what they make.
  const ask = (name, props, wants, take) => new Promise((resolve, fail) => {
    waiting.push({
      wants,
      take: (p) => {
        const made = take(p);
        if (made !== undefined) resolve(made);
        return made !== undefined;
      },
      fail,
    });
    send(name, props);
  });
  send('wc-install', { module: dosbox.wasmModule });
  return {
    transport,
    ended,
    ask,
    close: () => {
      worker.terminate();
      URL.revokeObjectURL(url);
    },
  };
}

// A file of DOSBox's C: after its end: its parts, then an empty one.
function readDosFile(worker, path) {
  const parts = [];
  return worker.ask('wc-fs-get-file', { file: path }, (name, p) =>
    name === 'ws-send-data-chunk' && p.chunk && p.chunk.type === 'file' && p.chunk.name === path,
  (p) => {
    if (p.chunk.data !== null) {
      parts.push(new Uint8Array(p.chunk.data));
      return undefined;
    }
    const bytes = new Uint8Array(parts.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of parts) {
      bytes.set(b, at);
      at += b.length;
    }
    return bytes;
  });
}

let sessions = 0;

// Runs DOSBox on `files` (path beneath the folder -> bytes) with the configuration `config`, on
// `page`'s canvas with its keys. Resolves with the files it wrote or changed ([path, bytes]);
// rejects when DOSBox could not be started.
async function runDos(page, files, config) {
  const emulators = await loadEmulators();
  const worker = await startWorker(emulators, `ormen-dos-${++sessions}`);
  try {
    const init = [{ dosboxConf: config, jsdosConf: { version: emulators.version } }];
    for (const [path, bytes] of files) init.push({ path, contents: bytes.slice() });
    let over = false;
    emulators.backend(init, worker.transport, {}).then((ci) => {
      // Told late, when DOSBox has ended already: nothing more of it is shown.
      if (over) return;
      // Its frames on the canvas, from the one it has shown so far.
      let rgba = null;
      const show = (rgb) => {
        const w = ci.width(), h = ci.height();
        if (!rgb || !w || !h || rgb.length < w * h * 3) return;
        if (!rgba || rgba.length !== w * h * 4) rgba = new Uint8Array(w * h * 4).fill(255);
        for (let i = 0, j = 0; j < rgba.length; i += 3, j += 4) {
          rgba[j] = rgb[i];
          rgba[j + 1] = rgb[i + 1];
          rgba[j + 2] = rgb[i + 2];
        }
        page.take(w, h, rgba);
      };
      ci.events().onFrame((rgb) => show(rgb));
      ci.screenshot().then((shot) => {
        if (!over) page.take(shot.width, shot.height, shot.data);
      }, () => {});
      // The page's keys are DOSBox's until it ends.
      page.dosKeys = (code, down) => {
        const key = DOS_KEYS[code];
        if (key !== undefined) ci.sendKeyEvent(key, down);
      };
    }, () => { /* the end says why */ });
    // The bar's button ends DOSBox where it is, as closing its window does on the desktop.
    page.dosEnd = () => worker.transport.exit();
    const why = await worker.ended;
    over = true;
    page.dosKeys = null;
    page.dosEnd = null;
    if (why) throw why;
    const tree = await worker.ask('wc-fs-tree', {}, (name) => name === 'ws-fs-tree', (p) => p.fsTree);
    return await changedFiles(tree, files, (path) => readDosFile(worker, path));
  } finally {
    page.dosKeys = null;
    page.dosEnd = null;
    worker.close();
  }
}

if (typeof document !== 'undefined') {
  window.pcDos = { runDos };
} else if (typeof module !== 'undefined') {
  // Under node, for the tests of the page's own logic.
  module.exports = { DOS_KEYS, changedFiles, safeName };
}
