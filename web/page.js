'use strict';
// The page: the pack's programs, each a WebAssembly module, on one canvas. ORMVIEW runs first;
// a program it starts runs as another module on the same canvas while ORMVIEW waits, with the
// drive's files copied over and back. The keyboard, the canvas and the clock are the page's;
// host_web.js is each module's side of it.

// KeyboardEvent.code to the PC's scan code set 1: [make code, E0h-prefixed].
const SCAN_CODES = (() => {
  const t = {};
  const row = (codes, first) => codes.forEach((c, i) => { if (c) t[c] = [first + i, false]; });
  row(['Escape', 'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8',
       'Digit9', 'Digit0', 'Minus', 'Equal', 'Backspace', 'Tab'], 0x01);
  row(['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP',
       'BracketLeft', 'BracketRight', 'Enter', 'ControlLeft'], 0x10);
  row(['KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL', 'Semicolon',
       'Quote', 'Backquote', 'ShiftLeft', 'Backslash'], 0x1E);
  row(['KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Slash',
       'ShiftRight', 'NumpadMultiply', 'AltLeft', 'Space', 'CapsLock'], 0x2C);
  row(['F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'NumLock', 'ScrollLock',
       'Numpad7', 'Numpad8', 'Numpad9', 'NumpadSubtract', 'Numpad4', 'Numpad5', 'Numpad6',
       'NumpadAdd', 'Numpad1', 'Numpad2', 'Numpad3', 'Numpad0', 'NumpadDecimal'], 0x3B);
  t.IntlBackslash = [0x56, false];
  t.F11 = [0x57, false];
  t.F12 = [0x58, false];
  const grey = {
    NumpadEnter: 0x1C, ControlRight: 0x1D, NumpadDivide: 0x35, AltRight: 0x38, Home: 0x47,
    ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, End: 0x4F, ArrowDown: 0x50,
    PageDown: 0x51, Insert: 0x52, Delete: 0x53, MetaLeft: 0x5B, MetaRight: 0x5C, ContextMenu: 0x5D,
  };
  for (const [code, make] of Object.entries(grey)) t[code] = [make, true];
  return t;
})();

// The longest a presented frame waits for the display's refresh (requestAnimationFrame stops
// while the page is hidden).
const PRESENT_WAIT_MS = 100;

// Files the user may bring, and the drive's folder they go to.
const USER_TYPES = /\.(ans|ags|s3m|mod)$/i;
const USER_FOLDER = 'YOURS';

// The DOS names of a folder's host names, as the machine's DOS gives them (dos_drive.cpp):
// a name that fits 8.3 in capitals; the others, and those whose capitals are taken, BASE~N.EXT
// with the first free N of its base and extension. The names are taken in the order of their
// UTF-8 bytes, so the result depends only on the set. host name -> DOS name.
function dosNames(hostNames) {
  const utf8 = (s) => Array.from(new TextEncoder().encode(s));
  const dosChar = (b) => (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) ||
      (b >= 0x30 && b <= 0x39) || "!#$%&'()-@^_`{}~".includes(String.fromCharCode(b));
  const upper = (b) => String.fromCharCode(b >= 0x61 && b <= 0x7A ? b - 32 : b);
  const fits83 = (bytes) => {
    const dot = bytes.indexOf(0x2E);
    const base = dot < 0 ? bytes : bytes.slice(0, dot);
    const ext = dot < 0 ? [] : bytes.slice(dot + 1);
    if (!base.length || base.length > 8 || ext.length > 3 || (dot >= 0 && !ext.length)) return null;
    if (![...base, ...ext].every(dosChar)) return null;
    return base.map(upper).join('') + (ext.length ? '.' + ext.map(upper).join('') : '');
  };
  const filtered = (bytes, max) => bytes.filter(dosChar).slice(0, max).map(upper).join('');
  const byBytes = (a, b) => {
    for (let i = 0; i < Math.min(a[1].length, b[1].length); i++)
      if (a[1][i] !== b[1][i]) return a[1][i] - b[1][i];
    return a[1].length - b[1].length;
  };
  const sorted = hostNames.map((n) => [n, utf8(n)]).sort(byBytes);
  const out = new Map(), taken = new Set(), needAlias = [];
  for (const [name, bytes] of sorted) {
    const d = fits83(bytes);
    if (d !== null && !taken.has(d)) {
      taken.add(d);
      out.set(name, d);
    } else {
      needAlias.push([name, bytes]);
    }
  }
  const next = new Map();
  for (const [name, all] of needAlias) {
    let lead = 0;
    while (lead < all.length && all[lead] === 0x2E) lead++;
    const bytes = all.slice(lead);
    const dot = bytes.lastIndexOf(0x2E);
    let base = filtered(dot < 0 ? bytes : bytes.slice(0, dot), 6);
    const ext = dot < 0 ? '' : filtered(bytes.slice(dot + 1), 3);
    if (!base) base = '_';
    let n = next.get(base + '.' + ext) || 1;
    for (;; n++) {
      const suffix = '~' + n;
      const cand = base.slice(0, 8 - Math.min(8, suffix.length)) + suffix + (ext ? '.' + ext : '');
      if (!taken.has(cand)) {
        taken.add(cand);
        out.set(name, cand);
        next.set(base + '.' + ext, n + 1);
        break;
      }
    }
  }
  return out;
}

