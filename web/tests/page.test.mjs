// The pack in a real browser: the site (PC_WEB_SITE) served on 127.0.0.1 and opened in headless
// Chromium. What the page shows is compared, pixel for pixel after scaling back, with the shots
// of the native ORMVIEW (PC_NATIVE_ORMVIEW, run headless on the same pack) in the same state:
// the browser, the bar moved by a key, a picture opened, PYRE2 started from the browser and back.
// The module that ORMVIEW starts by itself must play once a key has started the page's audio,
// Enter on another must play that one, and the page's console must stay free of errors. A file
// brought to the page that is no module must end ORMVIEW as the native kit ends it. DOS programs
// of our own run in the page's DOSBox: a picture on the canvas, their files in the drive, keys.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { differingPixels, findChromium, launch, nativeRun, readPng, serve, writePng }
    from './lib.mjs';

const site = process.env.PC_WEB_SITE;
const ormview = process.env.PC_NATIVE_ORMVIEW;

// The same steps for both: the browser at start (the folder for the user's files first, then the
// pack's files), one Down, the picture two rows further (EYE.ANS), PYRE.S3M (the fourth file
// from the end) played, then PYRE2.EXE (the third) with one key during its intro, which ends its
// last picture at once, and a wait on the credits.
const kNativeScript = [
    'wait 500', 'shot browser.png',
    'key Down', 'wait 300', 'shot bar.png',
    'key Down', 'key Down', 'key Enter', 'wait 1000', 'shot picture.png',
    'key Esc', 'wait 300', 'shot list.png',
    'key End', 'key Up', 'key Up', 'key Up', 'key Enter', 'wait 1000',
    'key End', 'key Up', 'key Up', 'key Enter', 'wait 1000', 'key Space', 'wait 12000',
    'shot credits.png',
    'key Space', 'wait 1000', 'shot pressany.png',
    'key Space', 'wait 500', 'shot back.png',
    'key Esc',
];

let shots, server, browser, page;
let problems = [];  // the page's console errors and uncaught exceptions
let messages = [];  // everything on the page's console
const evidence = fs.mkdtempSync(path.join(os.tmpdir(), 'pc-web-test-'));
let failed = false;

before(async () => {
    assert.ok(site && fs.existsSync(path.join(site, 'index.html')),
              `PC_WEB_SITE=${site}: no built page there (cmake --preset web)`);
    assert.ok(ormview && fs.existsSync(ormview), `PC_NATIVE_ORMVIEW=${ormview}: not built`);
    const chromium = findChromium();
    assert.ok(chromium, 'no chromium on PATH (PC_CHROMIUM names another)');
    // The page's drive: the pack and C:\YOURS, where the files a user brings go.
    const run = nativeRun(ormview, path.dirname(ormview), kNativeScript, { folders: ['YOURS'] });
    assert.equal(run.status, 0, 'the native run of the steps ended with a failure');
    shots = run.shots;
    server = await serve(site);
    browser = await launch(chromium);
    await openPage();
});

// A new page on the site, its console watched from the start.
async function openPage() {
    if (page) await page.close();
    problems = [];
    messages = [];
    page = await browser.context.newPage();
    page.on('console', m => {
        messages.push(m.text());
        if (m.type() === 'error') problems.push(`console: ${m.text()}`);
    });
    page.on('pageerror', e => problems.push(`exception: ${e.message}`));
    await page.goto(server.url);
}

after(async () => {
    if (browser) await browser.close();
    if (server) await server.close();
    if (failed) console.log(`# the pictures of the failed steps are in ${evidence}`);
    else fs.rmSync(evidence, { recursive: true, force: true });
});

