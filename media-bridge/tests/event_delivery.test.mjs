// Engine events through the bridge to the script callback: every event name
// with its exact JSON, Buffers for the events with bytes, receiver undefined,
// registration and removal order, and concurrent engine threads.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { afterEach, test } from 'node:test';

import {
  CALLBACK_KEY, TavroElectronBridge, bridgeCounts, bridgeWithEngine, freshStandIn, keepNodeAlive, tavro, until,
} from './bridge_fixture.mjs';

keepNodeAlive();
const bridges = [];
afterEach(() => freshStandIn(bridges));

function recording() {
  const made = bridgeWithEngine();
  bridges.push(made.bridge);
  return made;
}

const MEDIA = { trackType: -1, bitrate: 4294967295, bytes: 18446744073709551615n, level: 3000000000, renderFps: 2147483648 };
const MEDIA_OUT = '"trackType":-1,"bitrate":4294967295,"bytes":18446744073709551615';

const EVENTS = [
  ['onError', { code: -7, message: 'say "hi" \\ \u0001\u001f\t\n\r\b\f/ \u00e9' },
    '{"code":-7,"message":"say \\"hi\\" \\\\ \\u0001\\u001F\\t\\n\\r\\b\\f/ \u00e9"}'],
  ['onWarning', { code: 2147483647, message: null }, '{"code":2147483647,"message":""}'],
  ['onConnectionStatusChange', { status: 2 }, '{"status":2}'],
  ['onStats', {}, '{"audioPublishStats":[],"audioSubscribeStats":[],"videoPublishStats":[],'
    + '"videoSubscribeStats":[],"dataMsgPublishStats":[],"dataMsgSubscribeStats":[]}'],
  ['onStats', {
    audioPublish: [MEDIA], audioSubscribe: [MEDIA], videoPublish: [MEDIA], videoSubscribe: [MEDIA],
    dataMsgPublish: [{ trackType: 5, bitrate: 2147483648, bytes: 1 }], dataMsgSubscribe: 3,
    network: { sendBitrate: 4294967295, sendBytes: 2n ** 63n, recvBitrate: 1, recvBytes: 2, loss: 3, rtt: 4 },
  }, `{"audioPublishStats":[{${MEDIA_OUT},"encodeVolume":3000000000}],`
    + `"audioSubscribeStats":[{${MEDIA_OUT},"playVolume":3000000000}],`
    + `"videoPublishStats":[{${MEDIA_OUT},"encodeFps":3000000000}],`
    + `"videoSubscribeStats":[{${MEDIA_OUT},"decodeFps":3000000000,"renderFps":2147483648}],`
    + '"dataMsgPublishStats":[{"trackType":5,"bitrate":2147483648,"bytes":1}],"dataMsgSubscribeStats":[],'
    + '"networkStats":{"sendBitrate":4294967295,"sendBytes":9223372036854775808,"recvBitrate":1,'
    + '"recvBytes":2,"loss":3,"rtt":4}}'],
  ['onAudioDeviceStateChanged', { state: -2147483648, reason: 4 }, '{"state":-2147483648,"reason":4}'],
  ['onAudioDeviceRouteChanged', { routeType: 3 }, '{"routeType":3}'],
  ['onAudioFileState', { fileId: 'f\u00fc"1', stateCode: 2, errorCode: -13 },
    '{"fileId":"f\u00fc\\"1","stateCode":2,"errorCode":-13}'],
  ['onAudioFileState', { fileId: null, stateCode: 0, errorCode: 0 }, '{"fileId":"","stateCode":0,"errorCode":0}'],
  ['onLocalAudioVolumeIndication', { volume: 77 }, '{"volume":77}'],
  ['onVideoDeviceStateChanged', { state: 1, reason: -1 }, '{"state":1,"reason":-1}'],
  ['onDataMsg', { data: Buffer.from([0, 1, 254, 255]) }, '{"dataSize":4}', [0, 1, 254, 255]],
  ['onDataMsg', { data: null, size: 5 }, '{"dataSize":5}', []],
  ['onDataMsg', { data: Buffer.alloc(0) }, '{"dataSize":0}', []],
  ['onDataMsg', { data: null, size: 2n ** 64n - 1n }, '{"dataSize":18446744073709551615}', []],
];

test('every engine event reaches the callback with its name, exact JSON and bytes', async () => {
  const { events } = recording();
  for (const [name, fields] of EVENTS) assert.equal(tavro.fire(name, fields), true, name);
  await until(() => events.length === EVENTS.length, 'all events');
  EVENTS.forEach(([name, , json, bytes], i) => {
    const event = events[i];
    assert.equal(event.name, name);
    assert.equal(event.json, json);
    assert.deepEqual(JSON.parse(event.json), JSON.parse(json));
    assert.equal(event.self, undefined);
    assert.equal(event.arguments, 3);
    if (bytes === undefined) {
      assert.equal(event.bytes, undefined, name);
    } else {
      assert.ok(Buffer.isBuffer(event.bytes), name);
      assert.deepEqual([...event.bytes], bytes);
    }
  });
});

test('each delivery gets a Buffer of its own', async () => {
  const { events } = recording();
  const data = Buffer.from('payload');
  tavro.fire('onDataMsg', { data });
  tavro.fire('onDataMsg', { data });
  await until(() => events.length === 2, 'two messages');
  assert.notEqual(events[0].bytes.buffer, events[1].bytes.buffer);
  events[0].bytes[0] = 0;
  assert.equal(events[1].bytes.toString(), 'payload');
  assert.notEqual(tavro.addressOf(events[1].bytes), tavro.addressOf(data));
});

