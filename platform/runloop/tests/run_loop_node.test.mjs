// Node's event loop pumps the main run loop: the script thread is the main
// thread, work from other threads reaches it while Node idles, and the
// attachment never keeps the process alive by itself, nor keeps a worker
// that waits for the main thread from ending with the process.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import { before, describe, mock, test } from 'node:test';
import { Worker } from 'node:worker_threads';

import { runNodeChild } from '../../../tests/support/node_child.mjs';

const addonPath = process.env.KORVO_RUNLOOP_CONTROL_ADDON;
const control = createRequire(import.meta.url)(addonPath);

// The loop holds no reference on Node's loop, so a test that waits for it
// keeps Node alive itself, idle between the ticks of a slow interval.
function whileIdle(start) {
  const keepAlive = setInterval(() => {}, 1000);
  return new Promise(start).finally(() => clearInterval(keepAlive));
}

before(() => {
  assert.equal(control.attach(), true);
  assert.equal(control.isMainThread(), true);
});

test('a block posted from another thread runs on the script thread', async () => {
  const report = await whileIdle((resolve) => control.postFromThread(resolve));
  assert.deepEqual(report, { postedOnMainThread: false, ranOnMainThread: true });
});

test('runSync from another thread waits for the script thread to run the block', async () => {
  const report = await whileIdle((resolve) => control.runSyncFromThread(resolve));
  assert.deepEqual(report, { answered: true, ranOnMainThread: true });
});

test('a timer fires on the script thread, not before its interval', async () => {
  const started = performance.now();
  const report = await whileIdle((resolve) => control.addTimer(30, resolve));
  assert.ok(performance.now() - started >= 29, 'fired early');
  assert.deepEqual(report, { ranOnMainThread: true });
});

test("a backlog of slow blocks is served over several turns of Node's loop", async () => {
  // Each block is busy for longer than one wake-up may run blocks.
  const count = 4;
  control.postBacklog(count, 6);
  const seen = [];
  await new Promise((resolve) => {
    const look = () => {
      seen.push(control.backlogServed());
      if (seen.at(-1) === count) resolve();
      else setImmediate(look);
    };
    setImmediate(look);
  });
  assert.ok(seen.some((served) => served > 0 && served < count), `served at each turn: ${seen}`);
});

// Resolves once `count` backlog blocks have run, watched from a timer (the
// fake timers below hold only setImmediate); fails after `milliseconds`.
// Self-contained: a child node runs its text too.
function backlogServedWithin(addon, count, milliseconds) {
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + milliseconds;
    const look = () => {
      if (addon.backlogServed() === count) resolve();
      else if (Date.now() > deadline) reject(new Error(`${addon.backlogServed()} of ${count} blocks served`));
      else setTimeout(look, 5);
    };
    look();
  });
}

test('a backlog is served while fake timers hold setImmediate, and after they let it go', async () => {
  mock.timers.enable({ apis: ['setImmediate'] });
  try {
    control.postBacklog(4, 6);
    await backlogServedWithin(control, 4, 5000);
  } finally {
    mock.timers.reset();
  }
  control.postBacklog(4, 6);
  await backlogServedWithin(control, 4, 5000);
});

test('a backlog is served where setImmediate never runs its callbacks since before the load', () => {
  assertChildSucceeds(`
    // Replaced before the addon attaches: the attachment keeps this one.
    globalThis.setImmediate = () => ({ unref() {} });
    c.attach() || process.exit(3);
    c.postBacklog(4, 6);
    (${backlogServedWithin})(c, 4, 5000).then(() => process.exit(0), (error) => {
      console.error(error.message);
      process.exit(1);
    });`);
});

test('a worker environment cannot take over the main loop', async () => {
  const worker = new Worker(
    `const { parentPort, workerData } = require('node:worker_threads');
     parentPort.postMessage(require(workerData).attach());`,
    { eval: true, workerData: addonPath },
  );
  const [attached] = await once(worker, 'message');
  assert.equal(attached, false);
});

// Runs `script` in a fresh node with the addon loaded as `c`; it must exit 0.
function assertChildSucceeds(script) {
  const child = spawnSync(
    process.execPath,
    ['-e', `const c = require(${JSON.stringify(addonPath)}); ${script}`],
    { timeout: 20000 },
  );
  assert.equal(child.signal, null, 'still running after 20 s');
  assert.equal(child.status, 0, child.stderr.toString());
}

test('a worker that attached first leaves the main loop to the script thread', () => {
  assertChildSucceeds(`
    const { Worker } = require('node:worker_threads');
    const worker = new Worker(
      "require('node:worker_threads').parentPort.postMessage(require(process.argv[2]).attach())",
      { eval: true, argv: [${JSON.stringify(addonPath)}] });
    worker.once('message', (attached) => {
      attached && process.exit(3);
      worker.once('exit', () => {
        c.attach() || process.exit(4);
        c.isMainThread() || process.exit(5);
        const keepAlive = setInterval(() => {}, 1000);
        c.postFromThread(() => process.exit(0));
      });
    });`);
});

