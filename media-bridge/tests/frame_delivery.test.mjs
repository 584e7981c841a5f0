// Observed frames through the bridge's observers: their JSON, the bytes each
// frame describes (planar rows, dataSize against the sample product, null
// data), the script switching the observers on and off, across engines, and
// a script that falls behind a stream of frames.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { bridgeCounts, bridgeWithEngine, freshStandIn, keepNodeAlive, tavro, until } from './bridge_fixture.mjs';

keepNodeAlive();
const bridges = [];
afterEach(() => freshStandIn(bridges));

function observed() {
  const made = bridgeWithEngine();
  bridges.push(made.bridge);
  assert.equal(made.bridge.SetAudioFrameObserver(true), 0);
  assert.equal(made.bridge.SetVideoFrameObserver(true), 0);
  return made;
}

const pattern = (size, first) => Buffer.from(Array.from({ length: size }, (_, i) => (first + i) & 0xff));

test('audio frames carry their fields and the bytes they describe', async () => {
  const { events } = observed();
  const samples = pattern(1000, 0);
  const exact = (size) => samples.subarray(0, size);
  const base = { numOfSamples: 480, bytesPerSample: 2, numOfChannels: 1, samplesPerSec: 48000,
    timeStamp: -(2n ** 40n), pushSequence: 9, autoGenMute: false, trackType: 5 };
  const cases = [
    ['onCapturedAudioFrame', { ...base, data: exact(960), dataSize: 0 }, 0, 960],
    ['onProcessCapturedAudioFrame', { ...base, data: samples, dataSize: 7 }, 0, 7],
    ['onPublishAudioFrame', { ...base, data: null, dataSize: 7, autoGenMute: true }, 5, 0],
    ['onPlaybackAudioFrame', { ...base, data: exact(40), dataSize: -3, numOfSamples: 10, numOfChannels: 2 }, 0, 40],
    ['onCapturedAudioFrame', { ...base, data: exact(16), dataSize: 0, numOfSamples: 65536, bytesPerSample: 65537 }, 0, 0],
    ['onCapturedAudioFrame', { ...base, data: exact(16), dataSize: 0, numOfSamples: -480 }, 0, 0],
  ];
  for (const [callback, fields] of cases) assert.equal(tavro.fireAudioFrame(callback, fields), true);
  await until(() => events.length === cases.length, 'every audio frame');
  cases.forEach(([callback, fields, trackType, size], i) => {
    const event = events[i];
    assert.equal(event.name, callback);
    assert.equal(event.json, JSON.stringify({ trackType, numOfSamples: fields.numOfSamples,
      bytesPerSample: fields.bytesPerSample, numOfChannels: fields.numOfChannels,
      samplesPerSec: fields.samplesPerSec }).slice(0, -1)
      + `,"timeStamp":-1099511627776,"autoGenMute":${fields.autoGenMute}}`);
    assert.ok(Buffer.isBuffer(event.bytes));
    assert.deepEqual(event.bytes, samples.subarray(0, size), `${callback} #${i}`);
  });
});

test('video frames take their three planes row by row, else their packed bytes', async () => {
  const { events } = observed();
  // Height 5: five rows of Y, two rows (5 / 2) of U and of V.
  const planar = { format: 1, width: 4, height: 5, strideY: 4, strideU: 2, strideV: 3,
    dataY: pattern(20, 0), dataU: pattern(4, 100), dataV: pattern(6, 200), timeStamp: 33 };
  const packed = pattern(12, 50);
  const cases = [
    ['onCapturedVideoFrame', planar, 1, Buffer.concat([planar.dataY, planar.dataU, planar.dataV])],
    ['onPreEncodeVideoFrame', { ...planar, trackType: -4, dataV: null, data: packed, dataSize: 12 }, -4, packed],
    ['onRemoteVideoFrame', { format: 4, trackType: 9, data: packed, dataSize: 5 }, 9, packed.subarray(0, 5)],
    ['onRemoteVideoFrame', { format: 4, data: packed, dataSize: 0 }, 0, Buffer.alloc(0)],
    ['onRemoteVideoFrame', { ...planar, strideU: -2 }, 0, Buffer.alloc(0)],
    ['onRemoteVideoFrame', { format: 2, data: null, dataSize: 12 }, 0, Buffer.alloc(0)],
  ];
  for (const [callback, fields] of cases) assert.equal(tavro.fireVideoFrame(callback, fields), false);
  await until(() => events.length === cases.length, 'every video frame');
  cases.forEach(([callback, fields, trackType, bytes], i) => {
    const event = events[i];
    assert.equal(event.name, callback);
    assert.deepEqual(JSON.parse(event.json), {
      trackType, format: fields.format, width: fields.width ?? 0, height: fields.height ?? 0,
      strideY: fields.strideY ?? 0, strideU: fields.strideU ?? 0, strideV: fields.strideV ?? 0,
      timeStamp: fields.timeStamp ?? 0,
    });
    assert.equal(Object.keys(JSON.parse(event.json)).join(), 'trackType,format,width,height,strideY,strideU,strideV,timeStamp');
    assert.deepEqual(event.bytes, bytes, `${callback} #${i}`);
  });
});

test('frames reach script only while the bridge observer is handed to the engine', async () => {
  const { bridge, events } = observed();
  assert.equal(bridge.SetVideoFrameObserver(false), 0);
  assert.equal(tavro.fireVideoFrame('onCapturedVideoFrame', {}), null);
  assert.equal(bridge.Destroy(), 0);
  assert.equal(bridge.CreateEngine('{}'), 0);
  // A new engine gets no observer until the script hands it one again.
  assert.equal(tavro.fireAudioFrame('onCapturedAudioFrame', {}), false);
  assert.equal(bridge.SetAudioFrameObserver(1), 0);
  assert.equal(tavro.fireAudioFrame('onCapturedAudioFrame', { data: pattern(2, 0), dataSize: 2 }), true);
  await until(() => events.length === 1, 'the frame after the observer returned');
  assert.deepEqual([...events[0].bytes], [0, 1]);
});