// The machine's frame as the page shows it, scaled back to the mode's size.
async function shownFrame(width, height) {
    const r = await page.locator('#canvas').evaluate(c => {
        const b = c.getBoundingClientRect();
        return { x: b.left, y: b.top, w: b.width, h: b.height };
    });
    const clip = { x: Math.floor(r.x), y: Math.floor(r.y) };
    clip.width = Math.ceil(r.x + r.w) - clip.x;
    clip.height = Math.ceil(r.y + r.h) - clip.y;
    const shown = readPng(await page.screenshot({ clip }));
    const out = { width, height, rgb: Buffer.alloc(width * height * 3) };
    for (let y = 0; y < height; y++) {
        const sy = Math.floor(r.y - clip.y + ((y + 0.5) * r.h) / height);
        for (let x = 0; x < width; x++) {
            const sx = Math.floor(r.x - clip.x + ((x + 0.5) * r.w) / width);
            const from = (Math.min(sy, shown.height - 1) * shown.width + Math.min(sx, shown.width - 1)) * 3;
            shown.rgb.copy(out.rgb, (y * width + x) * 3, from, from + 3);
        }
    }
    return out;
}

// Waits until the page shows the native shot `name` exactly; fails with the closest picture
// kept beside the shot.
async function expectShot(name, timeoutMs = 20000) {
    const want = shots[name];
    assert.ok(want, `the native run took no shot ${name}`);
    const end = Date.now() + timeoutMs;
    let best = null, bestDiff = Infinity;
    for (;;) {
        const got = await shownFrame(want.width, want.height);
        const diff = differingPixels(got, want);
        if (diff === 0) return;
        if (diff < bestDiff) [best, bestDiff] = [got, diff];
        if (Date.now() > end) break;
        await page.waitForTimeout(100);
    }
    failed = true;
    writePng(path.join(evidence, `${name}-page.png`), best);
    writePng(path.join(evidence, `${name}-native.png`), want);
    assert.fail(`the page never showed the native ${name} shot: at best ${bestDiff} of ` +
                `${want.width * want.height} pixels differ (${evidence})`);
}

// The title in a module file of the pack: S3M's first 28 bytes, MOD's first 20.
function moduleTitle(file) {
    const bytes = fs.readFileSync(path.join(path.dirname(ormview), file));
    const field = bytes.subarray(0, file.endsWith('.S3M') ? 28 : 20);
    const end = field.indexOf(0);
    return field.subarray(0, end < 0 ? field.length : end).toString('latin1');
}

// The mode's size of the frame on the screen, and how many programs run.
async function machine() {
    return page.evaluate(() => ({
        mode: [globalThis.pcPage.frame.width, globalThis.pcPage.frame.height],
        programs: globalThis.pcPage.modules.length,
    }));
}

