// A process that loads pipdeck ends cleanly: with the host running and cards
// on screen, through process.exit with handlers set or on its own without
// them, and with no leak reported. A worker's handler goes with the worker. A
// worker that loaded pipdeck before the main thread did waits for nobody,
// reaches the host once the main thread has loaded it, and leaves the main
// thread working when it ends. Nor does a worker's call wait for a main
// thread that has begun to exit, however that thread came to serve the main
// loop and whatever became of its 'exit' listeners; the main thread's own
// calls still act then.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { describe, test } from 'node:test';
import { Worker } from 'node:worker_threads';

import { runNodeChild } from '../../../../../tests/support/node_child.mjs';
import {
  BROWSER_USE, controlPath, pipdeckPath, pipdeck, pressportPath, push, remove, reset, settle, startBrowserUse, until,
} from './pipdeck_fixture.mjs';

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

test('a handler set in a worker is called while the worker lives and never once it has ended', async () => {
  startBrowserUse();
  // Shared memory outlives the worker: the count is read after its end.
  const calls = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(
    `const { parentPort, workerData: { path, calls } } = require('node:worker_threads');
     require(path).setPresentationActivityHandler(() => Atomics.add(calls, 0, 1));
     parentPort.postMessage('set');`,
    { eval: true, workerData: { path: pipdeckPath, calls } },
  );
  const [message] = await once(worker, 'message');
  assert.equal(message, 'set');
  assert.equal(push({ presentationId: 'while-the-worker-lives', sessionId: 'W' }), true);
  await until(() => Atomics.load(calls, 0) === 1, "the worker's handler to be called");
  // Its handler keeps the worker alive, as it would the main thread.
  await worker.terminate();
  // The worker's channel is gone: these reports reach nothing.
  assert.equal(push({ presentationId: 'after-the-worker', sessionId: 'X' }), true);
  assert.equal(remove('while-the-worker-lives'), true);
  await settle();
  assert.equal(Atomics.load(calls, 0), 1);
  assert.equal(pipdeck.stopHost(), undefined);
  reset();
});

// Runs `script` in a fresh node and answers what it printed, one JSON value a
// line; the child must end by itself, cleanly and with `status`.
async function runChild(script, status = 0) {
  const child = await runNodeChild(script, { timeout: 30000 });
  assert.equal(child.signal, null, 'still running after 30 s');
  assert.equal(child.status, status, child.stderr);
  assert.equal(child.stderr, '');
  return child.stdout.split('\n').filter((line) => line).map((line) => JSON.parse(line));
}

// Prints a worker's answers; undefined, which JSON has not, as "undefined".
const PRINT = `(answers) => console.log(JSON.stringify(answers, (key, value) => value ?? String(value)))`;

const NO_MAIN_THREAD = { state: 'unavailable', reason: 'main-thread-unavailable' };

test('in a process where only a worker loaded pipdeck, every call answers at once and the process ends', async () => {
  const [answers] = await runChild(`
    const { Worker } = require('node:worker_threads');
    new Worker(\`
      const { parentPort, workerData: [path, resourceId] } = require('node:worker_threads');
      const p = require(path);
      const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      // Each with arguments that pass its checks, so that each asks for the main thread.
      parentPort.postMessage({
        // Set first: their channels would keep the worker alive until stopHost.
        setHostActionHandler: p.setHostActionHandler(() => {}),
        setPresentationActivityHandler: p.setPresentationActivityHandler(() => {}),
        startHost: p.startHost(),
        startProvider: p.startProvider(resourceId),
        getProviderStatus: p.getProviderStatus(resourceId),
        stopProvider: p.stopProvider(resourceId),
        configureHost: p.configureHost({ closeTurnLabel: 'Close', moreLabel: 'More' }),
        updatePresentationLayout: p.updatePresentationLayout({ sessionId: 'S',
          viewport: { x: 0, y: 0, width: 1200, height: 800 }, ownerNativeHandle: Buffer.alloc(8), visible: true }),
        clearPresentationLayout: p.clearPresentationLayout('S'),
        setSessionHidden: p.setSessionHidden('S', true),
        setMenuOpen: p.setMenuOpen('S', true),
        upsertBitmapPresentation: p.upsertBitmapPresentation({ resourceId, presentationId: 'p', sessionId: 'S',
          turnId: 't', bitmap: png }),
        removeBitmapPresentation: p.removeBitmapPresentation({ resourceId, presentationId: 'p' }),
        stopHost: p.stopHost(),
      });\`, { eval: true, workerData: [${JSON.stringify(pipdeckPath)}, ${JSON.stringify(BROWSER_USE)}] })
      .on('message', ${PRINT});`);
  assert.deepEqual(answers, {
    setHostActionHandler: 'undefined',
    setPresentationActivityHandler: 'undefined',
    startHost: NO_MAIN_THREAD,
    startProvider: { state: 'unavailable', reason: 'unsupported-provider' },
    getProviderStatus: { state: 'degraded', reason: 'unsupported-provider', recoverable: false },
    stopProvider: 'undefined',
    configureHost: 'undefined',
    updatePresentationLayout: 'undefined',
    clearPresentationLayout: 'undefined',
    setSessionHidden: 'undefined',
    setMenuOpen: 'undefined',
    upsertBitmapPresentation: false,
    removeBitmapPresentation: false,
    stopHost: 'undefined',
  });
});