test('pushed frames come back through observers the script set and enabled, on this engine only', async () => {
  const { bridge, events } = bridgeWithEngine();
  bridges.push(bridge);
  const planes = pattern(12, 0);
  const push = () => assert.equal(
    bridge.PushExternalVideoCapturedFrame('{"format":1,"width":4,"height":2,"timeStampSec":2}', planes), 0);
  // The media thread is serial: a frame fired after a push arrives after
  // whatever the push brought.
  const marker = async (expected) => {
    const count = events.length;
    assert.equal(tavro.fireVideoFrame('onRemoteVideoFrame', { format: 9, trackType: 77 }), false);
    await until(() => events.length > count && events.at(-1).name === 'onRemoteVideoFrame', 'the marker frame');
    assert.deepEqual(events.slice(count, -1).map((event) => event.name), expected);
  };

  assert.equal(bridge.SetVideoFrameObserver(true), 0);
  push();
  await marker([]);
  assert.equal(bridge.EnableVideoFrameObserver('{"enabled":true,"format":1}'), 0);
  push();
  await marker(['onPreEncodeVideoFrame']);
  const frame = events.at(-2);
  assert.deepEqual(JSON.parse(frame.json),
    { trackType: 1, format: 1, width: 4, height: 2, strideY: 4, strideU: 2, strideV: 2, timeStamp: 2000 });
  assert.deepEqual(frame.bytes, planes);

  assert.equal(bridge.SetAudioFrameObserver(1), 0);
  assert.equal(bridge.EnableAudioFrameObserver('{"enabled":true}'), 0);
  assert.equal(bridge.AddAudioExternalStream('{"streamId":"mic","trackType":3}'), 0);
  assert.equal(bridge.PushAudioExternalStreamData('{"streamId":"mic","numOfSamples":2}', pattern(4, 9)), 0);
  await until(() => events.some((event) => event.name === 'onPublishAudioFrame'), 'the published samples');
  const samples = events.find((event) => event.name === 'onPublishAudioFrame');
  assert.equal(JSON.parse(samples.json).trackType, 3);
  assert.deepEqual(samples.bytes, pattern(4, 9));

  assert.equal(bridge.EnableVideoFrameObserver('{"enabled":1}'), 0);
  push();
  await marker([]);
  assert.deepEqual(tavro.observers(), { audioSet: true, audioEnabled: true, videoSet: true, videoEnabled: false });

  // A new engine gets neither observer until the script hands them again.
  assert.equal(bridge.Destroy(), 0);
  assert.equal(bridge.CreateEngine('{}'), 0);
  assert.deepEqual(tavro.observers(), { audioSet: false, audioEnabled: false, videoSet: false, videoEnabled: false });
  assert.equal(bridge.EnableVideoFrameObserver('{"enabled":true}'), 0);
  push();
  assert.equal(tavro.fireVideoFrame('onRemoteVideoFrame', {}), null);
  assert.equal(bridge.SetVideoFrameObserver('yes'), 0);
  push();
  await marker(['onPreEncodeVideoFrame']);
});

// What frames may hold while they wait for the script.
const FRAME_ROOM = 16 * 1024 * 1024;

test('a script that falls behind gets the newest frames, every event beside them, and a count of the rest', async () => {
  const { events } = observed();
  const dropped = bridgeCounts().framesDropped;
  const width = 1920;
  const height = 1080;
  const size = width * height * 3 / 2;
  const frame = { format: 1, width, height, strideY: width, strideU: width / 2, strideV: width / 2,
    dataY: Buffer.alloc(width * height, 1), dataU: Buffer.alloc(width * height / 4, 2),
    dataV: Buffer.alloc(width * height / 4, 3) };
  const count = 40;
  // The script thread stays in this loop, so nothing is delivered before it
  // ends: frame i goes just before event i.
  for (let i = 0; i < count; ++i) {
    assert.equal(tavro.fireVideoFrame('onCapturedVideoFrame', { ...frame, timeStamp: i }), false);
    assert.equal(tavro.fire('onError', { code: i }), true);
  }
  await until(() => events.filter(({ name }) => name === 'onError').length === count, 'every event');
  const frames = events.filter(({ name }) => name === 'onCapturedVideoFrame');
  assert.ok(frames.length >= 1, 'the newest frame arrives');
  assert.ok(frames.length * size <= FRAME_ROOM, `${frames.length} frames of ${size} bytes waited`);
  const first = count - frames.length;
  const order = events.map(({ name, json }) => (name === 'onError'
    ? `event ${JSON.parse(json).code}` : `frame ${JSON.parse(json).timeStamp}`));
  assert.deepEqual(order.filter((what) => what.startsWith('event')),
    Array.from({ length: count }, (_, i) => `event ${i}`));
  assert.deepEqual(order.filter((what) => what.startsWith('frame')),
    Array.from({ length: frames.length }, (_, i) => `frame ${first + i}`));
  // A frame comes in the call of an older one it stands for: never after the
  // events sent after it.
  for (let i = first; i < count; ++i) assert.ok(order.indexOf(`frame ${i}`) < order.indexOf(`event ${i}`), `frame ${i}`);
  for (const { bytes } of frames) assert.equal(bytes.length, size);
  assert.equal(bridgeCounts().framesDropped - dropped, first);
});
