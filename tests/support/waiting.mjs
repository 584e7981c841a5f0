// Waiting helpers for the node suites: work of the addons reaches script
// through Node's own queue, so a suite lets the loop turn rather than block.
import assert from 'node:assert/strict';
import { setImmediate as tick, setTimeout as delay } from 'node:timers/promises';

// Lets Node's loop turn until `condition` holds; fails after 10 s.
export async function until(condition, what) {
  const deadline = performance.now() + 10000;
  while (!condition()) {
    assert.ok(performance.now() < deadline, `no ${what} within 10 s`);
    await delay(2);
  }
}

// Lets calls already queued for script drain, then a little more.
export async function drainQueuedCalls() {
  for (let i = 0; i < 5; i += 1) await tick();
  await delay(20);
}