// Every file beneath `root` of a module's file system: path relative to root -> bytes.
function readTree(FS, root) {
  const files = new Map();
  const dirs = [];
  const walk = (rel) => {
    const abs = rel ? root + '/' + rel : root;
    for (const name of FS.readdir(abs)) {
      if (name === '.' || name === '..') continue;
      const r = rel ? rel + '/' + name : name;
      const mode = FS.stat(abs + '/' + name).mode;
      if (FS.isDir(mode)) {
        dirs.push(r);
        walk(r);
      } else if (FS.isFile(mode)) {
        files.set(r, FS.readFile(abs + '/' + name));
      }
    }
  };
  walk('');
  return { files, dirs };
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function mkdirs(FS, path) {
  let p = '';
  for (const part of path.split('/').filter(Boolean)) {
    p += '/' + part;
    try { FS.mkdir(p); } catch (e) { /* there already */ }
  }
}

// Makes the tree beneath `root` of FS what `tree` holds: what changed is written, what is gone
// is removed.
function writeTree(FS, root, tree) {
  mkdirs(FS, root);
  const have = readTree(FS, root);
  for (const d of tree.dirs) mkdirs(FS, root + '/' + d);
  for (const [rel, bytes] of tree.files) {
    const old = have.files.get(rel);
    if (!old || !sameBytes(old, bytes)) FS.writeFile(root + '/' + rel, bytes);
  }
  for (const rel of have.files.keys()) if (!tree.files.has(rel)) FS.unlink(root + '/' + rel);
  const keep = new Set(tree.dirs);
  for (const d of have.dirs.slice().reverse()) {
    if (!keep.has(d)) {
      try { FS.rmdir(root + '/' + d); } catch (e) { /* not empty: a file the user brought */ }
    }
  }
}

// A script of the site, loaded once it is needed.
function loadPageScript(src) {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = () => resolve();
    s.onerror = () => reject(new Error(`${src} did not load`));
    document.head.appendChild(s);
  });
}

// A module's end (exit()) unwinds as an exception; anything else is a real error.
function isExit(e) {
  return e && (e.name === 'ExitStatus' || e === 'unwind');
}

class Page {
  constructor() {
    this.canvas = document.getElementById('canvas');
    this.screen = document.getElementById('screen');
    this.status = document.getElementById('status');
    this.ctx = this.canvas.getContext('2d', { alpha: false });
    this.frame = document.createElement('canvas');
    this.frameCtx = this.frame.getContext('2d', { alpha: false });
    this.image = null;
    this.drawPending = false;
    this.afterDraw = null;  // a presented frame waiting for the next refresh's draw
    this.modules = [];      // the running programs, the one on the screen last
    this.glue = new Map();  // program name -> its module factory
    this.down = new Map();  // keys held: code -> [make, extended]
    this.dosKeys = null;    // while a DOS program runs: where the keys go (web/dos.js)
    this.dosEnd = null;     // and what ends it (the bar's End the DOS program)
    this.dosLoaded = null;  // web/dos.js, loaded with the first DOS program
    this.initialDrive = null;
    this.framesPresented = 0;  // frames the machines handed over
    this.framesShown = 0;      // frames drawn on the canvas (at most one a display refresh)
    this.firstFrameMs = null;
    this.bindInput();
    window.addEventListener('resize', () => this.layout());
    document.addEventListener('fullscreenchange', () => this.layout());
  }

  say(text) {
    this.status.textContent = text;
  }

  // ---- the machine's host ---------------------------------------------------------------

  top() {
    return this.modules[this.modules.length - 1];
  }

