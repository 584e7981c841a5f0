// pressport's fn half in real Node: the fn tap served on the main loop that
// Node pumps (or processFnEvents turns), the pass-or-swallow table with its
// callback counts, the tap's place, start and stop cases, a worker, and the
// fn usage setting read from the user defaults.
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { once } from 'node:events';
import { afterEach, test } from 'node:test';
import { Worker } from 'node:worker_threads';
import { drainQueuedCalls, until } from '../../../../../tests/support/waiting.mjs';

// Before anything reads the defaults: this process's folders are its own.
const home = mkdtempSync(join(tmpdir(), 'pressport-'));
process.env.XDG_CONFIG_HOME = join(home, 'config');
process.env.XDG_RUNTIME_DIR = join(home, 'run');

const require = createRequire(import.meta.url);
const addonPath = process.env.KORVO_PRESSPORT_ADDON;
const pressport = require(addonPath);
const { eventTap, defaults } = require(process.env.KORVO_TEST_CONTROL_ADDON);

const FLAGS_CHANGED = 12;
const KEY_DOWN = 10;
const KEY_UP = 11;
const SYSTEM_DEFINED = 14;

afterEach(() => {
  pressport.stopFnShortcut();
  eventTap.reset();
});

// Plays `step` on the simulated keyboard; answers whether its event came out
// of the tap chain to the other applications.
function play(step) {
  const [action, key] = step.split(' ');
  if (action === 'press') eventTap.press(key);
  else if (action === 'release') eventTap.release(key);
  else eventTap.systemDefined();
  pressport.processFnEvents();
  return eventTap.takeDownstream().length === 1;
}

test('the fn event table: what passes, what is swallowed, and how often it calls', async () => {
  const S = false;
  const P = true;
  const cases = [
    { name: 'fn alone, then the globe key twice', calls: 1, steps: [
      ['press Function', S], ['release Function', S], ['press Globe', S], ['release Globe', S],
      ['press Globe', P], ['release Globe', P]] },
    { name: 'fn while typing a letter', calls: 0, steps: [
      ['press Function', S], ['press A', P], ['release A', P], ['release Function', P]] },
    { name: 'fn with a system-defined event', calls: 0, steps: [
      ['press Function', S], ['systemDefined', P], ['release Function', P]] },
    { name: 'fn with only a modifier', calls: 1, steps: [
      ['press Function', S], ['press ShiftLeft', P], ['release ShiftLeft', P], ['release Function', S]] },
    { name: 'without fn everything passes', calls: 0, steps: [
      ['press CommandLeft', P], ['press A', P], ['release A', P], ['release CommandLeft', P], ['systemDefined', P]] },
    { name: 'two taps', calls: 2, steps: [
      ['press Function', S], ['release Function', S], ['press Function', S], ['release Function', S]] },
  ];
  for (const c of cases) {
    eventTap.reset();
    let calls = 0;
    const receivers = [];
    assert.equal(pressport.startFnShortcut(function (...args) { calls += 1; receivers.push([this, args]); }), true);
    c.steps.forEach(([step, passes], index) => {
      assert.equal(play(step), passes, `${c.name}: step ${index} (${step})`);
    });
    await drainQueuedCalls();
    assert.equal(calls, c.calls, c.name);
    for (const receiver of receivers) assert.deepEqual(receiver, [undefined, []]);
    pressport.stopFnShortcut();
  }
});

test('events outside the mask never reach the tap', () => {
  assert.equal(pressport.startFnShortcut(() => {}), true);
  eventTap.press('Function');
  pressport.processFnEvents();
  assert.deepEqual(eventTap.takeDownstream(), []);
  eventTap.post(1, 0, 0x800100);  // a mouse-down while fn is held does not count as another key
  pressport.processFnEvents();
  assert.equal(eventTap.takeDownstream().length, 1);
  eventTap.release('Function');
  pressport.processFnEvents();
  assert.deepEqual(eventTap.takeDownstream(), [], 'the tap still fires');
});