test('only the registration under the callback key is called', async () => {
  const { bridge, events } = recording();
  const others = [];
  bridge.OnEvent('onStats', (...args) => others.push(args));
  bridge.OnEvent('onError', (...args) => others.push(args));
  tavro.fire('onStats', {});
  tavro.fire('onError', { code: 1 });
  await until(() => events.length === 2, 'both events');
  assert.deepEqual(others, []);
});

test('re-registering sends later events to the new function, queued ones to the old', async () => {
  const { bridge, events } = recording();
  for (let code = 0; code < 3; ++code) tavro.fire('onError', { code });
  const second = [];
  bridge.OnEvent(CALLBACK_KEY, (name, json) => second.push(JSON.parse(json).code));
  for (let code = 3; code < 6; ++code) tavro.fire('onError', { code });
  await until(() => events.length === 3 && second.length === 3, 'both halves');
  assert.deepEqual(events.map((e) => JSON.parse(e.json).code), [0, 1, 2]);
  assert.deepEqual(second, [3, 4, 5]);
});

test('UnEvent stops delivery after what was already queued', async () => {
  const { bridge, events } = recording();
  for (let code = 0; code < 5; ++code) tavro.fire('onError', { code });
  assert.equal(bridge.UnEvent(CALLBACK_KEY), 0);
  tavro.fire('onError', { code: 99 });
  await until(() => events.length === 5, 'the queued events');
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(events.map((e) => JSON.parse(e.json).code), [0, 1, 2, 3, 4]);
});

test('events fired while nothing is registered are lost', async () => {
  const bridge = new TavroElectronBridge();
  bridges.push(bridge);
  bridge.CreateEngine('{}');
  tavro.fire('onError', { code: 1 });
  const events = [];
  bridge.OnEvent(CALLBACK_KEY, (name, json) => events.push(json));
  tavro.fire('onError', { code: 2 });
  await until(() => events.length === 1, 'the later event');
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.deepEqual(events, ['{"code":2,"message":""}']);
});

test('a callback that throws loses only its own call, and Node gets its error', () => {
  // Node reports an addon's callback error as uncaught only under this
  // option; without it, it warns once and drops the error.
  const script = `
    const { TavroElectronBridge } = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
    const { tavro } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    const bridge = new TavroElectronBridge();
    if (bridge.CreateEngine('{}') !== 0) process.exit(3);
    const seen = [];
    const uncaught = [];
    process.on('uncaughtException', (error) => uncaught.push(error.message));
    bridge.OnEvent('${CALLBACK_KEY}', (name, json) => {
      const { code } = JSON.parse(json);
      seen.push(code);
      if (code === 1) throw new Error('handler failed');
    });
    for (const code of [1, 2, 3]) tavro.fire('onError', { code });
    const waiting = setInterval(() => {
      if (seen.length < 3) return;
      clearInterval(waiting);
      bridge.Destroy();
      console.log(JSON.stringify({ seen, uncaught }));
    }, 5);
  `;
  const child = spawnSync(process.execPath, ['--force-node-api-uncaught-exceptions-policy=true', '-e', script],
    { encoding: 'utf8', timeout: 20000 });
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(JSON.parse(child.stdout), { seen: [1, 2, 3], uncaught: ['handler failed'] });
});

// The script thread waits in fireStorm until every thread is done, so all of
// them wait for it at once.
test('8 engine threads x 10,000 events arrive exactly, in order per thread', async () => {
  const { events } = recording();
  const refused = bridgeCounts().eventsRefused;
  const threads = 8;
  const perThread = 10_000;
  assert.equal(tavro.fireStorm(threads, perThread), true);
  await until(() => events.length === threads * perThread, 'every event');
  const next = new Array(threads).fill(0);
  for (const { name, json } of events) {
    assert.equal(name, 'onError');
    const { code, message } = JSON.parse(json);
    const thread = Number(message);
    assert.equal(code, next[thread], `thread ${thread}`);
    next[thread] += 1;
  }
  assert.deepEqual(next, new Array(threads).fill(perThread));
  assert.equal(bridgeCounts().eventsRefused, refused);
});

test('registering and removing while an engine thread fires is safe', async () => {
  const { bridge, events } = recording();
  assert.equal(tavro.startPump(), true);
  // Events queued before a registration still go to the one before it, the
  // fixture's recorder, which keeps them in the same list in the same shape.
  for (let round = 0; round < 300; ++round) {
    bridge.OnEvent(CALLBACK_KEY, (name) => events.push({ name }));
    if (round % 3 === 0) bridge.UnEvent(CALLBACK_KEY);
    await new Promise((resolve) => setImmediate(resolve));
  }
  tavro.stopPump();
  assert.ok(events.length > 0);
  assert.deepEqual(events.filter(({ name }) => name !== 'onDataMsg'), []);
});

test('a registration never keeps the process alive', () => {
  const script = `
    const { TavroElectronBridge } = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
    const bridge = new TavroElectronBridge();
    if (bridge.CreateEngine('{}') !== 0) process.exit(3);
    bridge.OnEvent('${CALLBACK_KEY}', () => {});
    bridge.Connect('{}');
  `;
  const started = performance.now();
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 20000 });
  assert.equal(child.status, 0, child.stderr);
  assert.ok(performance.now() - started < 20000);
});