  takeEvents(mod, out, max) {
    const q = mod.pcQueue;
    const n = Math.min(q.length, max);
    for (let i = 0; i < n; i++) out.set(q[i], i * 3);
    q.splice(0, n);
    return n;
  }

  wait(mod, ms, wakeUp) {
    const resume = () => {
      clearTimeout(mod.pcTimer);
      mod.pcWaker = null;
      this.resume(wakeUp);
    };
    if (mod.pcQueue.length) {
      wakeUp();  // an event is there: no sleep at all
      return;
    }
    mod.pcWaker = resume;
    mod.pcTimer = setTimeout(resume, ms);
  }

  // Runs a module's continuation; its exit arrives as an exception here.
  resume(fn) {
    try {
      fn();
    } catch (e) {
      if (!isExit(e)) throw e;
    }
  }

  // A module's frame, its pixels read through pixels(); done() lets the module go on. One frame
  // is drawn a display refresh, so a frame that comes while the one before still waits for its
  // refresh waits for it too: every frame a machine presents reaches the canvas, and the machine
  // drops the frames of its own that the display is too slow for. Where refreshes stop (a
  // hidden page) a frame waits no longer than PRESENT_WAIT_MS.
  present(mod, width, height, pixels, done) {
    if (mod !== this.top()) {
      done();
      return;
    }
    if (!this.drawPending) {
      this.take(width, height, pixels());
      done();
      return;
    }
    const take = () => {
      clearTimeout(timer);
      this.afterDraw = null;
      this.take(width, height, pixels());
      this.resume(done);
    };
    const timer = setTimeout(take, PRESENT_WAIT_MS);
    this.afterDraw = take;
  }

  take(width, height, rgba) {
    this.framesPresented++;
    if (this.frame.width !== width || this.frame.height !== height || !this.image) {
      this.frame.width = width;
      this.frame.height = height;
      this.image = this.frameCtx.createImageData(width, height);
      this.layout();
    }
    this.image.data.set(rgba);
    this.frameCtx.putImageData(this.image, 0, 0);
    if (!this.drawPending) {
      this.drawPending = true;
      requestAnimationFrame(() => this.draw());
    }
  }

  // The frame onto the canvas at the next display refresh: enlarged by whole factors, nearest
  // neighbour; the page scales that to the 4:3 rectangle.
  draw() {
    this.drawPending = false;
    this.ctx.imageSmoothingEnabled = false;
    this.ctx.drawImage(this.frame, 0, 0, this.canvas.width, this.canvas.height);
    this.framesShown++;
    if (this.afterDraw) this.afterDraw();
    if (this.firstFrameMs === null) {
      this.firstFrameMs = performance.now();
      console.log(`first picture after ${Math.round(this.firstFrameMs)} ms`);
      if (globalThis.pcSound && globalThis.pcSound.firstFrame) globalThis.pcSound.firstFrame();
      this.say('Click the screen or type: the keyboard is the machine\'s');
    }
  }

  // The largest 4:3 rectangle in the screen area; the canvas holds the frame at the whole
  // factors that fit in it (sharp scaling: only the last, fractional step is smoothed).
  layout() {
    const w = this.frame.width || 720, h = this.frame.height || 400;
    const dpr = window.devicePixelRatio || 1;
    const area = this.screen.getBoundingClientRect();
    const aw = Math.max(1, Math.floor(area.width * dpr)), ah = Math.max(1, Math.floor(area.height * dpr));
    let rw = aw, rh = Math.floor(aw * 3 / 4);
    if (rh > ah) {
      rh = ah;
      rw = Math.floor(ah * 4 / 3);
    }
    const kx = Math.max(1, Math.floor(rw / w)), ky = Math.max(1, Math.floor(rh / h));
    if (this.canvas.width !== w * kx || this.canvas.height !== h * ky) {
      this.canvas.width = w * kx;
      this.canvas.height = h * ky;
    }
    const exact = rw === w * kx && rh === h * ky;
    const shrunk = rw < w || rh < h;
    this.canvas.style.imageRendering = shrunk ? 'pixelated' : 'auto';
    this.canvas.style.width = rw / dpr + 'px';
    this.canvas.style.height = rh / dpr + 'px';
    this.canvas.style.left = (area.width - rw / dpr) / 2 + 'px';
    this.canvas.style.top = (area.height - rh / dpr) / 2 + 'px';
    this.scaling = { kx, ky, exact };
    if (this.image) this.draw();
  }

  // ---- keys -------------------------------------------------------------------------------