test('the pack in the page', async t => {
    await t.test('the browser appears on the canvas as the native run draws it', async () => {
        await expectShot('browser', 30000);
    });

    await t.test('keys move the bar and open a picture', async () => {
        await page.keyboard.press('ArrowDown');
        await expectShot('bar');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('Enter');
        await expectShot('picture');
        await page.keyboard.press('Escape');
        await expectShot('list');
    });

    await t.test('the module ORMVIEW starts plays once a key started the audio', async () => {
        await page.waitForFunction(() => globalThis.pcSound && globalThis.pcSound.state.frames > 44100,
                                   null, { timeout: 20000 });
        const s = await page.evaluate(() => globalThis.pcSound.state);
        assert.equal(s.on, true);
        assert.equal(s.running, true);
        assert.equal(s.playing, true);
        assert.equal(s.error, '');
        assert.ok(s.position > 0, `the module stands at ${s.position} s`);
        // ORMVIEW starts the folder's first module by itself, and it is heard.
        assert.equal(s.title, moduleTitle('ORMEN.MOD'));
        await page.waitForFunction(() => globalThis.pcSound.state.level > 0.001, null,
                                   { timeout: 10000 });
        const line = await page.locator('#sound').textContent();
        assert.equal(line, 'Sound is on.');
    });

    await t.test('the page\'s module library tells modules from other files', async () => {
        const pack = path.dirname(ormview);
        const cases = [
            ['PYRE.S3M', { type: 's3m' }],
            ['ORMEN.MOD', { type: 'mod' }],
            ['ORMEN.ANS', { error: 'error loading file' }],
        ];
        for (const [file, want] of cases) {
            const bytes = [...fs.readFileSync(path.join(pack, file))];
            const got = await page.evaluate(b => globalThis.pcSound.probe(new Uint8Array(b)), bytes);
            assert.deepEqual(got, want, file);
        }
    });

    await t.test('Enter on a module plays it instead', async () => {
        const before = await page.evaluate(() => globalThis.pcSound.state);
        await page.keyboard.press('End');
        for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowUp');
        await page.keyboard.press('Enter');
        const title = moduleTitle('PYRE.S3M');
        await page.waitForFunction(t => globalThis.pcSound.state.title === t, title,
                                   { timeout: 20000 });
        await page.waitForFunction(f => globalThis.pcSound.state.frames > f + 44100, before.frames,
                                   { timeout: 20000 });
        const s = await page.evaluate(() => globalThis.pcSound.state);
        assert.equal(s.playing, true);
        assert.equal(s.error, '');
        // Faded in again after the stop of the one before.
        await page.waitForFunction(() => globalThis.pcSound.state.level > 0.001, null,
                                   { timeout: 10000 });
    });

    await t.test('PYRE2 starts from the browser and returns to it', async () => {
        const before = await page.evaluate(() => globalThis.pcSound.state);
        // The brightest red of each frame drawn on the canvas in the 320x200 mode.
        await page.evaluate(() => {
            const p = globalThis.pcPage, draw = p.draw.bind(p);
            p.drawnLevels = [];
            p.draw = () => {
                if (p.frame.width === 320 && p.image) {
                    let max = 0;
                    for (let i = 0; i < p.image.data.length; i += 4)
                        max = Math.max(max, p.image.data[i]);
                    if (p.drawnLevels[p.drawnLevels.length - 1] !== max) p.drawnLevels.push(max);
                }
                draw();
            };
        });
        await page.keyboard.press('End');
        await page.keyboard.press('ArrowUp');
        await page.keyboard.press('ArrowUp');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => globalThis.pcPage.frame.width === 320, null,
                                   { timeout: 20000 });
        assert.deepEqual(await machine(), { mode: [320, 200], programs: 2 });
        // The first title's fade-in: each of its 30 steps drawn on the canvas, one a refresh,
        // then the first step of its fade-out (97 %, brighter than the fade-in's last, 90 %).
        await page.waitForFunction(() => {
            const l = globalThis.pcPage.drawnLevels;
            return l.some((v, i) => i > 0 && v < l[i - 1]);
        }, null, { timeout: 20000 });
        const levels = await page.evaluate(() => globalThis.pcPage.drawnLevels);
        const lit = levels.findIndex(v => v > 0);
        let steps = 1;
        while (lit + steps < levels.length && levels[lit + steps] > levels[lit + steps - 1]) steps++;
        assert.equal(steps, 31, `the fade-in drawn as ${levels.join(' ')}`);
        await page.keyboard.press('Space');
        await expectShot('credits', 30000);
        await page.keyboard.press('Space');
        await expectShot('pressany');
        await page.keyboard.press('Space');
        await expectShot('back');
        assert.deepEqual(await machine(), { mode: [720, 400], programs: 1 });
        // ORMVIEW's music went on meanwhile, as on the desktop.
        const s = await page.evaluate(() => globalThis.pcSound.state);
        assert.equal(s.title, moduleTitle('PYRE.S3M'));
        assert.ok(s.frames > before.frames + 44100, `${s.frames} frames after ${before.frames}`);
        assert.equal(s.error, '');
        await page.waitForFunction(() => globalThis.pcSound.state.level > 0.001, null,
                                   { timeout: 10000 });
    });

    await t.test('no error in the page console', () => {
        assert.deepEqual(problems, []);
    });
});

