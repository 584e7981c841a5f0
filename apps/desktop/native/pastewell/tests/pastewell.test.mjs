// pastewell against the pasteboard stand-in in a private runtime folder: the
// export table, the fixed messages, round trips of text and files, the token,
// and what other processes see and write.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, test } from 'node:test';

// Before anything touches the pasteboard: this process and its children use
// a runtime folder of their own.
process.env.XDG_RUNTIME_DIR = mkdtempSync(join(tmpdir(), 'pastewell-'));

const require = createRequire(import.meta.url);
const pastewell = require(process.env.KORVO_PASTEWELL_ADDON);
const control = require(process.env.KORVO_TEST_CONTROL_ADDON).pasteboard;

const QUICK_NOTE = 'com.korvo.app.quick-note.v1';
const TEXT = 'text/plain;charset=utf-8';
const FILE_URL = 'text/uri-list';
const BAD_ARGUMENTS = '结构化剪贴板参数无效。';
const NO_EXTERNAL_FORMAT = '结构化剪贴板缺少外部格式。';
const WRITE_FAILED = '无法写入 macOS 剪贴板。';
const READ_FAILED = '无法读取 macOS 剪贴板。';

afterEach(() => control.setWritesFail(false));

// A plain Error with exactly `message` and no code.
function throwsPlain(call, message) {
  assert.throws(call, (error) => {
    assert.equal(Object.getPrototypeOf(error), Error.prototype);
    assert.equal(Buffer.from(error.message).toString('hex'), Buffer.from(message).toString('hex'));
    assert.equal(error.code, undefined);
    return true;
  });
}

function readNote() {
  const json = pastewell.readClipboard();
  return json === null ? null : JSON.parse(json);
}

// Items as ordered [type, data] lists, as another application sees them.
function itemsInOrder() {
  return control.items().map((item) => Object.entries(item));
}

test('exports three functions in order', () => {
  assert.deepEqual(Object.getOwnPropertyNames(pastewell),
    ['writeClipboard', 'readClipboard', 'getClipboardToken']);
  for (const name of Object.getOwnPropertyNames(pastewell)) {
    assert.equal(typeof pastewell[name], 'function');
  }
});

test('malformed arguments throw the arguments message', () => {
  const sparse = ['/tmp/a.txt'];
  sparse.length = 2;
  for (const args of [
    [],
    ['p', 't'],
    ['p', 't', [], 'extra'],
    [1, 't', []],
    [null, 't', []],
    [undefined, 't', []],
    ['p', 't', 'not an array'],
    ['p', 't', null],
    ['p', 't', { length: 0 }],
    ['p', 't', [1]],
    ['p', 't', ['/tmp/a.txt', 2]],
    ['p', 't', [new String('/tmp/a.txt')]],
    ['p', null, sparse],
    ['p', null, ['/tmp/a\0b.txt']],
    ['p', 'text given', ['/tmp/a\0b.txt']],
    ['p', null, ['']],
  ]) {
    throwsPlain(() => pastewell.writeClipboard(...args), BAD_ARGUMENTS);
  }
});

test('without a text or a path there is nothing for other applications', () => {
  for (const text of [null, undefined, 42, {}]) {
    throwsPlain(() => pastewell.writeClipboard('p', text, []), NO_EXTERNAL_FORMAT);
  }
});

test('text mode writes one item other applications paste as text', () => {
  for (const text of ['hello', '']) {
    const token = pastewell.writeClipboard('{"id":1}', text, ['/ignored']);
    assert.equal(token, pastewell.getClipboardToken());
    assert.deepEqual(itemsInOrder(), [[[QUICK_NOTE, '{"id":1}'], [TEXT, text]]]);
    assert.deepEqual(readNote(), { payload: '{"id":1}', filePaths: [] });
  }
});

test('file mode writes one item per path, the payload on the first only', () => {
  pastewell.writeClipboard('note', null, ['/tmp/a.txt', '/tmp/b.txt']);
  assert.deepEqual(itemsInOrder(), [
    [[FILE_URL, 'file:///tmp/a.txt'], [QUICK_NOTE, 'note']],
    [[FILE_URL, 'file:///tmp/b.txt']],
  ]);
  assert.deepEqual(readNote(), { payload: 'note', filePaths: ['/tmp/a.txt', '/tmp/b.txt'] });
});

test('paths become file URLs as the platform makes them and read back whole', () => {
  const folder = join(process.env.XDG_RUNTIME_DIR, 'a folder');
  mkdirSync(folder);
  for (const [path, url, readBack] of [
    ['/tmp/with space.txt', 'file:///tmp/with%20space.txt'],
    ['/tmp/ü.txt', 'file:///tmp/%C3%BC.txt'],
    ['/tmp/#?%.txt', 'file:///tmp/%23%3F%25.txt'],
    ['relative.txt', `file://${encodeURI(process.cwd())}/relative.txt`, join(process.cwd(), 'relative.txt')],
    [folder, `file://${encodeURI(folder)}/`],
  ]) {
    pastewell.writeClipboard('p', undefined, [path]);
    assert.equal(control.items()[0][FILE_URL], url, path);
    assert.deepEqual(readNote().filePaths, [readBack ?? path]);
  }
});

test('payloads of any text survive the JSON answer', () => {
  for (const payload of ['quote " and \\ backslash', 'a/b</script>', '\u0001\u001f\t\n', '😀 ü 中文', '']) {
    pastewell.writeClipboard(payload, 'x', []);
    assert.equal(readNote().payload, payload);
  }
});

test('payload and text end at a NUL character', () => {
  pastewell.writeClipboard('before\0after', 'text\0rest', []);
  assert.deepEqual(itemsInOrder(), [[[QUICK_NOTE, 'before'], [TEXT, 'text']]]);
});

test('a refused write leaves the pasteboard cleared', () => {
  const before = pastewell.writeClipboard('p', 'x', []);
  control.setWritesFail(true);
  throwsPlain(() => pastewell.writeClipboard('p', 'y', []), WRITE_FAILED);
  assert.notEqual(pastewell.getClipboardToken(), before);
  assert.deepEqual(control.items(), []);
  assert.equal(pastewell.readClipboard(), null);
});

test('content of other applications reads as null, their copy changes the token', () => {
  const token = pastewell.writeClipboard('p', 'x', []);
  const child = spawnSync(process.execPath, ['-e', `
    const control = require(${JSON.stringify(process.env.KORVO_TEST_CONTROL_ADDON)}).pasteboard;
    process.exit(control.copy([{ ${JSON.stringify(TEXT)}: 'from elsewhere' }]) ? 0 : 1);`]);
  assert.equal(child.status, 0, child.stderr.toString());
  assert.equal(pastewell.getClipboardToken(), String(Number(token) + 1));
  assert.equal(pastewell.readClipboard(), null);
  assert.deepEqual(control.items(), [{ [TEXT]: 'from elsewhere' }]);
});

test('a quick note that is not UTF-8 is no quick note; a path that is not text cannot be read', () => {
  assert.ok(control.copy([{ [QUICK_NOTE]: Buffer.from([0x7b, 0xff]) }]));
  assert.equal(pastewell.readClipboard(), null);

  assert.ok(control.copy([{ [FILE_URL]: 'file:///tmp/%FF', [QUICK_NOTE]: 'p' }]));
  throwsPlain(() => pastewell.readClipboard(), READ_FAILED);
});
