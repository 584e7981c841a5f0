// Engine threads firing while the script replaces and removes its
// registration: the storm runs from a Worker, so that the script thread is
// free to change registrations meanwhile; every channel released on the way
// must stay safe to have been sent on (ASan watches the thread-safe functions).
// Script that making a registration runs (async hooks) may change
// registrations itself.
import assert from 'node:assert/strict';
import { createHook } from 'node:async_hooks';
import { Worker } from 'node:worker_threads';
import { afterEach, test } from 'node:test';

import { CALLBACK_KEY, bridgeWithEngine, freshStandIn, keepNodeAlive, tavro, until } from './bridge_fixture.mjs';

keepNodeAlive();
const bridges = [];
afterEach(() => freshStandIn(bridges));

const STORM = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { tavro } = require(workerData.control);
  parentPort.postMessage(tavro.fireStorm(8, 4000));
`;

test('8 engine threads fire while the registration is replaced and removed', async () => {
  const { bridge, events } = bridgeWithEngine();
  bridges.push(bridge);
  // What each registration received, in the order it received it.
  const received = [events];
  const worker = new Worker(STORM, { eval: true, workerData: { control: process.env.KORVO_TEST_CONTROL_ADDON } });
  let fired = null;
  worker.once('message', (answer) => { fired = answer; });
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  for (let round = 0; fired === null; ++round) {
    const mine = [];
    received.push(mine);
    bridge.OnEvent(CALLBACK_KEY, (name, json) => mine.push({ name, json }));
    if (round % 3 === 0) bridge.UnEvent(CALLBACK_KEY);
    await new Promise((resolve) => setImmediate(resolve));
  }
  await exited;
  assert.equal(fired, true);
  let delivered = 0;
  for (const calls of received) {
    // Each thread's events reach a registration in the order it fired them.
    const last = new Array(8).fill(-1);
    for (const { name, json } of calls) {
      assert.equal(name, 'onError');
      const { code, message } = JSON.parse(json);
      assert.ok(code > last[message], `thread ${message}: ${code} after ${last[message]}`);
      last[message] = code;
    }
    delivered += calls.length;
  }
  assert.ok(delivered > 0);
  assert.ok(delivered <= 8 * 4000);
});

// Making a registration's channel announces a new async resource, so an init
// hook runs in the middle of OnEvent; one that registers or removes there must
// neither deadlock nor fail, and the outer OnEvent's function wins.
test('an async hook run while OnEvent makes its registration may change registrations', async () => {
  const { bridge } = bridgeWithEngine();
  bridges.push(bridge);
  const received = { outer: [], hook: [] };
  const changes = [
    ['OnEvent under the same name', () => bridge.OnEvent(CALLBACK_KEY, (name, json) => received.hook.push(json))],
    ['UnEvent of the same name', () => bridge.UnEvent(CALLBACK_KEY)],
    ['OnEvent under another name', () => bridge.OnEvent('onStats', () => {})],
  ];
  for (const [what, change] of changes) {
    let inside = false;
    const errors = [];
    const hook = createHook({
      init(id, type) {
        if (inside || !type.startsWith('TavroEvent_')) return;
        inside = true;
        try {
          change();
        } catch (error) {
          errors.push(error.message);
        }
        inside = false;
      },
    }).enable();
    try {
      assert.equal(bridge.OnEvent(CALLBACK_KEY, (name, json) => received.outer.push(json)), 0, what);
    } finally {
      hook.disable();
    }
    assert.deepEqual(errors, [], what);
    received.outer.length = 0;
    received.hook.length = 0;
    assert.equal(tavro.fire('onError', { code: 3 }), true);
    await until(() => received.outer.length === 1, `the event after ${what}`);
    assert.deepEqual(received.hook, [], what);
  }
});
