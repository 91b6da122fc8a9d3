// SPDX-License-Identifier: MIT
// The page: files in, the worker's answers shown, the outputs offered as
// downloads made in this page. Nothing is sent anywhere.
(() => {
  'use strict';
  const $ = (id) => document.getElementById(id);
  // The worker from the factory's and the worker's own text, which a
  // page loaded from file:// may run where it may not load a worker file.
  const source = `var _scriptDir = undefined;\nvar romblkModule = ${romblkModule.toString()};\n(${romblkWorker.toString()})();`;
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  let started = 0;
  let imageName = '';

  const say = (text) => { $('status').textContent = text; };
  const link = (anchor, bytes, name) => {
    if (anchor.href) URL.revokeObjectURL(anchor.href);
    anchor.href = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], { type: 'application/octet-stream' }));
    anchor.download = name;
  };
  const parseAddress = (text) => {
    const value = text.trim() === '' ? -1 : Number(text.trim());
    return Number.isInteger(value) && value >= -1 && value <= 0xffff ? value : NaN;
  };

  // An image starts with its name record, or a cassette leader's zeros and
  // the sync byte; a zero byte before a character is UTF-16 text instead.
  const isImage = (file) => file.slice(0, 2).arrayBuffer().then((head) => {
    const [first, second] = new Uint8Array(head);
    return first === 0x55 || first === 0xa5 || (first === 0x00 && (second === 0x00 || second === 0xa5));
  });

  function open(file) {
    if (!file) return;
    started = performance.now();
    $('hex-result').hidden = true;
    $('image-result').hidden = true;
    $('comparison').textContent = '';
    say(`Reading ${file.name}…`);
    isImage(file).then((image) => worker.postMessage({ op: image ? 'image' : 'hex', file, fill: 0xff }));
  }

  function askReport() {
    worker.postMessage({ op: 'report', blocks: $('opt-blocks').checked, map: $('opt-map').checked,
                         chips: $('opt-chips').checked });
  }

  function drawPicture(cells) {
    const picture = $('picture');
    picture.textContent = '';
    const kinds = { '.': 'none', '#': 'once', '*': 'more', F: 'filler' };
    const words = { none: 'nothing loaded', once: 'loaded once', more: 'loaded more than once', filler: 'the ROM filler' };
    [...cells].forEach((c, i) => {
      const cell = document.createElement('span');
      const first = i * 64;
      const range = `0x${first.toString(16).toUpperCase().padStart(4, '0')}-0x${(first + 63).toString(16).toUpperCase().padStart(4, '0')}`;
      cell.className = `cell ${kinds[c]}`;
      cell.dataset.kind = c;
      cell.title = `${range}: ${words[kinds[c]]}`;
      picture.appendChild(cell);
    });
  }

  worker.onmessage = (event) => {
    const m = event.data;
    switch (m.op) {
      case 'progress':
        if (performance.now() - started > 1000) {
          $('progress').hidden = false;
          $('bar').max = m.total || 1;
          $('bar').value = m.done;
          $('progress-text').textContent = `${m.name}: ${Math.round((100 * m.done) / (m.total || 1))} %`;
        }
        break;
      case 'converted':
        $('hex-result').hidden = false;
        $('hex-messages').textContent = m.messages;
        link($('image-link'), m.image, 'm1l2rom.3bn');
        break;
      case 'image':
        $('progress').hidden = true;
        imageName = m.name;
        $('image-result').hidden = false;
        drawPicture(m.picture);
        if ($('machine').options.length === 0) {
          for (const name of m.machines.split(', ')) $('machine').add(new Option(name, name, name === 'trs80l2', name === 'trs80l2'));
        }
        say(`${m.name}: ${m.status === 0 ? 'sound' : 'problems found'}`);
        askReport();
        worker.postMessage({ op: 'hexFile' });
        worker.postMessage({ op: 'memoryHex' });
        break;
      case 'report':
        $('report').textContent = m.text;
        break;
      case 'file':
        if (m.what === 'hex') link($('hex-link'), m.bytes, imageName.replace(/\.[^.]*$/, '') + '.hex');
        if (m.what === 'memory-hex') link($('memory-hex-link'), m.bytes, imageName.replace(/\.[^.]*$/, '') + '-memory.hex');
        if (m.what === 'binary') {
          $('binary-error').textContent = m.error || '';
          if (!m.error) {
            const a = document.createElement('a');
            link(a, m.bytes, imageName.replace(/\.[^.]*$/, '') + '.rom');
            a.click();
          }
        }
        break;
      case 'mame': {
        $('mame-messages').textContent = m.error || m.messages;
        const links = $('mame-links');
        links.textContent = '';
        for (const file of m.files || []) {
          const a = document.createElement('a');
          link(a, file.bytes, file.name);
          a.textContent = `${m.machine}/${file.name}`;
          a.className = 'chip-file';
          links.append(a, ' ');
        }
        break;
      }
      case 'comparison':
        $('comparison').textContent = m.text;
        break;
      case 'error':
        $('progress').hidden = true;
        say(`Something went wrong: ${m.text}`);
        break;
      default:
        break;
    }
  };

  // Each choice is taken and the input emptied, so that the same file may
  // be chosen again once it has changed on the disk.
  $('file').addEventListener('change', (e) => {
    open(e.target.files[0]);
    e.target.value = '';
  });
  // Another image is compared as --compare does it; anything else is a
  // ROM binary, loaded at the binary's "from" (0 when empty), as
  // --compare-rom loads it.
  $('other').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file) return;
    isImage(file).then((image) => {
      if (image) {
        worker.postMessage({ op: 'compare', file });
        return;
      }
      const from = parseAddress($('from').value);
      worker.postMessage({ op: 'compareRom', file, from: Number.isNaN(from) || from < 0 ? 0 : from });
    });
  });
  for (const id of ['opt-blocks', 'opt-chips', 'opt-map']) $(id).addEventListener('change', askReport);
  $('binary-button').addEventListener('click', () => {
    const from = parseAddress($('from').value);
    const to = parseAddress($('to').value);
    if (Number.isNaN(from) || Number.isNaN(to)) {
      $('binary-error').textContent = 'An address is 0 to 0xFFFF, in hex after 0x or in decimal.';
      return;
    }
    worker.postMessage({ op: 'binary', from, to });
  });
  $('mame-button').addEventListener('click', () => worker.postMessage({ op: 'mame', machine: $('machine').value }));
  // The address under the pointer, or under the cursor that the arrow
  // keys move once the picture has the focus.
  let cursor = 0;
  const point = (index) => {
    const cells = $('picture').children;
    if (!cells.length) return;
    cells[cursor]?.classList.remove('cursor');
    cursor = Math.max(0, Math.min(cells.length - 1, index));
    cells[cursor].classList.add('cursor');
    $('pointer').textContent = cells[cursor].title;
  };
  $('picture').addEventListener('mousemove', (e) => {
    if (e.target.classList.contains('cell')) point([...$('picture').children].indexOf(e.target));
  });
  $('picture').addEventListener('keydown', (e) => {
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -64, ArrowDown: 64, Home: -cursor, End: 1023 - cursor }[e.key];
    if (step === undefined) return;
    e.preventDefault();
    point(cursor + step);
  });
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => { e.preventDefault(); drop.classList.remove('over'); open(e.dataTransfer.files[0]); });
  drop.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); $('file').click(); } });
})();