test('a file brought to the page that is no module ends ORMVIEW as on the desktop', async () => {
    // Into C:\YOURS (the first row), past "." and "..", Enter on the file.
    const steps = ['wait 500', 'key Enter', 'wait 300', 'key Down', 'key Down', 'wait 100',
                   'shot yours.png', 'key Enter', 'wait 500', 'shot after.png'];
    const bad = Buffer.alloc(2000);
    const run = nativeRun(ormview, path.dirname(ormview), steps,
                          { folders: ['YOURS'], files: { 'YOURS/BAD.MOD': bad } });
    assert.equal(run.status, 1, 'the native ORMVIEW did not end on the file');
    assert.equal(run.shots.after, undefined, 'the native ORMVIEW went on after the file');
    const why = run.stderr.split('\n').find(l => l.startsWith('MIDAS Error: '));
    assert.ok(why, `the native ORMVIEW's standard error: ${run.stderr}`);
    shots = { ...shots, ...run.shots };

    await openPage();
    await expectShot('browser', 30000);  // the first test's shot: the same start
    await page.setInputFiles('#files', { name: 'bad.mod', mimeType: 'audio/x-mod', buffer: bad });
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('BAD.MOD'),
                               null, { timeout: 10000 });
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await expectShot('yours');
    const playing = await page.evaluate(() => globalThis.pcSound.state.playing);
    assert.equal(playing, true, 'ORMVIEW\'s own module was not playing before');
    await page.waitForFunction(() => globalThis.pcSound.state.level > 0.001, null,
                               { timeout: 10000 });
    await page.keyboard.press('Enter');
    // The kit's message, as the program's standard error (the page's console) has it, and the
    // music stops; the page keeps the last screen until a key, as a window does.
    await page.waitForFunction(() => !globalThis.pcSound.state.playing, null, { timeout: 20000 });
    await page.waitForFunction(() => globalThis.pcSound.state.level < 1e-5, null,
                               { timeout: 10000 });
    const deadline = Date.now() + 20000;
    while (!messages.includes(why) && Date.now() < deadline) await page.waitForTimeout(100);
    assert.ok(messages.includes(why), `no "${why}" among ${JSON.stringify(messages)}`);
    await page.keyboard.press('Space');
    await page.waitForFunction(() => globalThis.pcPage.modules.length === 0, null,
                               { timeout: 20000 });
    assert.match(await page.locator('#status').textContent(), /ORMVIEW has ended \(status 1\)/);
    assert.deepEqual(problems, []);
});

test('at 20 Mbit/s the first frame comes within 1 s, the module library after it', async t => {
    if (page) await page.close();
    page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 0, downloadThroughput: 20e6 / 8, uploadThroughput: 20e6 / 8,
    });
    const from = server.stats.requests.length;
    await page.goto(server.url, { waitUntil: 'commit' });
    await page.waitForFunction(() => globalThis.pcPage && globalThis.pcPage.firstFrameMs !== null,
                               null, { timeout: 30000, polling: 20 });
    const [first, line] = await page.evaluate(
        () => [globalThis.pcPage.firstFrameMs, document.getElementById('sound').textContent]);
    t.diagnostic(`first frame after ${Math.round(first)} ms at 20 Mbit/s`);
    assert.ok(first <= 1000, `the first frame came after ${Math.round(first)} ms`);
    assert.equal(line, 'Sound starts with the first key or click.');
    // The library is fetched once the frame is there, and the page still works without it.
    const library = () => performance.getEntriesByType('resource')
        .find(e => e.name.endsWith('/libopenmpt.worklet.js'));
    await page.waitForFunction(library, null, { timeout: 30000 });
    const started = await page.evaluate(
        () => performance.getEntriesByType('resource')
            .find(e => e.name.endsWith('/libopenmpt.worklet.js')).startTime);
    assert.ok(started >= first, `the library was asked for at ${started} ms, before the frame`);
    // What came, came precompressed.
    const sent = server.stats.requests.slice(from);
    for (const file of ['/ormview.data', '/ormview.wasm', '/ormview.js']) {
        const r = sent.find(q => q.url === file);
        assert.equal(r && r.encoding, 'br', `${file}: ${JSON.stringify(r)}`);
    }
    await cdp.send('Network.emulateNetworkConditions', {
        offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1,
    });
    assert.deepEqual(problems.filter(p => !p.startsWith('console:')), []);
});

