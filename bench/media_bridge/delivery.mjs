// Media bridge delivery costs, each against a floor measured in the same run:
// event latency from an engine thread to the script callback and events per
// second (against a bare thread-safe-function round trip), and the cost of
// delivering 720p and 1080p I420 frames (against that round trip and two
// memcpys of their size).
// Usage: node bench/media_bridge/delivery.mjs BUILD_DIR
// ctest runs a few rounds of it (KORVO_BENCH_SMOKE=1, the addons named by the
// environment) so that it keeps working; those figures mean nothing.
import { RatioTable, loadBridge, loadReference, loadStandIn, now, percentile, smoke } from './bench_support.mjs';

const TavroElectronBridge = loadBridge();
const tavro = loadStandIn();
const reference = loadReference();

const ROUNDS = smoke ? 20 : 5000;
const STORM = smoke ? 100 : 25_000;
const TRIALS = smoke ? 1 : 7;
const FRAMES = smoke ? 2 : 300;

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

const table = new RatioTable();

// Latency: one event at a time, the two sides taking turns.
const latency = { bridge: [], reference: [] };
for (let round = 0; round < ROUNDS; ++round) {
  for (const side of ['bridge', 'reference']) {
    const delivered = expect(1);
    const started = now();
    if (side === 'bridge') tavro.fire('onError', { code: round, message: 'latency' });
    else reference.ping();
    await delivered;
    latency[side].push(now() - started);
  }
}
for (const [label, p] of [['p50', 0.5], ['p99', 0.99]]) {
  table.add(`event latency ${label}`, percentile(latency.bridge, p), percentile(latency.reference, p), 'us',
    label === 'p50' ? 1.5 : undefined);
}

// Throughput: every thread fires its share at once, timed to the last call;
// the two sides take turns, and each keeps its median trial.
for (const threads of [1, 8]) {
  const perEvent = { bridge: [], reference: [] };
  for (let trial = 0; trial < TRIALS; ++trial) {
    for (const side of ['bridge', 'reference']) {
      const delivered = expect(threads * STORM);
      const started = now();
      if (side === 'bridge') tavro.fireStorm(threads, STORM);
      else reference.storm(threads, STORM);
      await delivered;
      perEvent[side].push((now() - started) / (threads * STORM));
    }
  }
  const bridgeTime = percentile(perEvent.bridge, 0.5);
  table.add(`${threads} thread(s), time per event (${Math.round(1e6 / bridgeTime)} events/s)`,
    bridgeTime, percentile(perEvent.reference, 0.5), 'us', 1.5);
}

// Frames, one at a time as a script that keeps up receives them, handed to
// the engine in place (the control addon copies nothing). The reference is
// what such a delivery cannot do without: a bare round trip (the latency
// median above) and two copies of the frame. Medians, the sides taking turns.
const plane = (size, first) => Buffer.alloc(size, first);
const roundTrip = percentile(latency.reference, 0.5);
bridge.SetVideoFrameObserver(true);
for (const [name, width, height] of [['720p', 1280, 720], ['1080p', 1920, 1080]]) {
  const frame = { format: 1, width, height, strideY: width, strideU: width / 2, strideV: width / 2, inPlace: true,
    dataY: plane(width * height, 1), dataU: plane(width * height / 4, 2), dataV: plane(width * height / 4, 3) };
  const size = width * height * 3 / 2;
  const perFrame = { bridge: [], reference: [] };
  for (let round = 0; round < FRAMES; ++round) {
    const delivered = expect(1);
    const started = now();
    tavro.fireVideoFrame('onCapturedVideoFrame', frame);
    await delivered;
    perFrame.bridge.push(now() - started);
    perFrame.reference.push(roundTrip + reference.memcpyTwice(size, 1) / 1e3);
  }
  table.add(`${name} I420 frame (${size} B)`, percentile(perFrame.bridge, 0.5),
    percentile(perFrame.reference, 0.5), 'us', 2);
}

clearInterval(keepAlive);
reference.close();
bridge.Destroy();
table.print();
