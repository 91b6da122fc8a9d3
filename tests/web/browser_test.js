// SPDX-License-Identifier: MIT
// The web page in Debian's chromium, headless, served from 127.0.0.1: each
// fixture dropped in as a user would choose it, each output taken and
// compared byte for byte, and each message line for line, with what the
// programs give for the same file; the picture's cells against -m; a
// 20 MB image read while the page keeps answering.
//   node browser_test.js PAGE_DIR BUILD_DIR
'use strict';
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [page_dir, build_dir] = process.argv.slice(2).map((p) => path.resolve(p));
const romblk = path.join(build_dir, 'romblk');
const dump = path.join(build_dir, 'romblk-dump');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'romblk-web-'));
let failures = 0;

function check(what, test) {
  try {
    test();
    console.log(`ok: ${what}`);
  } catch (error) {
    failures += 1;
    console.log(`FAILED: ${what}\n${error.message}`);
  }
}

// A program's run in folder: its standard output as bytes, standard error as text.
function run(program, args, folder) {
  const done = childProcess.spawnSync(program, args, { cwd: folder, maxBuffer: 1 << 30 });
  return { out: done.stdout, err: done.stderr.toString(), status: done.status };
}

function record(address, data, type = 0) {
  const bytes = [data.length, address >> 8, address & 0xff, type, ...data];
  const sum = (0x100 - (bytes.reduce((a, b) => a + b, 0) & 0xff)) & 0xff;
  return ':' + [...bytes, sum].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('') + '\r\n';
}

// HEX fixtures, each in a folder of its own so that romblk's image is its.
const sample = fs.readFileSync(path.join(__dirname, '..', '..', 'examples', 'lvl2rom.hex'));
const hexFixtures = {
  'lvl2rom.hex': sample,
  'checksum.hex': Buffer.from(record(0x0100, [1, 2, 3]).replace(/..\r\n$/, '00\r\n') + record(0x0200, [4])),
  'empty.hex': Buffer.alloc(0),
  'binary.hex': Buffer.from([0x06, 0x0a, 0x3a, 0x00, 0x40, 0x18, 0xfe]),
  'under-filler.hex': Buffer.from(record(0x2ffe, [1, 2, 3, 4]) + ':00000001FF\r\n'),
  'srecords.hex': Buffer.from('S00600004844521B\r\nS9030000FC\r\n'),
  'utf16.hex': Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(record(0x4000, [9, 8, 7]), 'utf16le')]),
};

// Every golden case of the suite that converts one file, as the suite
// leaves them where ROMBLK_FIXTURES says (scripts/run-web-tests).
const golden = process.env.ROMBLK_FIXTURES;
const goldenFixtures = golden ? fs.readdirSync(golden).sort().map((name) => {
  const [file] = fs.readdirSync(path.join(golden, name));
  return { name: `${name}/${file}`, file: path.join(golden, name, file) };
}) : [];

// Images: what romblk made of the sample, one with a bad block and a cut end.
fs.mkdirSync(path.join(work, 'images'));
function imageOf(name, text) {
  const folder = fs.mkdtempSync(path.join(work, 'img-'));
  fs.writeFileSync(path.join(folder, 'in.hex'), text);
  run(romblk, ['in.hex'], folder);
  fs.copyFileSync(path.join(folder, 'm1l2rom.3bn'), path.join(work, 'images', name));
  return path.join(work, 'images', name);
}
const sampleImage = imageOf('sample.3bn', sample);
const patched = Buffer.from(fs.readFileSync(sampleImage));
patched[7 + 4 + 0x45] ^= 0xff;
fs.writeFileSync(path.join(work, 'images', 'bad.3bn'), patched);
fs.writeFileSync(path.join(work, 'images', 'cut.3bn'), fs.readFileSync(sampleImage).subarray(0, 1000));
// The ROM the sample's image loads, as a patcher started from it.
run(dump, ['-q', '-o', 'level2.rom', '--to', '0x2FFF', 'sample.3bn'], path.join(work, 'images'));
const overlap = imageOf('overlap.3bn', record(0x0000, Array(32).fill(1)) + record(0x0008, [2, 2]) + record(0x5000, [3]));

// A 20 MB image of 256-byte blocks, for the page's answers while it reads.
function bigImage() {
  const blocks = [Buffer.from('\x55M1L2RM', 'latin1')];
  const data = Buffer.alloc(256, 0x5a);
  const sum = [...data].reduce((a, b) => a + b, 0);
  for (let i = 0; i < 78000; i++) {
    const address = (i * 256) & 0xffff;
    blocks.push(Buffer.from([0x3c, 0, address & 0xff, address >> 8]), data,
                Buffer.from([(sum + (address & 0xff) + (address >> 8)) & 0xff]));
  }
  blocks.push(Buffer.from([0x78, 0, 0]));
  const file = path.join(work, 'images', 'big.3bn');
  fs.writeFileSync(file, Buffer.concat(blocks));
  return file;
}
const big = bigImage();