test('brought files with no 8.3 form get aliases of their own', async () => {
    await openPage();
    await page.waitForFunction(() => globalThis.pcPage && globalThis.pcPage.modules.length === 1 &&
                                     globalThis.pcPage.firstFrameMs !== null,
                               null, { timeout: 30000 });
    const eye = fs.readFileSync(path.join(path.dirname(ormview), 'EYE.ANS'));
    const other = fs.readFileSync(path.join(path.dirname(ormview), 'ORMEN.ANS'));
    await page.setInputFiles('#files', [
        { name: '日本語.ans', mimeType: 'text/plain', buffer: eye },
        { name: '中文字.ans', mimeType: 'text/plain', buffer: other },
    ]);
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('~2'),
                               null, { timeout: 10000 });
    const status = await page.locator('#status').textContent();
    assert.equal(status, 'In C:\\YOURS: _~2.ANS (日本語.ans), _~1.ANS (中文字.ans)');
    // Both are on the drive, each with its own bytes.
    const files = await page.evaluate(() => {
        const m = globalThis.pcPage.modules[0];
        const dir = m.pcDrive + '/YOURS';
        return m.FS.readdir(dir).filter(n => n[0] !== '.')
            .map(n => [n, m.FS.readFile(dir + '/' + n).length]);
    });
    assert.deepEqual(files.sort(), [['中文字.ans', other.length], ['日本語.ans', eye.length]].sort());
    assert.deepEqual(problems, []);
});

test('a brought ZIP pack becomes a folder of C:\\YOURS, its hostile entries left out', async () => {
    await openPage();
    await page.waitForFunction(() => globalThis.pcPage && globalThis.pcPage.modules.length === 1 &&
                                     globalThis.pcPage.firstFrameMs !== null,
                               null, { timeout: 30000 });
    const eye = path.join(path.dirname(ormview), 'EYE.ANS');
    // The archive, made by Python's zipfile (deflated), with one name that climbs out.
    const zip = execFileSync('python3', ['-c', `
import io, sys, zipfile
b = io.BytesIO()
with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1], 'EYE.ANS')
    z.writestr('sub/long name.ans', 'inside\\r\\n')
    z.writestr('../evil.ans', 'out')
sys.stdout.buffer.write(b.getvalue())`, eye]);
    await page.setInputFiles('#files', { name: 'my pack.zip', mimeType: 'application/zip', buffer: zip });
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('pack'),
                               null, { timeout: 10000 });
    const status = await page.locator('#status').textContent();
    assert.match(status, /^In C:\\YOURS: MYPACK~1 \(my pack\); my pack\.zip: 1 entries left out/);
    const files = await page.evaluate(() => {
        const m = globalThis.pcPage.modules[0];
        const out = [];
        const walk = (dir, rel) => {
            for (const n of m.FS.readdir(dir)) {
                if (n === '.' || n === '..') continue;
                const p = dir + '/' + n;
                if (m.FS.isDir(m.FS.stat(p).mode)) walk(p, rel + n + '/');
                else out.push([rel + n, m.FS.readFile(p).length]);
            }
        };
        walk(m.pcDrive + '/YOURS', '');
        return out;
    });
    assert.deepEqual(files.sort(), [['my pack/EYE.ANS', fs.statSync(eye).size],
                                    ['my pack/sub/long name.ans', 8]].sort());
    assert.deepEqual(problems, []);
});

