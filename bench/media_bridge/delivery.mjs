// Media bridge delivery costs, each against two floors measured in the same
// run: a bare thread-safe-function call that carries nothing, and one that
// carries what the bridge must hand over (the event's name, a JSON text of the
// bridge's length and, for frames, a Buffer copied from bytes the sending
// thread filled). Figures: event latency from an engine thread to the script
// callback, time per event when 1 or 8 engine threads fire at once, and the
// cost of delivering 720p and 1080p I420 frames (where the bare floor is the
// bare round trip plus two memcpys of the frame). Beside them, how long the
// script thread's OnEvent and UnEvent take while 8 engine threads storm,
// against the same calls with the engine quiet.
// Usage: node bench/media_bridge/delivery.mjs BUILD_DIR
// The allocator's regime shows in the header: run it also with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=131072 and =33554432.
// ctest runs a few rounds of it (KORVO_BENCH_SMOKE=1, the addons named by the
// environment) so that it keeps working; those figures mean nothing.
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { Worker } from 'node:worker_threads';

import {
  RatioTable, STAND_IN, addonPath, loadBridge, loadReference, loadStandIn, now, percentile, smoke,
} from './bench_support.mjs';

const TavroElectronBridge = loadBridge();
const tavro = loadStandIn();
const reference = loadReference();

const ROUNDS = smoke ? 20 : 5000;
const STORM = smoke ? 100 : 25_000;
const TRIALS = smoke ? 1 : 7;
const FRAMES = smoke ? 2 : 300;
const REGISTERING_MS = smoke ? 100 : 3000;
// Each storm of the registration figures: per thread, about a second's worth.
const STORM_BURST = smoke ? 1000 : 500_000;

// The callback under test resolves whoever waits for the next `count` calls.
let pending = 0;
let wake = null;
const arrived = () => {
  if (--pending === 0 && wake) wake();
};
const expect = (count) => {
  pending = count;
  return new Promise((done) => { wake = done; });
};

const bridge = new TavroElectronBridge();
if (bridge.CreateEngine('{}') !== 0) throw new Error('no engine');
bridge.OnEvent('call_back_with_event', arrived);
reference.open(arrived);
const keepAlive = setInterval(() => {}, 1000);

const SIDES = ['bridge', 'bare', 'args'];
const table = new RatioTable(['bare', 'args']);
const figures = () => Object.fromEntries(SIDES.map((side) => [side, []]));
const percentiles = (times, p) => SIDES.map((side) => percentile(times[side], p));

// Latency: one event at a time, the three sides taking turns, each handed to
// the engine's event thread (the reference's pings need the live engine).
const sent = (done) => { if (!done) throw new Error('no engine to send from'); };
const latency = figures();
for (let round = 0; round < ROUNDS; ++round) {
  const fields = { code: round, message: 'latency' };
  const json = JSON.stringify(fields);
  const send = {
    bridge: () => sent(tavro.fire('onError', fields)),
    bare: () => sent(reference.ping()),
    args: () => sent(reference.ping('onError', json)),
  };
  for (const side of SIDES) {
    const delivered = expect(1);
    const started = now();
    send[side]();
    await delivered;
    latency[side].push(now() - started);
  }
}
for (const [label, p] of [['p50', 0.5], ['p99', 0.99]]) {
  const [bridgeTime, ...floors] = percentiles(latency, p);
  table.add(`event latency ${label}`, bridgeTime, floors, 'us', label === 'p50' ? { bare: 1.5 } : {});
}

// Throughput: every thread fires its share at once, timed to the last call;
// the sides take turns, and each keeps its median trial. The bridge's events
// are onError with thread index as message.
const stormJson = JSON.stringify({ code: STORM - 1, message: '0' });
for (const threads of [1, 8]) {
  const perEvent = figures();
  const storm = {
    bridge: () => tavro.fireStorm(threads, STORM),
    bare: () => reference.storm(threads, STORM),
    args: () => reference.storm(threads, STORM, 'onError', stormJson),
  };
  for (let trial = 0; trial < TRIALS; ++trial) {
    for (const side of SIDES) {
      const delivered = expect(threads * STORM);
      const started = now();
      storm[side]();
      await delivered;
      perEvent[side].push((now() - started) / (threads * STORM));
    }
  }
  const [bridgeTime, ...floors] = percentiles(perEvent, 0.5);
  table.add(`${threads} thread(s), time per event (${Math.round(1e6 / bridgeTime)} events/s)`,
    bridgeTime, floors, 'us', { args: 1.3 });
}

