// SPDX-License-Identifier: MIT
// The web page's conversion, run by Node on the same WebAssembly: the HEX
// file read in 128 KiB pieces, as the page's worker reads it, and the image
// written where romblk writes it, for the benchmark to time beside romblk.
//   node bench/web_convert.js PAGE_DIR FILE.hex
'use strict';
const fs = require('fs');
const path = require('path');

const [pageDir, hexFile] = process.argv.slice(2);
require(path.resolve(pageDir, 'romblk.js'))().then((module) => {
  const input = fs.openSync(hexFile, 'r');
  const source = {
    read(size) {
      const piece = Buffer.allocUnsafe(size);
      return piece.subarray(0, fs.readSync(input, piece, 0, size, null));
    },
  };
  const output = fs.openSync('m1l2rom.3bn', 'w');
  const done = module.convertHex(source, { write: (bytes) => fs.writeSync(output, bytes) }, path.basename(hexFile));
  fs.closeSync(output);
  process.stderr.write(done.messages);
});