test('Node serves the tap by itself: a tap calls back with no processFnEvents', async () => {
  let called = false;
  assert.equal(pressport.startFnShortcut(() => { called = true; }), true);
  eventTap.post(FLAGS_CHANGED, 63, 0x800100);
  eventTap.post(FLAGS_CHANGED, 63, 0x100);
  const keepAlive = setInterval(() => {}, 1000);
  await until(() => called, 'the fn callback');
  clearInterval(keepAlive);
  assert.equal(called, true);
  assert.deepEqual(eventTap.takeDownstream(), []);
  // The globe key's down and up after the tap go nowhere either.
  eventTap.post(KEY_DOWN, 179, 0x100);
  eventTap.post(KEY_UP, 179, 0x100);
  pressport.processFnEvents();
  assert.deepEqual(eventTap.takeDownstream(), []);
});

test('the tap sits at the head of the HID level, on the main loop in the common modes', () => {
  assert.equal(pressport.isFnShortcutActive(), false);
  assert.equal(pressport.startFnShortcut(() => {}), true);
  assert.equal(pressport.isFnShortcutActive(), true);
  assert.deepEqual(eventTap.liveTaps(), [{
    location: 0, placement: 0, options: 0, mask: 0x5C00, enabled: true, onMainLoop: true, commonModes: true,
  }]);
  pressport.stopFnShortcut();
  assert.equal(pressport.isFnShortcutActive(), false);
  assert.deepEqual(eventTap.liveTaps(), []);
});

test('a tap the system disabled turns itself on again', async () => {
  for (const byUserInput of [false, true]) {
    let calls = 0;
    assert.equal(pressport.startFnShortcut(() => { calls += 1; }), true);
    eventTap.disable(byUserInput);
    assert.equal(eventTap.liveTaps()[0].enabled, false);
    pressport.processFnEvents();
    assert.equal(eventTap.liveTaps()[0].enabled, true);
    assert.equal(play('press Function'), false);
    assert.equal(play('release Function'), false);
    await drainQueuedCalls();
    assert.equal(calls, 1);
    pressport.stopFnShortcut();
  }
});

test('start and stop cases', async () => {
  assert.equal(pressport.stopFnShortcut(), undefined, 'a stop before any start');
  assert.equal(pressport.startFnShortcut(), false, 'no callback');
  assert.equal(pressport.startFnShortcut(42), false, 'not a function');
  assert.equal(pressport.isFnShortcutActive(), false);
  let first = 0;
  let second = 0;
  assert.equal(pressport.startFnShortcut(() => { first += 1; }), true);
  assert.equal(pressport.startFnShortcut(() => { second += 1; }), true);
  play('press Function');
  play('release Function');
  await drainQueuedCalls();
  assert.deepEqual([first, second], [1, 0]);
  assert.equal(pressport.processFnEvents(), undefined);
  pressport.stopFnShortcut();
  pressport.stopFnShortcut();
  assert.equal(pressport.isFnShortcutActive(), false);

  eventTap.setRefused(true);
  assert.equal(pressport.startFnShortcut(() => {}), false, 'the system refuses the tap');
  assert.equal(pressport.isFnShortcutActive(), false);
});

test('in a worker the fn functions do nothing and nothing aborts', async () => {
  assert.equal(pressport.startFnShortcut(() => {}), true);
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const p = require(workerData);
    parentPort.postMessage([p.startFnShortcut(() => {}), p.isFnShortcutActive(), p.processFnEvents(),
      p.stopFnShortcut(), typeof p.getSystemFnUsageType()]);`, { eval: true, workerData: addonPath });
  const [answers] = await once(worker, 'message');
  assert.deepEqual(answers, [false, false, undefined, undefined, 'number']);
  assert.equal(pressport.isFnShortcutActive(), true, 'the main thread\'s shortcut stays');
});

test('the fn usage setting, passed on as stored', () => {
  const DOMAIN = 'com.apple.HIToolbox';
  const KEY = 'AppleFnUsageType';
  assert.equal(pressport.getSystemFnUsageType(), 0, 'missing');
  const cases = [
    [2, 2], [-1, -1], [0, 0], [2.9, 2], [true, 0],
    ['2', 2], ['+2', 2], ['-1', -1], ['-2147483648', -2147483648], ['2147483647', 2147483647],
    ['2a', 0], [' 2', 0], ['', 0], ['+', 0], ['3000000000', 0], ['0x2', 0],
  ];
  for (const [stored, answer] of cases) {
    assert.equal(defaults.set(DOMAIN, KEY, stored), true);
    assert.equal(pressport.getSystemFnUsageType(), answer, JSON.stringify(stored));
  }
  assert.equal(defaults.remove(DOMAIN, KEY), true);
  assert.equal(pressport.getSystemFnUsageType(), 0, 'removed');
});