test('a worker that loaded pipdeck first reaches the host once the main thread has loaded it, and leaves it working', async () => {
  const answers = await runChild(`
    const { Worker } = require('node:worker_threads');
    const pipdeckPath = ${JSON.stringify(pipdeckPath)};
    const print = ${PRINT};
    const worker = new Worker(
      "const { parentPort } = require('node:worker_threads');" +
      'const pipdeck = require(process.argv[2]);' +
      'parentPort.postMessage(pipdeck.startHost());' +
      // Alive until terminated: a second loading must find the first one still there.
      "parentPort.on('message', () => parentPort.postMessage(pipdeck.getProviderStatus(process.argv[3])));",
      { eval: true, argv: [pipdeckPath, ${JSON.stringify(BROWSER_USE)}] });
    worker.once('message', (beforeTheMainThread) => {
      print(beforeTheMainThread);
      const pipdeck = require(pipdeckPath);
      print(pipdeck.startHost());
      worker.postMessage('again');
      worker.once('message', async (fromTheWorker) => {
        print(fromTheWorker);
        await worker.terminate();
        print(pipdeck.startHost());
        pipdeck.stopHost();
      });
    });`);
  assert.deepEqual(answers, [
    NO_MAIN_THREAD, { state: 'started' }, { state: 'idle', recoverable: true }, { state: 'alreadyStarted' },
  ]);
});

// A child whose main thread runs `load` (by default: loads pipdeck and starts
// the host), then runs `main` with a worker that runs `work`. All three see
// `shared`, an Int32Array of four in shared memory, and `resourceId`; `load`
// and `main` see `pipdeckPath`, `work` pipdeck as `p`.
function withWorker(work, main, load = 'require(pipdeckPath).startProvider(resourceId);') {
  const workerSource = `
    const { workerData: { pipdeckPath, resourceId, shared } } = require('node:worker_threads');
    const p = require(pipdeckPath);
    ${work}`;
  return `
    const { Worker } = require('node:worker_threads');
    const shared = new Int32Array(new SharedArrayBuffer(16));
    const pipdeckPath = ${JSON.stringify(pipdeckPath)};
    const resourceId = ${JSON.stringify(BROWSER_USE)};
    ${load}
    const worker = new Worker(${JSON.stringify(workerSource)},
      { eval: true, workerData: { pipdeckPath, resourceId, shared } });
    ${main}`;
}

// Main-thread script that runs `then` once shared[index] has reached `count`.
const whenShared = (index, count, then) => `
  const timer = setInterval(() => {
    if (Atomics.load(shared, ${index}) < ${count}) return;
    clearInterval(timer);
    ${then}
  }, 1);`;

// Calls for ever; shared[0] counts the answers.
const CALLING = 'for (;;) { p.getProviderStatus(resourceId); Atomics.add(shared, 0, 1); }';

for (const [what, main] of [
  ['the main thread calls process.exit()', whenShared(0, 20, 'process.exit(7);')],
  // Unreferenced, the worker keeps nothing alive.
  ['the main thread runs out of work', `worker.unref(); ${whenShared(0, 20, 'process.exitCode = 7;')}`],
]) {
  test(`a worker calling pipdeck in a loop lets the process end when ${what}`, () =>
    runChild(withWorker(CALLING, main), 7));
}

// Ways of loading that pipdeck's give-up of the main loop at 'exit' cannot
// see; the run loop's own suite takes each through every way of ending.
describe('a worker calling pipdeck in a loop lets process.exit() end the process', { concurrency: 3 }, () => {
  for (const [what, load] of [
    ['pipdeck is first loaded on the main thread in an exit listener',
      "process.on('exit', () => require(pipdeckPath).stopHost());"],
    ['pressport is first loaded on the main thread in an exit listener',
      `process.on('exit', () => require(${JSON.stringify(pressportPath)}));`],
    ['the script removed every exit listener after loading pipdeck',
      "require(pipdeckPath).startProvider(resourceId); process.removeAllListeners('exit');"],
  ]) {
    test(`when ${what}`, () => runChild(withWorker(CALLING, whenShared(0, 20, 'process.exit(7);'), load), 7));
  }
});

test('a worker that calls once the main thread has begun to exit has its no-op answer at once', async () => {
  // The worker prints for itself: the main thread relays nothing while it exits.
  const answers = await runChild(withWorker(`
    const print = () => require('node:fs').writeSync(1, JSON.stringify(p.getProviderStatus(resourceId)) + '\\n');
    print();
    Atomics.store(shared, 1, 1);
    Atomics.wait(shared, 2, 0);
    print();
    Atomics.store(shared, 3, 1);
    Atomics.notify(shared, 3);`, whenShared(1, 1, 'process.exit(7);'), `
    // Set before pipdeck is loaded, yet called after pipdeck's own listener.
    process.on('exit', () => {
      Atomics.store(shared, 2, 1);
      Atomics.notify(shared, 2);
      Atomics.wait(shared, 3, 0);
    });
    require(pipdeckPath).startProvider(resourceId);`), 7);
  assert.deepEqual(answers, [
    { state: 'connected', recoverable: true },
    { state: 'degraded', reason: 'unsupported-provider', recoverable: false },
  ]);
});

test("the main thread's own calls still act once its exit has begun", async () => {
  const [duringExit] = await runChild(`${SHOW_CARDS}
    process.on('exit', () => {
      const status = pipdeck.getProviderStatus(resourceId);
      pipdeck.stopHost();
      const windows = control.windowServer.windows().length;
      console.log(JSON.stringify({ status, windows, restarted: pipdeck.startHost() }));
      pipdeck.stopHost();
    });`);
  assert.deepEqual(duringExit, {
    status: { state: 'connected', recoverable: true }, windows: 1, restarted: { state: 'started' },
  });
});