// The DOS test programs `names` brought as a ZIP pack (C:\YOURS\DOS), and ORMVIEW's bar moved
// onto the first of them.
async function bringDosPrograms(programs, names) {
    const zip = execFileSync('python3', ['-c', `
import io, os, sys, zipfile
b = io.BytesIO()
with zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED) as z:
    for f in sys.argv[1:]:
        z.write(f, os.path.basename(f))
sys.stdout.buffer.write(b.getvalue())`, ...names.map(n => path.join(programs, n))]);
    await page.setInputFiles('#files', { name: 'DOS.zip', mimeType: 'application/zip', buffer: zip });
    await page.waitForFunction(() => document.getElementById('status').textContent.includes('DOS'),
                               null, { timeout: 10000 });
    // Into C:\YOURS (the first row), past "." and "..", into DOS, past its "." and "..".
    for (const key of ['Enter', 'ArrowDown', 'ArrowDown', 'Enter', 'ArrowDown', 'ArrowDown'])
        await page.keyboard.press(key);
}

test('DOS programs run in DOSBox on the canvas, and their files land in the drive', async () => {
    const programs = process.env.PC_DOS_PROGRAMS;
    assert.ok(programs && fs.existsSync(path.join(programs, 'MODE13.COM')),
              `PC_DOS_PROGRAMS=${programs}: no DOS test programs there`);
    const mode13 = fs.readFileSync(path.join(programs, 'MODE13.COM'));
    const write = fs.readFileSync(path.join(programs, 'WRITE.COM'));
    // The native ORMVIEW, headless, on the same folder C:\YOURS\DOS: its list, WRITE.COM (DOSBox
    // without a display), the prompt and the list after it.
    const steps = ['wait 500', 'key Enter', 'wait 300', 'key Down', 'key Down', 'key Enter',
                   'wait 300', 'key Down', 'key Down', 'wait 100', 'shot dos-list.png',
                   'key Down', 'key Enter', 'wait 500', 'shot dos-prompt.png',
                   'key Space', 'wait 300', 'shot dos-back.png', 'key Esc'];
    const run = nativeRun(ormview, path.dirname(ormview), steps, {
        folders: ['YOURS', 'YOURS/DOS'],
        files: { 'YOURS/DOS/MODE13.COM': mode13, 'YOURS/DOS/WRITE.COM': write },
        read: ['YOURS/DOS/OUT.TXT'],
    });
    assert.equal(run.status, 0, `the native run: ${run.stderr}`);
    const out = run.written['YOURS/DOS/OUT.TXT'];
    assert.ok(out, 'the native DOSBox wrote no OUT.TXT');
    shots = { ...shots, ...run.shots };

    await openPage();
    await expectShot('browser', 30000);
    await bringDosPrograms(programs, ['MODE13.COM', 'WRITE.COM']);
    await expectShot('dos-list');
    // Nothing of DOSBox is loaded before a DOS program starts.
    const loaded = () => page.evaluate(() => performance.getEntriesByType('resource')
        .map(e => new URL(e.name).pathname).filter(p => p.startsWith('/emulators/') || p === '/dos.js'));
    assert.deepEqual(await loaded(), []);

    // MODE13.COM: its picture (magenta, a white frame one pixel inside) on the canvas.
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => globalThis.pcPage.dosKeys !== null, null, { timeout: 30000 });
    const picture = async () => page.evaluate(() => {
        const p = globalThis.pcPage, c = document.getElementById('canvas');
        const w = p.frame.width, h = p.frame.height;
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        const at = (x, y) => {  // the frame's pixel (x, y) as the canvas shows it
            const cx = Math.floor((x + 0.5) * c.width / w), cy = Math.floor((y + 0.5) * c.height / h);
            const i = (cy * c.width + cx) * 4;
            return [data[i], data[i + 1], data[i + 2]];
        };
        const sx = w / 320, sy = h / 200;  // DOSBox's frame may be the mode's size enlarged
        return {
            size: [w, h],
            corner: at(0, 0), frame: at(Math.floor(1.5 * sx), Math.floor(100 * sy)),
            inside: at(Math.floor(160 * sx), Math.floor(100 * sy)),
            bottom: at(Math.floor(160 * sx), Math.floor(198.5 * sy)),
        };
    });
    const magenta = [255, 0, 255], white = [255, 255, 255];
    let seen = null;
    const end = Date.now() + 30000;
    while (Date.now() < end) {
        seen = await picture();
        if (JSON.stringify([seen.corner, seen.frame, seen.inside, seen.bottom]) ===
            JSON.stringify([magenta, white, magenta, white])) break;
        await page.waitForTimeout(100);
    }
    assert.deepEqual([seen.corner, seen.frame, seen.inside, seen.bottom],
                     [magenta, white, magenta, white], `the canvas showed ${JSON.stringify(seen)}`);
    assert.equal((await loaded()).length > 0, true);
    assert.equal(await page.evaluate(() => globalThis.pcPage.modules.length), 1);

    // A key ends it; ORMVIEW's prompt, then its browser as before.
    await page.keyboard.press('Space');
    await expectShot('dos-prompt', 30000);
    await page.keyboard.press('Space');
    await expectShot('dos-list');

    // WRITE.COM: its OUT.TXT lands in the page's drive as in the native one.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expectShot('dos-prompt', 30000);
    await page.keyboard.press('Space');
    await expectShot('dos-back');
    const got = await page.evaluate(() => {
        const m = globalThis.pcPage.modules[0];
        return Array.from(m.FS.readFile(m.pcDrive + '/YOURS/DOS/OUT.TXT'));
    });
    assert.deepEqual(Buffer.from(got), out);

    // The bar's button ends a program that waits (MODE13.COM again), and the prompt follows.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => globalThis.pcPage.frame.width !== 720, null, { timeout: 30000 });
    await page.locator('#dosend').click();
    await expectShot('dos-prompt', 30000);
    assert.equal(await page.locator('#dosend').isHidden(), true);
    assert.deepEqual(problems, []);
});

