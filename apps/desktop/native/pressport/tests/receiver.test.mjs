// pressport's receiver half in real Node against the HID stand-in: the export
// table, press sequences to callback counts, the start cases, the device
// check, hasConnectedPressport on its paths, and Input Monitoring.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import { afterEach, beforeEach, test } from 'node:test';
import { Worker } from 'node:worker_threads';
import { drainQueuedCalls, until } from '../../../../../tests/support/waiting.mjs';

const require = createRequire(import.meta.url);
const addonPath = process.env.KORVO_PRESSPORT_ADDON;
const controlPath = process.env.KORVO_TEST_CONTROL_ADDON;
const pressport = require(addonPath);
const { hid } = require(controlPath);

const RECEIVER = Object.freeze({
  VendorID: 11427, ProductID: 16401, PrimaryUsagePage: 12, PrimaryUsage: 1,
  Product: 'Wireless Mic Rx', Transport: 'USB',
});
const KEYBOARD = Object.freeze({ VendorID: 1452, ProductID: 1, Product: 'Keyboard', Transport: 'USB' });

beforeEach(() => hid.setInputMonitoringAccess('granted'));
afterEach(() => {
  pressport.stop();
  hid.reset();
});

// A callback that records each call's receiver and arguments.
function recorder() {
  const calls = [];
  const callback = function (...args) { calls.push({ self: this, args }); };
  return { calls, callback };
}

test('exports the eleven functions in order', () => {
  assert.deepEqual(Object.getOwnPropertyNames(pressport), [
    'start', 'stop', 'isActive', 'hasConnectedPressport', 'getInputMonitoringStatus',
    'requestInputMonitoringAccess', 'startFnShortcut', 'stopFnShortcut', 'processFnEvents',
    'isFnShortcutActive', 'getSystemFnUsageType',
  ]);
});

test('press sequences give one call per press', async () => {
  const cases = [
    { name: 'one press', steps: [1], calls: 1 },
    { name: 'held, released and pressed again', steps: [1, 1, 2, 0, 1], calls: 2 },
    { name: 'pulled while held, plugged back, pressed', steps: [1, 'pull', 'plug', 1], calls: 2 },
    { name: 'a report from another device resets the level', steps: [1, 'keyboard', 1], calls: 2 },
    { name: 'a failed report counts for nothing', steps: ['failed', 1, 'failed', 1], calls: 1 },
    { name: 'another control of the receiver', steps: ['otherUsage'], calls: 0 },
  ];
  for (const c of cases) {
    hid.reset();
    hid.setInputMonitoringAccess('granted');
    let receiver = hid.attachDevice(RECEIVER);
    const keyboard = hid.attachDevice(KEYBOARD);
    const { calls, callback } = recorder();
    assert.equal(pressport.start(callback), true, c.name);
    for (const step of c.steps) {
      if (step === 'pull') {
        hid.detachDevice(receiver);
        hid.flush();
        assert.equal(pressport.isActive(), true, `${c.name}: still active without a receiver`);
      } else if (step === 'plug') {
        receiver = hid.attachDevice(RECEIVER);
        hid.flush();
      } else if (step === 'keyboard') {
        hid.pushValue(keyboard, 12, 233, 1);
      } else if (step === 'failed') {
        hid.pushValue(receiver, 12, 233, 1, true);
      } else if (step === 'otherUsage') {
        hid.pushValue(receiver, 12, 234, 1);
      } else {
        hid.pushValue(receiver, 12, 233, step);
      }
    }
    await drainQueuedCalls();
    assert.equal(calls.length, c.calls, c.name);
    for (const call of calls) assert.deepEqual(call, { self: undefined, args: [] });
    pressport.stop();
  }
});

test('start cases answer and leave nothing running', () => {
  const cases = [
    { name: 'denied', setup: () => { hid.attachDevice(RECEIVER); hid.setInputMonitoringAccess('denied', true); } },
    { name: 'undetermined', setup: () => { hid.attachDevice(RECEIVER); hid.setInputMonitoringAccess('notDetermined', true); } },
    { name: 'no receiver', setup: () => hid.attachDevice(KEYBOARD) },
    { name: 'the open fails', setup: () => { hid.attachDevice(RECEIVER); hid.setOpenOutcome('fail'); } },
  ];
  for (const c of cases) {
    hid.reset();
    hid.setInputMonitoringAccess('granted');
    c.setup();
    assert.equal(pressport.start(() => {}), false, c.name);
    assert.equal(pressport.isActive(), false, c.name);
    assert.equal(hid.openManagerCount(), 0, c.name);
    assert.equal(hid.inputMonitoringRequestCount(), 0, `${c.name}: start never prompts`);
  }
  hid.reset();
  hid.setInputMonitoringAccess('granted');
  hid.attachDevice(RECEIVER);
  assert.equal(pressport.start(), false, 'no callback');
  assert.equal(pressport.start('not a function'), false, 'not a function');
  assert.deepEqual(hid.openOptionsSeen(), [], 'neither opened anything');
  assert.equal(pressport.start(() => {}, 'extra'), true, 'extra arguments are ignored');
  assert.deepEqual(hid.openOptionsSeen(), [1], 'opened seized');
});

test('a second start keeps the first callback; stop is harmless twice or before start', async () => {
  pressport.stop();
  assert.equal(pressport.stop(), undefined);
  const receiver = hid.attachDevice(RECEIVER);
  const first = recorder();
  const second = recorder();
  assert.equal(pressport.start(first.callback), true);
  assert.equal(pressport.start(second.callback), true);
  hid.pushValue(receiver, 12, 233, 1);
  await drainQueuedCalls();
  assert.equal(first.calls.length, 1);
  assert.equal(second.calls.length, 0);
  assert.equal(pressport.stop(), undefined);
  assert.equal(pressport.stop(), undefined);
  assert.equal(pressport.isActive(), false);
});

