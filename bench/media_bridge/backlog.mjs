// What the media bridge holds for a script that stalls: the script thread is
// held for a while (10 s) as the engine goes on, with 8 engine threads firing
// events as fast as they can, or with one 1080p I420 frame stream at 30 frames
// a second. Each case runs in a process of its own and reports the resident
// memory at the end of the stall and its peak beside the reference, the same
// process's resident memory just before the stall; then what was delivered
// once the script thread ran again, and what the bridge let go.
// Usage: node bench/media_bridge/backlog.mjs BUILD_DIR [stall seconds]
// The engine side stops firing early, and says so, should the process pass
// 4 GB (a bridge that holds everything for the script would pass it).
// ctest runs it with a short stall (KORVO_BENCH_SMOKE=1) so that it keeps
// working; those figures mean nothing.
import { fork } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { Worker } from 'node:worker_threads';

import { BRIDGE, STAND_IN, addonPath, loadBridge, loadStandIn, smoke } from './bench_support.mjs';

const stallSeconds = Number(process.argv[3]);
const STALL_MS = smoke ? 300 : (Number.isFinite(stallSeconds) ? stallSeconds : 10) * 1000;
const RESIDENT_CAP = 4 * 1024 * 1024 * 1024;
const CASES = {
  'event storm, 8 threads': { events: true },
  '1080p frames, 30 a second': { events: false },
};

const MB = 1024 * 1024;
const peakResident = () => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync('/proc/self/status', 'latin1'))[1]) * 1024;

// On the engine's side, from a Worker while the script thread is held: fire
// for STALL_MS, note the resident memory, then let the script thread go.
const ENGINE = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { tavro } = require(workerData.standIn);
  const { events, stallMs, held, cap } = workerData;
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const [width, height] = [1920, 1080];
  const frame = { format: 1, width, height, strideY: width, strideU: width / 2, strideV: width / 2, inPlace: true,
    dataY: Buffer.alloc(width * height, 1), dataU: Buffer.alloc(width * height / 4, 2),
    dataV: Buffer.alloc(width * height / 4, 3) };
  const end = Date.now() + stallMs;
  let fired = 0;
  let capped = false;
  for (let next = Date.now(); Date.now() < end && !capped; capped = process.memoryUsage.rss() > cap) {
    if (events) {
      tavro.fireStorm(8, 20000);
      fired += 8 * 20000;
    } else {
      tavro.fireVideoFrame('onCapturedVideoFrame', { ...frame, timeStamp: fired++ });
      next += 1000 / 30;
      Atomics.wait(pause, 0, 0, Math.max(0, next - Date.now()));
    }
  }
  parentPort.postMessage({ fired, capped, resident: process.memoryUsage.rss() });
  Atomics.store(held, 0, 1);
  Atomics.notify(held, 0);
`;

async function runCase(name) {
  const { events = false } = CASES[name];
  const TavroElectronBridge = loadBridge();
  const tavro = loadStandIn();
  const bridge = new TavroElectronBridge();
  if (bridge.CreateEngine('{}') !== 0) throw new Error('no engine');
  let delivered = 0;
  let lastDelivered = 0;
  bridge.OnEvent('call_back_with_event', () => {
    delivered += 1;
    lastDelivered = performance.now();
  });
  if (!events) bridge.SetVideoFrameObserver(true);
  const keepAlive = setInterval(() => {}, 1000);
  const held = new Int32Array(new SharedArrayBuffer(4));
  const worker = new Worker(ENGINE, { eval: true,
    workerData: { standIn: addonPath(...STAND_IN), events, stallMs: STALL_MS, held, cap: RESIDENT_CAP } });
  const report = new Promise((resolve) => worker.once('message', resolve));
  await new Promise((resolve) => worker.once('online', resolve));
  const before = process.memoryUsage.rss();
  // The script thread is held here until the engine side has noted what the
  // stall cost.
  Atomics.wait(held, 0, 0);
  const resumed = performance.now();
  const { fired, capped, resident } = await report;
  // Drained once nothing more has arrived for 200 ms.
  while (performance.now() - Math.max(resumed, lastDelivered) < 200) await sleep(10);
  // A build from before the counts has no reader of them.
  const counts = tavro.bridgeCounts?.(addonPath(...BRIDGE));
  process.send({ name, before, resident, capped, peak: peakResident(), fired, delivered,
    drainedMs: Math.max(0, lastDelivered - resumed), counts });
  clearInterval(keepAlive);
  bridge.Destroy();
}

if (process.argv.includes('--case')) {
  await runCase(process.argv[process.argv.indexOf('--case') + 1]);
} else {
  const rows = [];
  for (const name of Object.keys(CASES)) {
    const child = fork(fileURLToPath(import.meta.url), [...process.argv.slice(2), '--case', name]);
    const [row] = await Promise.all([new Promise((resolve) => child.once('message', resolve)),
      new Promise((resolve, reject) => child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`${name}: exit ${code}`)))))]);
    rows.push({
      case: row.name,
      'RSS before (MB)': (row.before / MB).toFixed(0),
      'RSS after the stall (MB)': `${(row.resident / MB).toFixed(0)}${row.capped ? ' (stopped at the cap)' : ''}`,
      'after/before': (row.resident / row.before).toFixed(2),
      'peak RSS (MB)': (row.peak / MB).toFixed(0),
      fired: row.fired,
      delivered: row.delivered,
      'drained in (ms)': row.drainedMs.toFixed(0),
      'frames dropped': row.counts?.framesDropped ?? 'n/a',
      'events refused': row.counts?.eventsRefused ?? 'n/a',
    });
  }
  console.log(`the script thread held ${STALL_MS / 1000} s`);
  console.table(rows);
}