for (const [what, script] of [
  ['nothing is pending', 'c.attach() || process.exit(3);'],
  ['a timer is an hour away', 'c.attach() || process.exit(3); c.addTimer(3600000, () => {});'],
]) {
  test(`the process exits when ${what}`, () => assertChildSucceeds(script));
}

test('later attachments share the first one instead of starting another watcher', () => {
  // The claim lives in the shared run-loop library, so a second call stands
  // for another addon of the process; each watcher would be one more thread.
  assertChildSucceeds(
    `const threads = () => require('node:fs').readdirSync('/proc/self/task').length;
     c.attach() || process.exit(3);
     const attached = threads();
     c.attach() || process.exit(4);
     threads() === attached || process.exit(5);
     c.postFromThread(() => process.exit(0));
     setInterval(() => {}, 1000);`,
  );
});

// Runs `script` in a fresh node with the addon loaded as `c` and a worker
// that waits for the main thread in a loop: shared[0] counts its answers,
// shared[1] those that ran on the main thread. The child must end by itself
// with `status`, its standard error matching `stderr`; answers its output.
async function childWithWaitingWorkerEnds(script, { status = 0, stderr = /^$/ } = {}) {
  const worker = `
    const { workerData: { path, shared } } = require('node:worker_threads');
    const c = require(path);
    for (;;) {
      const ran = c.runSyncHere();
      Atomics.add(shared, 1, ran ? 1 : 0);
      Atomics.add(shared, 0, 1);
      Atomics.notify(shared, 0);
    }`;
  const child = await runNodeChild(`
    const c = require(${JSON.stringify(addonPath)});
    const { Worker } = require('node:worker_threads');
    const shared = new Int32Array(new SharedArrayBuffer(8));
    const worker = new Worker(${JSON.stringify(worker)},
      { eval: true, workerData: { path: ${JSON.stringify(addonPath)}, shared } });
    // Calls \`then\` once the worker has answered \`count\` times.
    const afterAnswers = (count, then) => {
      const timer = setInterval(() => {
        if (Atomics.load(shared, 0) < count) return;
        clearInterval(timer);
        then();
      }, 1);
    };
    ${script}`, { timeout: 30000 });
  assert.equal(child.signal, null, 'still running after 30 s');
  assert.equal(child.status, status, child.stderr);
  assert.match(child.stderr, stderr);
  return child.stdout;
}

// How the main thread ends while the worker waits for it. Node stops and
// joins every worker before its loop turns again.
const ENDINGS = [
  ['calls process.exit()', 'afterAnswers(20, () => process.exit(7));', {}],
  // Unreferenced, the worker keeps nothing alive.
  ['runs out of work', 'worker.unref(); afterAnswers(20, () => { process.exitCode = 7; });', {}],
  ['throws an uncaught exception', "afterAnswers(20, () => { throw new Error('uncaught'); });",
    { status: 1, stderr: /Error: uncaught/ }],
];

// What the script did that the main loop's give-up at 'exit' cannot see.
const EXIT_LISTENERS = [
  ['the main thread attaches from an exit listener', "process.on('exit', () => c.attach());"],
  ['the script removes every exit listener', "c.attach(); process.removeAllListeners('exit');"],
];

describe('a worker waiting for the main thread lets the process end', { concurrency: 3 }, () => {
  for (const [listeners, setUp] of EXIT_LISTENERS) {
    for (const [ending, end, expected] of ENDINGS) {
      test(`when ${listeners} and it ${ending}`, () =>
        childWithWaitingWorkerEnds(setUp + end, { status: 7, ...expected }));
    }
  }

  test('and ends when Node stops it while the main thread is busy', async () => {
    const stdout = await childWithWaitingWorkerEnds(`
      c.attach();
      const threads = () => require('node:fs').readdirSync('/proc/self/task').length;
      afterAnswers(20, () => {
        const before = threads();
        worker.terminate();
        // Busy, the main thread runs no block: the worker ends by itself or not at all.
        for (const deadline = Date.now() + 10000; threads() >= before && Date.now() < deadline;);
        console.log(JSON.stringify({ ended: threads() < before }));
      });`);
    assert.deepEqual(JSON.parse(stdout), { ended: true });
  });

  test('and answers at once when the main thread attached from an exit listener', async () => {
    // A later listener waits for the worker's next answers: none would come
    // while the worker waited for the main thread.
    const stdout = await childWithWaitingWorkerEnds(`
      process.on('exit', () => c.attach());
      process.on('exit', () => {
        const answered = Atomics.load(shared, 0);
        const ranBefore = Atomics.load(shared, 1);
        for (const deadline = Date.now() + 5000; Atomics.load(shared, 0) < answered + 2 && Date.now() < deadline;) {
          Atomics.wait(shared, 0, Atomics.load(shared, 0), 10);
        }
        console.log(JSON.stringify({
          answered: Atomics.load(shared, 0) - answered, ran: Atomics.load(shared, 1) - ranBefore }));
      });
      afterAnswers(20, () => process.exit(7));`, { status: 7 });
    const { answered, ran } = JSON.parse(stdout);
    assert.ok(answered >= 2, 'the worker still waited for the main thread during exit');
    assert.equal(ran, 0);
  });
});
