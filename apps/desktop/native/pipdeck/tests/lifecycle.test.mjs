// A process that loads pipdeck ends cleanly: with the host running and cards
// on screen, through process.exit with handlers set or on its own without
// them, and with no leak reported. A worker's handler goes with the worker,
// and a worker that loaded pipdeck first leaves the main thread working.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { test } from 'node:test';
import { Worker } from 'node:worker_threads';

import { controlPath, pipdeckPath, pipdeck, push, reset, settle, startBrowserUse } from './pipdeck_fixture.mjs';

const SHOW_CARDS = `
  const control = require(${JSON.stringify(controlPath)});
  const pipdeck = require(${JSON.stringify(pipdeckPath)});
  const resourceId = 'korvo-browser-use-presentation-provider';
  const owner = control.windowServer.createOwnerWindow([100, 50, 1200, 800]);
  pipdeck.startProvider(resourceId) || process.exit(3);
  for (const presentationId of ['a', 'b']) {
    pipdeck.upsertBitmapPresentation({ resourceId, presentationId, sessionId: 'S', turnId: 't',
      bitmap: control.pictures.png(640, 400) }) || process.exit(4);
  }
  pipdeck.updatePresentationLayout({ sessionId: 'S', viewport: { x: 0, y: 0, width: 1200, height: 800 },
    ownerNativeHandle: owner.handle, zoomFactor: 1, visible: true });
  control.windowServer.windows().length === 2 || process.exit(5);
`;

function run(script) {
  return spawnSync(process.execPath, ['-e', SHOW_CARDS + script], { encoding: 'utf8', timeout: 30000 });
}

for (const [what, script] of [
  ['it falls off the end without handlers', ''],
  ['it exits with handlers set', `
    pipdeck.setHostActionHandler(() => {});
    pipdeck.setPresentationActivityHandler(() => {});
    setTimeout(() => process.exit(0), 50);`],
  ['it exits while the panel fades in', `
    pipdeck.setPresentationActivityHandler(() => {});
    process.exit(0);`],
  ['its handlers were removed by stopHost', `
    pipdeck.setPresentationActivityHandler(() => {});
    pipdeck.stopHost();`],
]) {
  test(`with the host running and cards shown, the process ends cleanly when ${what}`, () => {
    const child = run(script);
    assert.equal(child.signal, null, 'still running after 30 s');
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stderr, '');
  });
}

test('referenced handlers keep the process alive until stopHost', () => {
  const child = spawnSync(process.execPath, ['-e', `${SHOW_CARDS}
    pipdeck.setHostActionHandler(() => {});`], { encoding: 'utf8', timeout: 3000 });
  assert.equal(child.signal, 'SIGTERM', 'exited while a handler was set');
});

test('a handler set in a worker that has ended is never called', async () => {
  startBrowserUse();
  const worker = new Worker(
    `const { parentPort, workerData } = require('node:worker_threads');
     require(workerData).setPresentationActivityHandler(() => parentPort.postMessage('called'));
     parentPort.postMessage('set');`,
    { eval: true, workerData: pipdeckPath },
  );
  const [message] = await once(worker, 'message');
  assert.equal(message, 'set');
  // Its handler keeps the worker alive, as it would the main thread.
  await worker.terminate();
  // The worker's channel is gone: this report must not reach it.
  assert.equal(push({ presentationId: 'after-the-worker', sessionId: 'W' }), true);
  await settle();
  assert.equal(pipdeck.stopHost(), undefined);
  reset();
});

test('a worker that loaded pipdeck first does not take the main thread with it when it ends', () => {
  const child = spawnSync(process.execPath, ['-e', `
    const { Worker } = require('node:worker_threads');
    const pipdeckPath = ${JSON.stringify(pipdeckPath)};
    const worker = new Worker(
      "require(process.argv[2]); require('node:worker_threads').parentPort.postMessage('loaded');" +
      // Alive until terminated: a second loading must find the first one still there.
      'setInterval(() => {}, 1000);',
      { eval: true, argv: [pipdeckPath] });
    worker.once('message', async () => {
      const pipdeck = require(pipdeckPath);
      pipdeck.startHost().state === 'started' || process.exit(3);
      await worker.terminate();
      pipdeck.startHost().state === 'alreadyStarted' || process.exit(4);
      pipdeck.stopHost();
    });`], { encoding: 'utf8', timeout: 30000 });
  assert.equal(child.signal, null, 'still running after 30 s');
  assert.equal(child.status, 0, child.stderr);
});
