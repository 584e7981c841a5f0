// pipdeck in a process at its limits, each case in a node of its own: a main
// thread that cannot have the main loop or Node's pump of it fails the load
// with an error and goes on; a worker's call meanwhile answers at once rather
// than wait for a loop nobody pumps, and reaches the host once a later load,
// with descriptors free, has attached the loop.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { assertNodeChildSucceeds } from '../../../../../tests/support/node_child.mjs';

// The children's runtime folder is their own.
process.env.XDG_RUNTIME_DIR = mkdtempSync(join(tmpdir(), 'pipdeck-limits-'));

test('a main thread without the loop or its pump fails the load; a worker waits for nobody meanwhile', async () => {
  const cases = [
    { name: 'no descriptor for the main loop', before: '' },
    // Made by a call that needed it first, as the worker's own call may.
    { name: 'the main loop made, no descriptor for Node to pump it', before: 'runLoop.mediaTime();' },
  ];
  await Promise.all(cases.map(({ name, before }) => assertNodeChildSucceeds(name, `
    const assert = require('node:assert/strict');
    const { Worker } = require('node:worker_threads');
    const path = process.env.KORVO_PIPDECK_ADDON;
    const { process: limits, runLoop } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    const noMainThread = { state: 'unavailable', reason: 'main-thread-unavailable' };
    // Its load also maps the addon's code, so the main thread's opens no file.
    const worker = new Worker(\`
      const { parentPort, workerData } = require('node:worker_threads');
      const p = require(workerData);
      parentPort.on('message', () => parentPort.postMessage(p.startHost()));
      parentPort.postMessage('loaded');\`, { eval: true, workerData: path });
    const answer = () => new Promise((resolve) => worker.once('message', resolve));
    const startHostInTheWorker = () => {
      worker.postMessage('startHost');
      return answer();
    };
    await answer();
    ${before}
    limits.leaveFewDescriptors(0);
    assert.throws(() => require(path), { code: 'EMFILE', message: /^main run loop unavailable/ });
    const whileUnavailable = await startHostInTheWorker();
    limits.freeDescriptors();
    assert.deepEqual(whileUnavailable, noMainThread, 'after the failed load');
    const pipdeck = require(path);
    assert.deepEqual(await startHostInTheWorker(), { state: 'started' }, 'after a later load');
    pipdeck.stopHost();
    await worker.terminate();
  `)));
});
