// The cost of PushExternalVideoCapturedFrame for three-plane frames of 1 KB,
// 720p, 1080p and 4K, against a bare addon method that takes the same JSON
// text and Buffer and does nothing with them (the reference addon). The
// bridge hands the Buffer to the engine in place, so its cost should not grow
// with the frame: the last row compares the 4K push with the 1 KB one.
// The stand-in engine's call log is off, so that its own copy is not timed.
// Usage: node bench/media_bridge/push.mjs BUILD_DIR
// ctest runs a few rounds of it (KORVO_BENCH_SMOKE=1); those figures mean nothing.
import { RatioTable, loadBridge, loadReference, loadStandIn, now, percentile, smoke } from './bench_support.mjs';

const TavroElectronBridge = loadBridge();
const tavro = loadStandIn();
const reference = loadReference();

const CALLS = smoke ? 20 : 20_000;
const TRIALS = smoke ? 1 : 9;

const bridge = new TavroElectronBridge();
if (bridge.CreateEngine('{}') !== 0) throw new Error('no engine');
tavro.setRecording(false);

const table = new RatioTable();
const perPush = {};
for (const [name, width, height] of [['1 KB', 32, 22], ['720p', 1280, 720], ['1080p', 1920, 1080],
  ['4K', 3840, 2160]]) {
  const json = JSON.stringify({ trackType: 1, format: 1, width, height, timeStamp: 1700000000000 });
  const frame = Buffer.alloc(width * height * 3 / 2, 1);
  const times = { bridge: [], reference: [] };
  // Median of trials, the two sides taking turns; each trial times a run of calls.
  for (let trial = 0; trial < TRIALS; ++trial) {
    let started = now();
    for (let i = 0; i < CALLS; ++i) {
      if (bridge.PushExternalVideoCapturedFrame(json, frame) !== 0) throw new Error('push refused');
    }
    times.bridge.push((now() - started) / CALLS);
    started = now();
    for (let i = 0; i < CALLS; ++i) reference.takeBuffer(json, frame);
    times.reference.push((now() - started) / CALLS);
  }
  perPush[name] = percentile(times.bridge, 0.5);
  table.add(`push ${name} I420 (${frame.length} B)`, perPush[name], percentile(times.reference, 0.5), 'us');
}
table.add('push 4K against push 1 KB', perPush['4K'], perPush['1 KB'], 'us', { reference: 1.2 });

tavro.reset();
bridge.Destroy();
table.print();