// Frames, one at a time as a script that keeps up receives them, handed to
// the engine in place (the control addon copies nothing). The bare floor is
// the bare round trip (the latency median above) and two copies of the frame
// into memory already touched. Minor page faults are counted around each
// delivery, the script thread's (its Buffer copy) apart from the other
// threads' (the sending side's copy, and whatever V8's own threads touch).
const plane = (size, first) => Buffer.alloc(size, first);
const scriptThreadFaults = () => {
  const stat = readFileSync('/proc/thread-self/stat', 'latin1');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[7]);
};
const faults = () => {
  const script = scriptThreadFaults();
  return { script, other: process.resourceUsage().minorPageFault - script };
};
const faultRows = [];
bridge.SetVideoFrameObserver(true);
for (const [name, width, height] of [['720p', 1280, 720], ['1080p', 1920, 1080]]) {
  const frame = { format: 1, width, height, strideY: width, strideU: width / 2, strideV: width / 2, inPlace: true,
    dataY: plane(width * height, 1), dataU: plane(width * height / 4, 2), dataV: plane(width * height / 4, 3) };
  const json = JSON.stringify({ trackType: 1, format: 1, width, height, strideY: width, strideU: width / 2,
    strideV: width / 2, timeStamp: 0 });
  const size = width * height * 3 / 2;
  const send = {
    bridge: () => tavro.fireVideoFrame('onCapturedVideoFrame', frame),
    args: () => reference.frame('onCapturedVideoFrame', json, size),
  };
  const perFrame = { bridge: [], args: [] };
  const faulted = { bridge: { script: 0, other: 0 }, args: { script: 0, other: 0 } };
  for (let round = 0; round < FRAMES; ++round) {
    for (const side of ['bridge', 'args']) {
      const before = faults();
      const delivered = expect(1);
      const started = now();
      send[side]();
      await delivered;
      perFrame[side].push(now() - started);
      const after = faults();
      for (const thread of ['script', 'other']) faulted[side][thread] += after[thread] - before[thread];
    }
  }
  const bare = percentile(latency.bare, 0.5) + reference.memcpyTwice(size, FRAMES) / 1e3;
  table.add(`${name} I420 frame (${size} B)`, percentile(perFrame.bridge, 0.5),
    [bare, percentile(perFrame.args, 0.5)], 'us', { args: 1.3 });
  const perRound = (count) => Math.round(count / FRAMES);
  faultRows.push({ frame: name, pages: Math.ceil(size / 4096),
    'bridge, script thread': perRound(faulted.bridge.script), 'bridge, others': perRound(faulted.bridge.other),
    'args, script thread': perRound(faulted.args.script), 'args, others': perRound(faulted.args.other) });
}

// Registration while the engine storms: a Worker keeps 8 engine threads
// firing (fireStorm returns only once they are done, so it cannot run on the
// script thread), while the script thread unregisters and registers its
// callback every 5 ms, timing each call; then the same calls with the engine
// quiet. The events of the storm go to a callback that only counts them.
const STORMING = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { tavro } = require(workerData.standIn);
  parentPort.postMessage('storming');
  while (Atomics.load(workerData.stop, 0) === 0) tavro.fireStorm(8, workerData.burst);
`;
let stormEvents = 0;
const counting = () => { stormEvents += 1; };
async function registrationWaits(storming) {
  const stop = new Int32Array(new SharedArrayBuffer(4));
  const worker = storming
    ? new Worker(STORMING, { eval: true, workerData: { standIn: addonPath(...STAND_IN), stop, burst: STORM_BURST } })
    : null;
  if (worker) await new Promise((resolve) => worker.once('message', resolve));
  const waits = [];
  for (const end = now() + REGISTERING_MS * 1e3; now() < end; await sleep(5)) {
    for (const change of [() => bridge.UnEvent('call_back_with_event'),
      () => bridge.OnEvent('call_back_with_event', counting)]) {
      const started = now();
      change();
      waits.push(now() - started);
    }
  }
  if (worker) {
    Atomics.store(stop, 0, 1);
    await new Promise((resolve) => worker.once('exit', resolve));
  }
  return waits;
}
const registering = new RatioTable(['quiet']);
const quiet = await registrationWaits(false);
const stormed = await registrationWaits(true);
for (const [label, p] of [['p99', 0.99], ['max', 1]]) {
  registering.add(`OnEvent/UnEvent ${label}, 8 threads storming`, percentile(stormed, p),
    [percentile(quiet, p)], 'us');
}

clearInterval(keepAlive);
reference.close();
bridge.Destroy();
console.log(`allocator: ${process.env.GLIBC_TUNABLES ?? 'default'}`);
table.print();
console.log('minor page faults per frame delivered');
console.table(faultRows);
console.log(`the script thread registering every 5 ms (${stormed.length} calls, ${stormEvents} storm events delivered)`);
registering.print();