function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const server = http.createServer((request, response) => {
    const name = path.join(page_dir, path.normalize(decodeURIComponent(request.url.split('?')[0])).replace(/^\/$/, '/index.html'));
    if (!name.startsWith(page_dir) || !fs.existsSync(name)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
    response.end(fs.readFileSync(name));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The bytes behind a link the page made.
async function linked(page, selector) {
  const numbers = await page.$eval(selector, async (a) => [...new Uint8Array(await (await fetch(a.href)).arrayBuffer())]);
  return Buffer.from(numbers);
}

// An element's text once it is what is expected, or what it is after ten
// seconds: the page answers each choice once the worker has.
async function settled(page, selector, expected) {
  await page.waitForFunction((sel, text) => document.querySelector(sel).textContent === text, { timeout: 10000 },
                             selector, expected).catch(() => {});
  return page.$eval(selector, (e) => e.textContent);
}

async function choose(page, input, file) {
  const handle = await page.$(input);
  await handle.uploadFile(file);
}

async function untilStatus(page, start) {
  await page.waitForFunction((s) => document.getElementById('status').textContent.startsWith(s), { timeout: 120000 }, start);
}

async function main() {
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu'],
  });
  const page = await browser.newPage();
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(url);

  const fixtures = Object.entries(hexFixtures).map(([name, text]) => ({ name, text }))
    .concat(goldenFixtures.map((g) => ({ name: path.basename(g.file), label: g.name, text: fs.readFileSync(g.file) })));
  console.log(`${fixtures.length} HEX fixtures, ${goldenFixtures.length} of them the suite's golden cases`);
  for (const { name: fileName, label, text } of fixtures) {
    const name = fileName;
    const folder = fs.mkdtempSync(path.join(work, 'hex-'));
    fs.writeFileSync(path.join(folder, name), text);
    const native = run(romblk, [name], folder);
    const image = fs.readFileSync(path.join(folder, 'm1l2rom.3bn'));
    fs.renameSync(path.join(folder, 'm1l2rom.3bn'), path.join(folder, 'native.3bn'));
    await choose(page, '#file', path.join(folder, name));
    await untilStatus(page, 'm1l2rom.3bn: ');
    const messages = await page.$eval('#hex-messages', (e) => e.textContent);
    check(`${label || name}: romblk's messages, line for line`, () => assert.deepStrictEqual(messages.split('\n'), native.err.split('\n')));
    const made = await linked(page, '#image-link');
    check(`${label || name}: m1l2rom.3bn byte for byte`, () => assert.ok(made.equals(image)));
  }

  for (const file of [sampleImage, path.join(work, 'images', 'bad.3bn'), path.join(work, 'images', 'cut.3bn'), overlap]) {
    const name = path.basename(file);
    const folder = path.dirname(file);
    await choose(page, '#file', file);
    await untilStatus(page, `${name}: `);
    const expected = run(dump, ['-c', name], folder).out.toString();
    const report = await settled(page, '#report', expected);
    check(`${name}: the report as romblk-dump -c prints it`, () => assert.strictEqual(report, expected));
    await page.click('#opt-blocks');
    await page.click('#opt-map');
    const expectedAll = run(dump, ['-b', '-m', '-c', name], folder).out.toString();
    const all = await settled(page, '#report', expectedAll);
    check(`${name}: with -b and -m too`, () => assert.strictEqual(all, expectedAll));
    await page.click('#opt-blocks');
    await page.click('#opt-map');
    await settled(page, '#report', expected);
    const rows = run(dump, ['-m', name], folder).out.toString().split('\n').filter((l) => /^ {2}0x[0-9A-F]{4} [.#*F]{64}$/.test(l)).map((l) => l.slice(9)).join('');
    // Each cell read back from the colour class it is drawn in.
    const cells = await page.$$eval('#picture .cell', (list) => list.map((c) => (
      { none: '.', once: '#', more: '*', filler: 'F' })[c.classList[1]] || '?').join(''));
    check(`${name}: the picture's 1,024 cells are -m's`, () => assert.strictEqual(cells, rows));
    await page.waitForFunction(() => document.getElementById('hex-link').href && document.getElementById('memory-hex-link').href);
    const hex = await linked(page, '#hex-link');
    check(`${name}: the HEX is -x's, byte for byte`, () => assert.ok(hex.equals(run(dump, ['-q', '-x', '-', name], folder).out)));
    const memoryHex = await linked(page, '#memory-hex-link');
    check(`${name}: the memory HEX is --memory-hex's`, () => assert.ok(memoryHex.equals(run(dump, ['-q', '--memory-hex', '-', name], folder).out)));
    await page.$eval('#mame-links', (e) => { e.textContent = ''; });
    await page.click('#mame-button');
    await page.waitForFunction(() => document.querySelectorAll('#mame-links a').length > 0);
    const mameFolder = fs.mkdtempSync(path.join(work, 'mame-'));
    run(dump, ['-q', '--mame', mameFolder, file], folder);
    for (const chip of ['rom-a.z1', 'rom-b.z2', 'rom-c.z3']) {
      const bytes = await linked(page, `#mame-links a[download="${chip}"]`);
      check(`${name}: ${chip} is --mame's`, () => assert.ok(bytes.equals(fs.readFileSync(path.join(mameFolder, 'trs80l2', chip)))));
    }
    await choose(page, '#other', sampleImage);
    const nativeComparison = run(dump, ['--compare', path.relative(folder, sampleImage), name], folder).out.toString()
      .replace(`/ ${path.relative(folder, sampleImage)})`, `/ ${path.basename(sampleImage)})`)
      .replace(`\n${path.relative(folder, sampleImage)}: `, `\n${path.basename(sampleImage)}: `);
    const comparison = await settled(page, '#comparison', nativeComparison);
    check(`${name}: the comparison with the sample as --compare's`, () => assert.strictEqual(comparison, nativeComparison));
    await page.$eval('#comparison', (e) => { e.textContent = ''; });
    await choose(page, '#other', path.join(work, 'images', 'level2.rom'));
    const againstRom = run(dump, ['--compare-rom', 'level2.rom', name], folder).out.toString();
    const romComparison = await settled(page, '#comparison', againstRom);
    check(`${name}: the comparison with the ROM binary as --compare-rom's`, () => assert.strictEqual(romComparison, againstRom));
    await page.$eval('#comparison', (e) => { e.textContent = ''; });
  }

  // At 200 % zoom a 1280-pixel window is 640 CSS pixels wide: nothing but a
  // report's own box may then need sideways scrolling.
  await page.setViewport({ width: 640, height: 800 });
  const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  check('at 200 % zoom the page needs no sideways scrolling', () => assert.ok(sideways <= 0, `${sideways} pixels too wide`));
  await page.setViewport({ width: 1280, height: 800 });

  // The picture by keyboard: the arrow keys move along its cells.
  await page.focus('#picture');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  const pointed = await page.$eval('#pointer', (e) => e.textContent);
  check('the arrow keys point at 0x1080-0x10BF, two right and one down', () => assert.ok(pointed.startsWith('0x1080-0x10BF: '), pointed));

  // The 20 MB image: the page answers while the worker reads it.
  await choose(page, '#file', big);
  const started = Date.now();
  let slowest = 0;
  let reading = true;
  const done = untilStatus(page, 'big.3bn: ').then(() => { reading = false; });
  while (reading) {
    const asked = Date.now();
    await page.evaluate(() => 1 + 1);
    slowest = Math.max(slowest, Date.now() - asked);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await done;
  console.log(`big.3bn: read in ${Date.now() - started} ms, the page's slowest answer meanwhile ${slowest} ms`);
  check('big.3bn: the page answers within half a second while it reads', () => assert.ok(slowest < 500));
  const bigExpected = run(dump, ['-c', 'big.3bn'], path.dirname(big)).out.toString();
  const bigReport = await settled(page, '#report', bigExpected);
  check('big.3bn: its report as romblk-dump -c prints it', () => assert.strictEqual(bigReport, bigExpected));

  // The same page opened from its folder, as from an unpacked zip.
  const local = await browser.newPage();
  await local.goto(`file://${page_dir}/index.html`);
  const folder = fs.mkdtempSync(path.join(work, 'local-'));
  fs.writeFileSync(path.join(folder, 'lvl2rom.hex'), sample);
  run(romblk, ['lvl2rom.hex'], folder);
  await choose(local, '#file', path.join(folder, 'lvl2rom.hex'));
  await untilStatus(local, 'm1l2rom.3bn: ');
  const fromDisk = await linked(local, '#image-link');
  check('from file://: m1l2rom.3bn byte for byte', () => assert.ok(fromDisk.equals(fs.readFileSync(path.join(folder, 'm1l2rom.3bn')))));

  check('nothing was asked of any server but the page\'s own', () => assert.deepStrictEqual(requests.filter((r) => !r.startsWith(url) && !r.startsWith('blob:') && !r.startsWith('data:')), []));
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(failures === 0 ? 'browser test: every check holds' : `browser test: ${failures} checks failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
