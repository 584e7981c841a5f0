// The shared addon helpers seen from script: string arguments, channels that
// call from native threads, their receivers and queue limits, and payloads
// freed on every path.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { setImmediate as nextTurn } from 'node:timers/promises';

const require = createRequire(import.meta.url);
const fixturePath = process.env.KORVO_ADDON_SUPPORT_FIXTURE;
const fixture = require(fixturePath);
const recordFixture = require(process.env.KORVO_ADDON_SUPPORT_RECORD_FIXTURE);

test('both ways of registering install their export tables', () => {
  assert.deepEqual(Object.getOwnPropertyNames(fixture),
    ['readString', 'readMember', 'livePayloads', 'sendFromThread', 'queueThenAbort', 'holdChannel']);
  assert.equal(recordFixture.greeting(), 'registered by record');
});

test('string arguments', () => {
  for (const [value, cut, kept] of [
    ['plain', 'plain', 'plain'],
    ['', '', ''],
    ['ü→😀', 'ü→😀', 'ü→😀'],
    ['a\0b', 'a', 'a\0b'],
    ['\0', '', '\0'],
    [42, null, null],
    [null, null, null],
    [undefined, null, null],
    [new String('boxed'), null, null],
    [{ toString: () => 'object' }, null, null],
  ]) {
    assert.equal(fixture.readString(value), cut, `cut ${JSON.stringify(value)}`);
    assert.equal(fixture.readString(value, true), kept, `kept ${JSON.stringify(value)}`);
  }
  assert.equal(fixture.readString(), null);
});

test('object members and what each reader makes of them', () => {
  const none = { bool: null, number: null, uint32: null, bufferLength: null, utf16Length: null };
  const object = {
    flag: true, count: -1, big: 2 ** 32 + 5, nan: NaN, text: 'a😀\0b', bytes: Buffer.from([1, 2, 3]),
    view: new Uint16Array(4), empty: Buffer.alloc(0), nothing: undefined, nil: null,
    get broken() { throw new Error('getter'); },
  };
  for (const [name, expected] of [
    ['flag', { ...none, bool: true }],
    ['count', { ...none, number: -1, uint32: 4294967295 }],
    ['big', { ...none, number: 2 ** 32 + 5, uint32: 5 }],
    ['nan', { ...none, number: NaN, uint32: 0 }],
    ['text', { ...none, utf16Length: 5 }],
    ['bytes', { ...none, bufferLength: 3 }],
    ['view', { ...none, bufferLength: 8 }],
    ['empty', { ...none, bufferLength: 0 }],
    ['nil', none],
  ]) {
    assert.deepEqual(fixture.readMember(object, name), expected, name);
  }
  // Missing, undefined, a getter that throws, or no object at all: no member,
  // and nothing is thrown.
  for (const [target, name] of [[object, 'absent'], [object, 'nothing'], [object, 'broken'],
    [null, 'flag'], [undefined, 'flag'], ['text', 'length'], [42, 'flag']]) {
    assert.equal(fixture.readMember(target, name), null, `${String(target)}.${name}`);
  }
  assert.equal(fixture.readMember(Object.assign(() => {}, { flag: false }), 'flag').bool, false);
});

// Runs a sender; resolves with the calls seen and the finalizer's report.
function run(start) {
  const keepAlive = setInterval(() => {}, 1000);
  const calls = [];
  return new Promise((resolve) => {
    start(function (index) { calls.push({ self: this, index }); },
      (report) => resolve({ calls, report }));
  }).finally(() => clearInterval(keepAlive));
}

test('an unbounded channel delivers every payload in order, then frees them', async () => {
  for (const globalReceiver of [false, true]) {
    const { calls, report } = await run((fn, done) =>
      fixture.sendFromThread(fn, done, 200, 0, globalReceiver));
    assert.equal(report.refused, 0);
    assert.deepEqual(calls.map((c) => c.index), [...Array(200).keys()]);
    const expected = globalReceiver ? globalThis : undefined;
    assert.ok(calls.every((c) => c.self === expected), `receiver ${expected}`);
    assert.equal(fixture.livePayloads(), 0);
  }
});

test('a channel with a queue of one refuses what does not fit and frees it', async () => {
  const { calls, report } = await run((fn, done) => fixture.sendFromThread(fn, done, 500, 1, false));
  assert.ok(report.refused > 0, 'nothing refused');
  assert.equal(calls.length + report.refused, 500);
  const indices = calls.map((c) => c.index);
  assert.deepEqual(indices, [...indices].sort((a, b) => a - b));
  assert.equal(fixture.livePayloads(), 0);
});

test('payloads dropped at abort, or with no function to call, are freed without a call', async () => {
  for (const withoutFunction of [false, true]) {
    const { calls, report } = await run((fn, done) =>
      fixture.queueThenAbort(fn, done, 5, withoutFunction));
    assert.deepEqual(calls, []);
    assert.equal(report.refused, 0);
    await nextTurn();  // the queue is emptied right after the finalizer
    assert.equal(fixture.livePayloads(), 0);
  }
});

test('only a referenced channel keeps the process alive', () => {
  for (const referenced of [false, true]) {
    const child = spawnSync(process.execPath, ['-e',
      `require(${JSON.stringify(fixturePath)}).holdChannel(() => {}, ${referenced});`],
    { timeout: 3000 });
    if (referenced) {
      assert.equal(child.signal, 'SIGTERM', 'exited while a referenced channel was open');
    } else {
      assert.equal(child.status, 0, child.stderr.toString());
    }
  }
});
