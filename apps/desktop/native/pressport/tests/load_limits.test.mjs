// pressport in a process at its limits, each case in a node of its own: a
// main thread that cannot have the main loop or Node's pump of it fails the
// load with an error and goes on, a later load once descriptors are free
// serves the fn tap, and a worker where no main loop can be made gets the fn
// functions' no-op answers.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { assertNodeChildSucceeds, MAPPED_BY_A_WORKER } from '../../../../../tests/support/node_child.mjs';

// The children's folders are their own.
const home = mkdtempSync(join(tmpdir(), 'pressport-limits-'));
process.env.XDG_CONFIG_HOME = join(home, 'config');
process.env.XDG_RUNTIME_DIR = join(home, 'run');

// Every child starts with the addon's path, the controls, mappedByAWorker and
// fnTapServed, which answers once Node's pump has served a fn tap to its
// callback and stops the shortcut; it fails after 10 s.
function child(name, script) {
  return assertNodeChildSucceeds(name, `
    const assert = require('node:assert/strict');
    const path = process.env.KORVO_PRESSPORT_ADDON;
    const { eventTap, process: limits, runLoop } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    ${MAPPED_BY_A_WORKER}
    function fnTapServed(pressport) {
      return new Promise((resolve) => {
        const bound = setTimeout(() => assert.fail('no fn callback within 10 s: nothing pumps the main loop'), 10000);
        assert.equal(pressport.startFnShortcut(() => {
          clearTimeout(bound);
          pressport.stopFnShortcut();
          resolve();
        }), true);
        eventTap.post(12, 63, 0x800100);
        eventTap.post(12, 63, 0x100);
      });
    }
    ${script}`);
}

test('a main thread without the loop or its pump fails the load, and a later load serves the tap', async () => {
  const cases = [
    { name: 'no descriptor for the main loop', before: '' },
    // Made by a call that needed it first, as another addon's worker may.
    { name: 'the main loop made, no descriptor for Node to pump it', before: 'runLoop.mediaTime();' },
  ];
  await Promise.all(cases.map(({ name, before }) => child(name, `
    ${before}
    await mappedByAWorker(path);
    limits.leaveFewDescriptors(0);
    assert.throws(() => require(path), { code: 'EMFILE', message: /^main run loop unavailable/ });
    limits.freeDescriptors();
    await fnTapServed(require(path));
  `)));
});

test('a main thread that cannot start the pump\'s thread fails the load and goes on', async () => {
  await child('no thread', `
    assert.equal(limits.refuseNewThreads(), true);
    assert.throws(() => require(path), { code: 'EAGAIN', message: /^main run loop unavailable/ });
    assert.throws(() => require(path), { code: 'EAGAIN' }, 'a second load fails the same');
  `);
});

test('in a worker where no main loop can be made the fn functions answer their no-op values', async () => {
  await child('worker', `
    const { Worker } = require('node:worker_threads');
    const worker = new Worker(\`
      const { parentPort, workerData } = require('node:worker_threads');
      const p = require(workerData);
      parentPort.once('message', () => parentPort.postMessage([
        p.startFnShortcut(() => {}), p.isFnShortcutActive(), p.processFnEvents(), p.stopFnShortcut()]));
      parentPort.postMessage('loaded');\`, { eval: true, workerData: path });
    await new Promise((resolve) => worker.once('message', resolve));
    limits.leaveFewDescriptors(0);
    worker.postMessage('call');
    const answers = await new Promise((resolve) => worker.once('message', resolve));
    limits.freeDescriptors();
    assert.deepEqual(answers, [false, false, undefined, undefined]);
    await worker.terminate();
  `);
});
