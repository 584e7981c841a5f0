// Node's event loop pumps the main run loop: the script thread is the main
// thread, work from other threads reaches it while Node idles, and the
// attachment never keeps the process alive by itself.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { createRequire } from 'node:module';
import { before, test } from 'node:test';
import { Worker } from 'node:worker_threads';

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
