// Writes NAME.br and NAME.gz beside every file under the folders given, so that the service sends
// a browser the smallest copy it accepts without compressing anything per request (see
// http::StaticOptions::precompressed). A copy is made again when its file is newer, kept only
// when it is smaller than its file, and removed when its file is gone.
//
//   node scripts/lib/precompress.mjs FOLDER...
import { readdirSync, readFileSync, statSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, gzipSync, constants } from 'node:zlib';

const codings = {
  '.br': (data) =>
    brotliCompressSync(data, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
      },
    }),
  '.gz': (data) => gzipSync(data, { level: 9 }),
};

function* files(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* files(path);
    else if (entry.isFile()) yield path;
  }
}

let made = 0;
for (const folder of process.argv.slice(2)) {
  if (!existsSync(folder)) continue;
  for (const path of files(folder)) {
    const suffix = Object.keys(codings).find((s) => path.endsWith(s));
    if (suffix) {
      if (!existsSync(path.slice(0, -suffix.length))) rmSync(path);
      continue;
    }
    const modified = statSync(path).mtimeMs;
    let data;
    for (const [s, encode] of Object.entries(codings)) {
      const copy = path + s;
      if (existsSync(copy) && statSync(copy).mtimeMs >= modified) continue;
      data ??= readFileSync(path);
      const encoded = encode(data);
      if (encoded.length < data.length) {
        writeFileSync(copy, encoded);
        made++;
      } else {
        rmSync(copy, { force: true });
      }
    }
  }
}
if (made > 0) console.error(`precompress: ${made} copies made`);
