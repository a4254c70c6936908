// The page's sound: the sound kit of a machine in the page hands its module files here
// (globalThis.pcSound), and they play through chiptune3's AudioWorklet player (libopenmpt
// compiled to WebAssembly). A second copy of the same library, on the page's own thread, tells
// the kit at once whether a file is a module it can play, with the desktop's error texts.
//
// Browsers start audio only after a key or a click: until then the module that should play is
// kept, and it starts with the first one. The line #sound says which of the two it is.
//
// A plain script, run before page.js: the kit finds globalThis.pcSound from the program's
// start on. The library (1.8 MB) loads once the page has drawn its first frame (page.js calls
// pcSound.firstFrame()), so that it does not hold the picture back on a slow link; until it is
// there a file is told a module by its header, and the module waits, silent, for the player.
'use strict';
(() => {

    const kWaiting = 'Sound starts with the first key or click.';
    const kOn = 'Sound is on.';
    // AudioWorklet is there only for pages from https:// or from this computer.
    const kUnavailable = 'No sound: the browser gives this page no AudioWorklet (serve it by ' +
        'https or from 127.0.0.1).';
    const kFadeSeconds = 0.005;  // a start and a stop fade instead of cutting the wave

    let library = null;  // the page thread's libopenmpt, loaded after the first frame
    let libraryHere = false;

    function loadLibrary() {
        if (!library) {
            library = import('./chiptune3/libopenmpt.worklet.js').then(m => m.default({
                print: () => {},
                printErr: () => {},  // its log of a refused file; the kit gives the reason
            })).then(lib => {
                libraryHere = true;
                return lib;
            });
        }
        return library;
    }

    function cString(lib, text) {
        const bytes = new TextEncoder().encode(text);
        const p = lib._malloc(bytes.length + 1);
        lib.HEAPU8.set(bytes, p);
        lib.HEAPU8[p + bytes.length] = 0;
        return p;
    }

    // The module type a file's header names, as the library would tell it, or null: Scream
    // Tracker 3 ("SCRM" at 44) and the four-letter tags of ProTracker and its kin at 1080.
    function headerType(bytes) {
        const tag = (at, n) => String.fromCharCode(...bytes.subarray(at, at + n));
        if (bytes.length > 0x60 && tag(44, 4) === 'SCRM' && bytes[0x1D] === 16) return 's3m';
        if (bytes.length > 1084 && /^(M\.K\.|M!K!|M&K!|FLT[48]|[2-9]CHN|[1-3][0-9]CH)$/.test(tag(1080, 4)))
            return 'mod';
        return null;
    }

    // The file's module type ("s3m", "mod", ...) or the library's reason why it is none:
    // { type } or { error }. Before the library is there, a header that names its type answers.
    async function probe(bytes) {
        if (!libraryHere) {
            const type = headerType(bytes);
            if (type) return { type };
        }
        const lib = await loadLibrary();
        const data = lib._malloc(Math.max(bytes.length, 1));
        lib.HEAPU8.set(bytes, data);
        const out = lib._malloc(8);  // int error, const char* error_message
        lib.HEAP32[out >> 2] = 0;
        lib.HEAP32[(out >> 2) + 1] = 0;
        const mod = lib._openmpt_module_create_from_memory2(data, bytes.length, 0, 0, 0, 0, out,
                                                            out + 4, 0);
        lib._free(data);
        const code = lib.HEAP32[out >> 2];
        const message = lib.HEAP32[(out >> 2) + 1];
        let result;
        if (mod) {
            const key = cString(lib, 'type');
            const type = lib._openmpt_module_get_metadata(mod, key);
            lib._free(key);
            result = { type: type ? lib.UTF8ToString(type) : '' };
            if (type) lib._openmpt_free_string(type);
            lib._openmpt_module_destroy(mod);
        } else {
            let why = message ? lib.UTF8ToString(message) : '';
            if (!why) why = lib.UTF8ToString(lib._openmpt_error_string(code));
            result = { error: why };
        }
        if (message) lib._openmpt_free_string(message);
        lib._free(out);
        return result;
    }

    class PageSound {
        constructor(line) {
            this.line = line;
            this.context = null;
            this.player = null;
            this.meter = null;
            this.ready = false;    // the worklet is loaded
            this.wanted = null;    // the module that should play: a copy of its file
            this.frames = 0;       // frames the worklet has rendered since the page opened
            this.position = 0;     // seconds into the playing module
            this.title = '';       // the playing module's title
            this.error = '';       // the player's last failure, also shown on the line
            this.unlock = this.unlock.bind(this);
            if (!this.available()) {
                // The programs run without sound ("No Sound"), as on a PC without a card.
                this.say(kUnavailable);
                return;
            }
            // Capture, so that the machine's key handler, which keeps keys from the browser, runs
            // after this one.
            for (const type of ['keydown', 'pointerdown'])
                window.addEventListener(type, this.unlock, { capture: true });
            this.say(kWaiting);
        }

        say(text) {
            if (this.line) this.line.textContent = text;
        }

        available() {
            return typeof AudioWorkletNode === 'function';
        }

        unlock(event) {
            if (this.context || !event.isTrusted) return;
            for (const type of ['keydown', 'pointerdown'])
                window.removeEventListener(type, this.unlock, { capture: true });
            this.context = new AudioContext();
            this.say(kOn);
            import('./chiptune3/chiptune3.js').then(m => this.connect(m.ChiptuneJsPlayer), e => {
                this.error = `the player did not load (${e.message || e})`;
                this.say(`Sound: ${this.error}.`);
            });
        }

        connect(ChiptuneJsPlayer) {
            this.player = new ChiptuneJsPlayer({ context: this.context, repeatCount: -1 });
            // The sound passes a meter on its way out (the page's state tells its level).
            this.meter = this.context.createAnalyser();
            this.meter.fftSize = 2048;
            this.player.gain.connect(this.meter);
            this.meter.connect(this.context.destination);
            this.player.onInitialized(() => {
                this.ready = true;
                if (this.wanted) this.start(this.wanted);
            });
            this.player.onMetadata(meta => { this.title = meta.title || ''; });
            this.player.onProgress(p => {
                this.frames += 128;  // one render quantum
                this.position = p.pos;
            });
            this.player.onError(e => {
                this.error = `the module could not be played (${e.type})`;
                this.say(`Sound: ${this.error}.`);
            });
        }

        // The root mean square of the last 2048 samples heard (0 before the sound starts).
        level() {
            if (!this.meter) return 0;
            const wave = new Float32Array(this.meter.fftSize);
            this.meter.getFloatTimeDomainData(wave);
            let sum = 0;
            for (const v of wave) sum += v * v;
            return Math.sqrt(sum / wave.length);
        }

        start(bytes) {
            const gain = this.player.gain.gain;
            const now = this.context.currentTime;
            gain.cancelScheduledValues(now);
            gain.setValueAtTime(0, now);
            gain.linearRampToValueAtTime(1, now + kFadeSeconds);
            // The worklet takes the buffer over; the kept copy stays for a later start.
            this.player.play(bytes.slice().buffer);
        }

        play(bytes) {
            this.wanted = bytes;
            this.error = '';
            if (this.ready) this.start(bytes);
        }

        stop() {
            this.wanted = null;
            if (!this.ready) return;
            const gain = this.player.gain.gain;
            const now = this.context.currentTime;
            gain.cancelScheduledValues(now);
            gain.setValueAtTime(gain.value, now);
            gain.linearRampToValueAtTime(0, now + kFadeSeconds);
            const player = this.player;
            setTimeout(() => { if (!this.wanted) player.stop(); }, kFadeSeconds * 2000);
        }
    }

    const sound = new PageSound(document.getElementById('sound'));
    globalThis.pcSound = {
        available: () => sound.available(),
        probe,
        // The page has drawn its first frame: the library may load now.
        firstFrame: () => { loadLibrary().catch(() => {}); },
        play: bytes => sound.play(bytes),
        stop: () => sound.stop(),
        // What the page's sound is doing: started, running, a module wanted, frames rendered,
        // how loud it is.
        get state() {
            return {
                on: !!sound.context,
                running: sound.context ? sound.context.state === 'running' : false,
                playing: !!sound.wanted,
                frames: sound.frames,
                position: sound.position,
                title: sound.title,
                level: sound.level(),
                error: sound.error,
            };
        },
    };
})();