test('an open that hangs gives false after about 2 s, and a later start is not disturbed', async () => {
  const receiver = hid.attachDevice(RECEIVER);
  hid.setOpenOutcome('hang');
  const stale = recorder();
  const began = performance.now();
  assert.equal(pressport.start(stale.callback), false);
  const took = performance.now() - began;
  assert.ok(took >= 1900, `took ${took} ms`);

  hid.setOpenOutcome('succeed');
  const fresh = recorder();
  assert.equal(pressport.start(fresh.callback), true);
  hid.releaseHangingOpens(true);  // the first thread opens now, long after its start gave up
  await until(() => hid.seizingManagerCount() === 1, 'the late thread seizing its device');
  assert.equal(hid.seizingManagerCount(), 1);
  assert.equal(pressport.isActive(), true);
  hid.pushValue(receiver, 12, 233, 1);
  await drainQueuedCalls();
  assert.equal(fresh.calls.length, 1);
  assert.equal(stale.calls.length, 0);
});

test('the device check decides which devices count as the receiver', () => {
  const cases = [
    [{}, true],
    [{ 'Built-In': 0 }, true],
    [{ 'Built-In': 1 }, false],
    [{ 'Built-In': true }, true],
    [{ 'Built-In': 'yes' }, true],
    [{ VendorID: 11428 }, false],
    [{ ProductID: '16401' }, false],
    [{ PrimaryUsagePage: 1 }, false],
    [{ PrimaryUsage: 2 }, false],
    [{ Product: 'wireless mic rx' }, false],
    [{ Transport: 'Bluetooth' }, false],
    [{ Transport: undefined }, false],
    [{ VendorID: undefined }, false],
  ];
  for (const [change, counts] of cases) {
    hid.reset();
    const properties = { ...RECEIVER, ...change };
    for (const [key, value] of Object.entries(properties)) if (value === undefined) delete properties[key];
    hid.attachDevice(properties);
    assert.equal(pressport.hasConnectedPressport(), counts, JSON.stringify(change));
  }
});

test('hasConnectedPressport on its paths', () => {
  const cases = [
    { name: 'seen at once', devices: [RECEIVER], before: true, open: 'fail', answer: true, opens: [] },
    { name: 'seen once opened', devices: [RECEIVER], before: false, open: 'succeed', answer: true, opens: [0] },
    { name: 'the open fails', devices: [RECEIVER], before: false, open: 'fail', answer: false, opens: [0] },
    { name: 'nothing attached', devices: [], before: true, open: 'succeed', answer: false, opens: [0] },
  ];
  for (const c of cases) {
    hid.reset();
    for (const device of c.devices) hid.attachDevice(device);
    hid.setDevicesVisibleBeforeOpen(c.before);
    hid.setOpenOutcome(c.open);
    assert.equal(pressport.hasConnectedPressport(), c.answer, c.name);
    assert.deepEqual(hid.openOptionsSeen(), c.opens, c.name);
    assert.equal(hid.openManagerCount(), 0, c.name);
  }
  hid.reset();
  hid.setInputMonitoringAccess('granted');
  hid.attachDevice(RECEIVER);
  assert.equal(pressport.start(() => {}), true);
  assert.equal(pressport.hasConnectedPressport(), true, 'while the listener holds it');
});

test('Input Monitoring: the status words, and a prompt only while undetermined', () => {
  const cases = [
    ['granted', false, 'granted', true, 0],
    ['denied', true, 'denied', false, 0],
    ['notDetermined', true, 'notDetermined', true, 1],
    ['notDetermined', false, 'notDetermined', false, 1],
  ];
  for (const [access, userGrants, word, answer, prompts] of cases) {
    hid.reset();
    hid.setInputMonitoringAccess(access, userGrants);
    assert.equal(pressport.getInputMonitoringStatus(), word);
    assert.equal(pressport.requestInputMonitoringAccess(), answer, access);
    assert.equal(hid.inputMonitoringRequestCount(), prompts, access);
  }
});

// Runs `script` in a fresh node with `p` (pressport) and `hid` loaded; answers
// its output once it ended by itself (a channel left behind would keep it up).
function runAlone(script) {
  const child = spawnSync(process.execPath, ['-e', `
    const p = require(${JSON.stringify(addonPath)});
    const { hid } = require(${JSON.stringify(controlPath)});
    hid.setInputMonitoringAccess('granted');
    ${script}`], { encoding: 'utf8', timeout: 20000 });
  assert.equal(child.signal, null, 'still running after 20 s');
  assert.equal(child.status, 0, child.stderr);
  return child.stdout.trim();
}

test('a failed start releases its callback, a running listener holds Node until stop', () => {
  assert.equal(runAlone('console.log(p.start(() => {}));'), 'false');
  assert.equal(runAlone(`
    const receiver = hid.attachDevice(${JSON.stringify(RECEIVER)});
    console.log(p.start(() => { console.log('pressed'); p.stop(); }));
    hid.pushValue(receiver, 12, 233, 1);`), 'true\npressed');
});

test('a listener started by a worker that went away never calls into it again', async () => {
  const receiver = hid.attachDevice(RECEIVER);
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const p = require(workerData);
    parentPort.postMessage(p.start(() => {}));`, { eval: true, workerData: addonPath });
  const [started] = await once(worker, 'message');
  assert.equal(started, true);
  await worker.terminate();
  for (const level of [1, 0, 1]) hid.pushValue(receiver, 12, 233, level);
  assert.equal(pressport.isActive(), true, 'only stop ends the listener');
  pressport.stop();
  assert.equal(pressport.isActive(), false);
});