  send(make, extended, down, code) {
    // While a DOS program runs, the keys are DOSBox's.
    if (this.dosKeys) {
      this.dosKeys(code, down);
      return;
    }
    const mod = this.top();
    // Keys while a started program's module loads are nobody's (as before a child's link).
    if (!mod || mod.pcChildStarting) return;
    mod.pcQueue.push(new Uint8Array([make, extended ? 1 : 0, down ? 1 : 0]));
    if (mod.pcWaker) mod.pcWaker();
  }

  bindInput() {
    window.addEventListener('keydown', (e) => {
      if (e.code === 'Enter' && e.altKey) {  // the page's full screen, as a window's
        e.preventDefault();
        if (!e.repeat) this.toggleFullscreen();
        return;
      }
      const sc = SCAN_CODES[e.code];
      if (!sc) return;
      e.preventDefault();  // F5, Backspace, Tab and the rest belong to the machine
      if (e.repeat) return;  // the machine's keyboard repeats by itself
      this.down.set(e.code, sc);
      this.send(sc[0], sc[1], true, e.code);
    });
    window.addEventListener('keyup', (e) => {
      const sc = SCAN_CODES[e.code];
      if (!sc) return;
      e.preventDefault();
      if (!this.down.delete(e.code)) return;
      this.send(sc[0], sc[1], false, e.code);
    });
    // Keys held when the page loses the keyboard are let go.
    window.addEventListener('blur', () => {
      for (const [code, sc] of this.down) this.send(sc[0], sc[1], false, code);
      this.down.clear();
    });
    this.screen.addEventListener('mousedown', () => this.canvas.focus());
    document.getElementById('fullscreen').addEventListener('click', () => {
      this.toggleFullscreen();
      this.canvas.focus();
    });

    const picker = document.getElementById('files');
    picker.addEventListener('change', () => {
      this.bring(picker.files);
      picker.value = '';
      this.canvas.focus();
    });
    this.screen.addEventListener('dragover', (e) => {
      e.preventDefault();
      this.screen.classList.add('drop');
    });
    this.screen.addEventListener('dragleave', () => this.screen.classList.remove('drop'));
    this.screen.addEventListener('drop', (e) => {
      e.preventDefault();
      this.screen.classList.remove('drop');
      this.bring(e.dataTransfer.files);
    });
    document.getElementById('dosend').addEventListener('click', () => {
      if (this.dosEnd) this.dosEnd();
      this.canvas.focus();
    });
    document.getElementById('download').addEventListener('click', () => {
      this.downloadWritten();
      this.canvas.focus();
    });
  }

  toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else this.screen.requestFullscreen().catch(() => this.say('Full screen was refused'));
  }

  // ---- files ------------------------------------------------------------------------------

  // Pictures and modules the user brings go to C:\YOURS of every running program under their
  // own names, which DOS shows as it shows any host name (a name with no 8.3 form gets its own
  // ~N alias). A file of the same name is replaced only when the user says so.
  async bring(fileList) {
    const taken = [], refused = [], kept = [], notes = [];
    for (const f of Array.from(fileList || [])) {
      if (/\.zip$/i.test(f.name) && !f.name.includes('/')) {
        // An art pack: its files become a folder of C:\YOURS, named after the archive.
        const unzipped = await unzipFiles(new Uint8Array(await f.arrayBuffer()));
        if (!unzipped) {
          refused.push(f.name);
          continue;
        }
        const folder = f.name.replace(/\.zip$/i, '') || 'PACK';
        const first = this.modules[0];
        let there = false;
        try { there = !!first && first.FS.isDir(first.FS.stat(first.pcDrive + '/' + USER_FOLDER + '/' + folder).mode); } catch (e) { /* new */ }
        if (there && !window.confirm(`C:\\${USER_FOLDER} has a folder ${folder} already. Add the pack's files to it?`)) {
          kept.push(folder);
          continue;
        }
        for (const mod of this.modules) {
          for (const { parts, data } of unzipped.files) {
            const dir = [mod.pcDrive, USER_FOLDER, folder, ...parts.slice(0, -1)].join('/');
            mkdirs(mod.FS, dir);
            mod.FS.writeFile(dir + '/' + parts[parts.length - 1], data);
          }
          mkdirs(mod.FS, [mod.pcDrive, USER_FOLDER, folder].join('/'));
        }
        taken.push(folder);
        if (unzipped.skipped) notes.push(`${f.name}: ${unzipped.skipped} entries left out (unsafe names, links, too large or unreadable)`);
        if (unzipped.damaged) notes.push(`${f.name} is damaged: what could be read is there`);
        continue;
      }
      if (!USER_TYPES.test(f.name) || f.name.includes('/')) {
        refused.push(f.name);
        continue;
      }
      const bytes = new Uint8Array(await f.arrayBuffer());
      const first = this.modules[0];
      if (first) {
        const path = first.pcDrive + '/' + USER_FOLDER + '/' + f.name;
        let old = null;
        try { old = first.FS.readFile(path); } catch (e) { /* a new name */ }
        if (old && !sameBytes(old, bytes) &&
            !window.confirm(`C:\\${USER_FOLDER} has a file ${f.name} already. Replace it?`)) {
          kept.push(f.name);
          continue;
        }
      }
      for (const mod of this.modules) {
        mkdirs(mod.FS, mod.pcDrive + '/' + USER_FOLDER);
        mod.FS.writeFile(mod.pcDrive + '/' + USER_FOLDER + '/' + f.name, bytes);
      }
      taken.push(f.name);
    }
    let text = '';
    if (taken.length && this.modules[0]) {
      const mod = this.modules[0];
      const names = mod.FS.readdir(mod.pcDrive + '/' + USER_FOLDER).filter((n) => n !== '.' && n !== '..');
      const dos = dosNames(names);
      text = `In C:\\${USER_FOLDER}: ` +
          taken.map((n) => (dos.get(n) === n.toUpperCase() ? dos.get(n) : `${dos.get(n)} (${n})`))
              .join(', ');
    }
    if (kept.length) text += (text ? '; ' : '') + `kept the files already there: ${kept.join(', ')}`;
    if (refused.length) text += (text ? '; ' : '') + `not taken (only .ans, .ags, .s3m, .mod and ZIP packs): ${refused.join(', ')}`;
    for (const n of notes) text += (text ? '; ' : '') + n;
    if (text) this.say(text);
  }

  // The files the programs wrote: new or changed since the page started (the user's own left
  // out), each downloaded.
  downloadWritten() {
    const first = this.modules[0];
    if (!first) return;
    const now = readTree(first.FS, first.pcDrive);
    const written = [];
    for (const [rel, bytes] of now.files) {
      if (rel.startsWith(USER_FOLDER + '/')) continue;
      const old = this.initialDrive.files.get(rel);
      if (!old || !sameBytes(old, bytes)) written.push([rel, bytes]);
    }
    if (!written.length) {
      this.say('The programs have written nothing yet');
      return;
    }
    for (const [rel, bytes] of written) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
      a.download = rel.split('/').pop();
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }
    this.say('Downloaded ' + written.map(([rel]) => rel).join(', '));
  }

  // ---- modules ----------------------------------------------------------------------------

  loadGlue(name) {
    if (this.glue.has(name)) return this.glue.get(name);
    const p = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = name + '.js';
      s.onload = () => resolve(window['pc_' + name]);
      s.onerror = () => reject(new Error(`${name}.js did not load`));
      document.head.appendChild(s);
    });
    this.glue.set(name, p);
    return p;
  }

  // Starts a program's module; resolves with its exit status and the end it handed back.
  async start(name, compiled, options) {
    const factory = await this.loadGlue(name);
    return new Promise((resolve) => {
      let mod = null, done = false;
      const finish = (status) => {
        if (done) return;
        done = true;
        const i = this.modules.indexOf(mod);
        if (i >= 0) this.modules.splice(i, 1);
        resolve({ status, end: mod ? mod.pcEnd || null : null, module: mod });
      };
      const settings = {
        pcPage: this,
        pcStart: options.start || null,
        pcQueue: [],
        pcDrive: options.drive,
        thisProgram: options.argv[0],
        arguments: options.argv.slice(1),
        instantiateWasm: (imports, done) => {
          WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
          return {};
        },
        preRun: [(m) => {
          mod = m;
          this.modules.push(m);
          for (const e of options.env || []) {
            const eq = e.indexOf('=');
            if (eq > 0) m.ENV[e.slice(0, eq)] = e.slice(eq + 1);
          }
          options.prepare(m);
        }],
        onRuntimeInitialized: () => {
          if (options.ready) options.ready(mod);
        },
        onExit: (status) => finish(status),
        onAbort: (what) => {
          this.say(`${name} failed: ${what}`);
          finish(-1);
        },
      };
      // A module that fails to start has said so through onAbort already.
      Promise.resolve(factory(settings)).catch(() => finish(-1));
    });
  }

  // A program started by another one (host_web.js): compiled from the file on the parent's
  // drive, run with a copy of the drive, which is copied back at its end.
  // Resolves with status -1 (the program could not be started) when the file is no module of
  // ours or its script does not load.
  async runChild(parent, req) {
    let compiled;
    try {
      compiled = await WebAssembly.compile(parent.FS.readFile(req.path));
    } catch (e) {
      return { status: -1, end: null };
    }
    const section = WebAssembly.Module.customSections(compiled, 'ormen.program');
    if (!section.length) return { status: -1, end: null };
    const tagged = new Uint8Array(section[0]);
    const name = new TextDecoder().decode(tagged.subarray(0, tagged.length - 2));
    const drive = readTree(parent.FS, req.drive);
    let result;
    parent.pcChildStarting = true;
    try {
      result = await this.start(name, compiled, {
        argv: req.argv, env: req.env, drive: req.drive, start: req.start,
        prepare: (m) => {
          writeTree(m.FS, req.drive, drive);
          m.FS.chdir(req.cwd);
        },
      });
    } catch (e) {
      this.say(`${req.path} could not start: ${e.message || e}`);
      return { status: -1, end: null };
    } finally {
      parent.pcChildStarting = false;
    }
    if (result.module) writeTree(parent.FS, req.drive, readTree(result.module.FS, req.drive));
    return result;
  }

  // A DOS program started by a program of ours (host_web.js): DOSBox (web/dos.js, loaded now)
  // runs on the files of its folder while the parent waits; the files it wrote or changed are
  // copied back into the folder. Resolves with 0 once it has ended, or -2 (no DOS emulator)
  // when DOSBox could not be started.
  async runDos(parent, req) {
    // Keys while DOSBox loads are nobody's (as before a child's link).
    parent.pcChildStarting = true;
    let written;
    try {
      this.say('Starting DOSBox…');
      if (!this.dosLoaded) this.dosLoaded = loadPageScript('dos.js');
      await this.dosLoaded;
      const files = readTree(parent.FS, req.folder).files;
      const run = window.pcDos.runDos(this, files, req.config);
      this.say('DOSBox runs the DOS program: the keys are its own until it ends');
      document.getElementById('dosend').hidden = false;
      written = await run;
    } catch (e) {
      this.dosLoaded = null;
      this.say(`DOSBox could not run the program: ${e.message || e}`);
      console.warn(e);
      return -2;
    } finally {
      parent.pcChildStarting = false;
      document.getElementById('dosend').hidden = true;
    }
    const copied = [];
    if (!req.readOnly) {
      for (const [rel, bytes] of written) {
        const path = req.folder + '/' + rel;
        try {
          mkdirs(parent.FS, path.slice(0, path.lastIndexOf('/')));
          parent.FS.writeFile(path, bytes);
          copied.push(rel);
        } catch (e) {
          console.warn(`${path}: not copied back (${e.message || e})`);
        }
      }
    }
    this.say(copied.length ? `DOSBox has ended; it wrote ${copied.join(', ')}` : 'DOSBox has ended');
    return 0;
  }

  async run() {
    try {
      this.say('Loading…');
      const response = await fetch('ormview.wasm');
      if (!response.ok) throw new Error(`ormview.wasm: ${response.status}`);
      const bytes = new Uint8Array(await response.arrayBuffer());
      const compiled = await WebAssembly.compile(bytes);
      this.canvas.focus();
      this.layout();
      const result = await this.start('ormview', compiled, {
        argv: ['/C/ORMVIEW.EXE'], drive: '/C',
        prepare: (m) => {
          // The drive's files arrive with the module's data; the program is the module itself.
          mkdirs(m.FS, '/C/' + USER_FOLDER);
          m.FS.writeFile('/C/ORMVIEW.EXE', bytes);
          m.FS.chdir('/C');
        },
        // The preloaded files are in: what the programs write is told from them.
        ready: (m) => { this.initialDrive = readTree(m.FS, '/C'); },
      });
      this.say(`ORMVIEW has ended (status ${result.status}). Reload the page to start it again.`);
    } catch (e) {
      this.say(`The page could not start: ${e.message || e}`);
      console.error(e);
    }
  }
}

if (typeof document !== 'undefined') {
  window.pcPage = new Page();
  window.pcPage.run();
} else if (typeof module !== 'undefined') {
  // Under node, for the tests of the page's own logic.
  module.exports = { SCAN_CODES, dosNames, readTree, writeTree };
}