test('the keys reach a DOS program as the PC keyboard gives them', async () => {
    const programs = process.env.PC_DOS_PROGRAMS;
    await openPage();
    await page.waitForFunction(() => globalThis.pcPage && globalThis.pcPage.modules.length === 1 &&
                                     globalThis.pcPage.firstFrameMs !== null,
                               null, { timeout: 30000 });
    await bringDosPrograms(programs, ['KEYECHO.COM']);
    // KEYECHO.COM writes the character of the key it gets into KEY.TXT.
    const cases = [['KeyQ', 'q'], ['Shift+KeyA', 'A'], ['Shift+Digit1', '!'], ['Slash', '/'],
                   ['Space', ' '], ['Escape', '\x1b'], ['Enter', '\r']];
    for (const [key, want] of cases) {
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => globalThis.pcPage.dosKeys !== null, null, { timeout: 30000 });
        await page.keyboard.press(key);
        await page.waitForFunction(() => globalThis.pcPage.dosKeys === null, null, { timeout: 30000 });
        const got = await page.evaluate(() => {
            const m = globalThis.pcPage.modules[0];
            return new TextDecoder().decode(m.FS.readFile(m.pcDrive + '/YOURS/DOS/KEY.TXT'));
        });
        assert.equal(got, want, key);
        // ORMVIEW's prompt, and the browser with the bar on KEYECHO.COM again.
        await page.waitForFunction(() => globalThis.pcPage.frame.width === 720, null, { timeout: 30000 });
        await page.keyboard.press('Space');
    }
    assert.deepEqual(problems, []);
});
