// SPDX-License-Identifier: MIT
// The page's work, run in a Web Worker made from this function's own text
// (app.js), so that it works from file:// as from a server: the module is
// romblk.js's factory, handed over the same way. Files are read a piece
// at a time with FileReaderSync, and progress is posted past each piece.
function romblkWorker() {
  'use strict';
  const piece = 1 << 20;
  let module = null;
  let dump = null;
  let imageName = '';
  let imageBlob = null;

  const reading = (file, done, total) => postMessage({ op: 'progress', done, total, name: file.name });

  // A file or Blob as the module's reader: read(size) gives the next
  // bytes, none at the end; each read is reported as progress where asked.
  function readerOf(blob, progress) {
    const reader = new FileReaderSync();
    let at = 0;
    return {
      read(size) {
        const bytes = new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, at + size)));
        at += bytes.length;
        if (progress) reading(blob, at, blob.size);
        return bytes;
      },
    };
  }

  // romblk on a HEX file: pulled a read at a time by the conversion.
  function convertHex(file) {
    const source = readerOf(file, true);
    // The image in pieces, kept by the browser as a Blob's parts.
    const parts = [];
    const result = module.convertHex(source, { write: (bytes) => parts.push(bytes) }, file.name);
    result.image = new Blob(parts, { type: 'application/octet-stream' });
    return result;
  }

  // romblk-dump's reading of an image (a file, or the Blob a conversion
  // made), kept for the outputs asked after.
  function readImage(blob, name, fill) {
    const d = new module.ImageDump(fill);
    const reader = new FileReaderSync();
    for (let at = 0; at < blob.size; at += piece) {
      d.feed(new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, at + piece))));
      reading({ name }, Math.min(at + piece, blob.size), blob.size);
    }
    d.finish();
    return d;
  }

  // The -m rows as cells: '.', '#', '*' or 'F' for each 64 addresses.
  function pictureOf(d, name) {
    const text = d.report(name, false, true, false);
    const rows = text.split('\n').filter((line) => /^ {2}0x[0-9A-F]{4} [.#*F]{64}$/.test(line));
    return rows.map((line) => line.slice(9)).join('');
  }

  function showImage(name) {
    postMessage({
      op: 'image',
      name,
      status: dump.status(),
      picture: pictureOf(dump, name),
      machines: module.ImageDump.machines(),
    });
  }

  const handlers = {
    hex(message) {
      const result = convertHex(message.file);
      postMessage({ op: 'converted', messages: result.messages, image: result.image, name: message.file.name });
      if (dump) dump.delete();
      imageName = 'm1l2rom.3bn';
      imageBlob = result.image;
      dump = readImage(result.image, imageName, 0xff);
      showImage(imageName);
    },
    image(message) {
      if (dump) dump.delete();
      imageName = message.file.name;
      imageBlob = message.file;
      dump = readImage(message.file, imageName, message.fill);
      showImage(imageName);
    },
    report(message) {
      postMessage({ op: 'report', text: dump.report(imageName, message.blocks, message.map, message.chips) });
    },
    hexFile() {
      const parts = [];
      module.imageHex(readerOf(imageBlob, false), { write: (bytes) => parts.push(bytes) });
      postMessage({ op: 'file', what: 'hex', bytes: new Blob(parts, { type: 'application/octet-stream' }) });
    },
    memoryHex() {
      postMessage({ op: 'file', what: 'memory-hex', bytes: dump.memoryHex() });
    },
    binary(message) {
      const result = dump.binary(message.from, message.to);
      postMessage({ op: 'file', what: 'binary', bytes: result.bytes, error: result.error });
    },
    mame(message) {
      const result = dump.mame(message.machine);
      postMessage({ op: 'mame', machine: message.machine, files: result.files, messages: result.messages,
                    error: result.error });
    },
    compare(message) {
      const other = readImage(message.file, message.file.name, 0xff);
      const result = dump.compare(other, imageName, message.file.name);
      other.delete();
      postMessage({ op: 'comparison', text: result.text, status: result.status });
    },
    compareRom(message) {
      // A ROM is at most 64 KiB: read whole.
      const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(message.file.slice(0, 0x10001)));
      const result = dump.compareRom(bytes, imageName, message.file.name, message.from);
      postMessage({ op: 'comparison', text: result.error || result.text, status: result.status });
    },
  };

  const ready = romblkModule().then((m) => { module = m; });
  onmessage = (event) => {
    ready.then(() => {
      try {
        handlers[event.data.op](event.data);
      } catch (error) {
        postMessage({ op: 'error', text: String(error) });
      }
    });
  };
}
