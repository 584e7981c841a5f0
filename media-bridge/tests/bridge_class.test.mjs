// TavroElectronBridge in real Node against the SDK stand-in: the class and its
// 45 methods, engine-first answers, creating and destroying the engine, the
// argument conventions with their exact TypeErrors, and what reaches the
// engine for each call.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { afterEach, test } from 'node:test';

import {
  CALLBACK_KEY, TavroElectronBridge, bridgeWithEngine, callsOf, engineBridge, freshStandIn, tavro, until,
} from './bridge_fixture.mjs';

const METHODS = [
  'CreateEngine', 'Destroy', 'GetVersion', 'Connect', 'Disconnect',
  'StartAudioCapture', 'StopAudioCapture', 'MuteAudioCapture', 'StartAudioPlayer', 'StopAudioPlayer',
  'PauseAudioPlayer', 'ResumeAudioPlayer', 'InterruptAudioPlayer', 'SetAudioEncoderConfig',
  'SetAudioDecoderConfig', 'SendDataMsg', 'EnableSendMediaStream', 'StartVideoCapture',
  'StopVideoCapture', 'SetVideoEncoderConfig', 'SetVideoDecoderConfig',
  'PushExternalVideoCapturedFrame', 'PushExternalVideoEncodedFrame', 'StartAudioFile',
  'StopAudioFile', 'PauseAudioFile', 'ResumeAudioFile', 'GetAudioFileDuration',
  'GetAudioFileCurrentPosition', 'SetAudioFilePositionMillis', 'SetAudioFileVolume',
  'GetAudioFileVolume', 'AddAudioExternalStream', 'RemoveAudioExternalStream',
  'PushAudioExternalStreamData', 'SetAudioExternalStreamVolume', 'GetAudioExternalStreamVolume',
  'ClearAudioExternalStreamBuffer', 'SetAudioFrameObserver', 'EnableAudioFrameObserver',
  'EnableLocalAudioVolumeIndication', 'SetVideoFrameObserver', 'EnableVideoFrameObserver',
  'OnEvent', 'UnEvent',
];
const WITHOUT_ENGINE = new Set(['CreateEngine', 'Destroy', 'GetVersion', 'OnEvent', 'UnEvent']);
const ENGINE_METHODS = METHODS.filter((name) => !WITHOUT_ENGINE.has(name));

const bridges = [];
afterEach(() => freshStandIn(bridges));

const withEngine = () => engineBridge(bridges);

test('the addon exports one class with the 45 methods in order', () => {
  const require = createRequire(import.meta.url);
  const exports = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
  assert.deepEqual(Object.getOwnPropertyNames(exports), ['TavroElectronBridge']);
  const prototype = TavroElectronBridge.prototype;
  // V8 lists the constructor after the methods it was defined with.
  assert.deepEqual(Object.getOwnPropertyNames(prototype), [...METHODS, 'constructor']);
  assert.equal(ENGINE_METHODS.length, 40);
  for (const name of METHODS) {
    const descriptor = Object.getOwnPropertyDescriptor(prototype, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.deepEqual([descriptor.writable, descriptor.enumerable, descriptor.configurable],
      [false, false, false], name);
  }
  assert.throws(() => TavroElectronBridge(), {
    name: 'TypeError', message: "Class constructors cannot be invoked without 'new'" });
  assert.ok(new TavroElectronBridge(1, 'ignored') instanceof TavroElectronBridge);
});

test('engine methods answer -1 without an engine before reading any argument', () => {
  const bridge = new TavroElectronBridge();
  const poisoned = { valueOf() { throw new Error('read'); }, toString() { throw new Error('read'); } };
  for (const name of ENGINE_METHODS) {
    assert.equal(bridge[name](Symbol('a'), Symbol('b')), -1, name);
    assert.equal(bridge[name](poisoned, poisoned, poisoned), -1, name);
    assert.equal(bridge[name](), -1, name);
  }
  assert.deepEqual(tavro.calls(), []);
});

test('CreateEngine hands the engine its texts and flag by the member rules', () => {
  const cases = [
    [{}, { workDir: '', enableDumpAudio: false, extras: '' }],
    ['{"workDir":"/a","workDir":"/b","extras":"x\\u0000y","enableDumpAudio":true}',
      { workDir: '/a', enableDumpAudio: true, extras: 'x' }],
    ['{"enableDumpAudio":1,"workDir":7,"extras":null}', { workDir: '', enableDumpAudio: false, extras: '' }],
    ['{"enableDumpAudio":"true"}', { workDir: '', enableDumpAudio: false, extras: '' }],
    ['\t{"workDir":"\u00e9t\u00e9"}\n', { workDir: '\u00e9t\u00e9', enableDumpAudio: false, extras: '' }],
  ];
  for (const [text, expected] of cases) {
    const bridge = new TavroElectronBridge();
    assert.equal(bridge.CreateEngine(typeof text === 'string' ? text : JSON.stringify(text)), 0);
    const [created] = callsOf('createEngine');
    assert.deepEqual({ workDir: created.workDir, enableDumpAudio: created.enableDumpAudio, extras: created.extras },
      expected, String(text));
    assert.equal(bridge.Destroy(), 0);
    tavro.reset();
  }
});

test('CreateEngine refuses what is not one JSON object with the exact TypeErrors', () => {
  const bridge = new TavroElectronBridge();
  bridges.push(bridge);
  const invalid = ['[]', '{} x', '{}\u0000x', '{"a":1,}', '{/*c*/}', '{"a":NaN}', '{"a":Infinity}',
    '"{}"', '', '\ufeff{}', '['.repeat(2_000_000), `{"a":${'['.repeat(100_000)}`];
  for (const text of invalid) {
    assert.throws(() => bridge.CreateEngine(text),
      { name: 'TypeError', message: 'invalid JSON argument' }, text.slice(0, 20));
  }
  for (const value of [[], [5], [null], [{}], [Buffer.from('{}')], [Symbol('x')]]) {
    assert.throws(() => bridge.CreateEngine(...value),
      { name: 'TypeError', message: 'expect a JSON string argument' }, String(value[0]));
  }
  assert.deepEqual(callsOf('createEngine'), []);
});

test('CreateEngine with an engine answers 0 without reading its argument', () => {
  const bridge = withEngine();
  assert.equal(bridge.CreateEngine(), 0);
  assert.equal(bridge.CreateEngine(Symbol('x')), 0);
  assert.equal(bridge.CreateEngine('not json'), 0);
  assert.deepEqual(callsOf('createEngine'), []);
});

test('a refused engine answers -1 and a later CreateEngine tries again', () => {
  const bridge = new TavroElectronBridge();
  bridges.push(bridge);
  tavro.setCreateFails(true);
  assert.equal(bridge.CreateEngine('{}'), -1);
  assert.equal(bridge.Disconnect(), -1);
  tavro.setCreateFails(false);
  assert.equal(bridge.CreateEngine('{}'), 0);
  // One engine per process: a second bridge is refused while this one lives.
  const second = new TavroElectronBridge();
  assert.equal(second.CreateEngine('{}'), -1);
  assert.equal(second.Destroy(), 0);
  assert.equal(tavro.engineLives(), true);
});

test('Destroy answers the engine status once and keeps registrations for the next engine', async () => {
  const { bridge, events } = bridgeWithEngine();
  bridges.push(bridge);
  assert.equal(bridge.Destroy(), 0);
  tavro.reset();
  assert.equal(bridge.Destroy(), 0);
  assert.deepEqual(callsOf('destroy'), []);
  assert.equal(bridge.Disconnect(), -1);

  assert.equal(bridge.CreateEngine('{}'), 0);
  tavro.setStatus('destroy', -3);
  assert.equal(tavro.fire('onWarning', { code: 8, message: 'again' }), true);
  assert.equal(bridge.Destroy(), -3);
  assert.equal(tavro.engineLives(), false);
  const [first, second] = tavro.calls().filter((c) => c.operation === 'createEngine');
  assert.equal(second, undefined);
  assert.ok(first.listener > 0);
  const keepAlive = setInterval(() => {}, 1000);
  await until(() => events.length === 1, 'event after re-creation');
  clearInterval(keepAlive);
  assert.equal(events[0].json, '{"code":8,"message":"again"}');
});

test('the engine of a re-created bridge gets the same listener', () => {
  const bridge = new TavroElectronBridge();
  bridges.push(bridge);
  bridge.CreateEngine('{}');
  bridge.Destroy();
  bridge.CreateEngine('{}');
  const listeners = callsOf('createEngine').map((call) => call.listener);
  assert.equal(listeners.length, 2);
  assert.equal(listeners[0], listeners[1]);
});

test('GetVersion answers the engine text, or "" for none, with or without an engine', () => {
  const bridge = new TavroElectronBridge();
  assert.match(bridge.GetVersion(), /stand-in/);
  tavro.setVersion('9.1.0-\u00e9');
  assert.equal(bridge.GetVersion(), '9.1.0-\u00e9');
  tavro.setVersion(null);
  assert.equal(bridge.GetVersion(), '');
  bridges.push(bridge);
  bridge.CreateEngine('{}');
  assert.equal(bridge.GetVersion(), '');
});

test('statuses reach script unchanged', () => {
  const bridge = withEngine();
  for (const status of [0, 1, -1, -2147483648, 2147483647]) {
    tavro.setStatus('disconnect', status);
    tavro.setStatus('enableSendMediaStream', status);
    assert.equal(bridge.Disconnect(), status);
    assert.equal(bridge.EnableSendMediaStream(1, true), status);
  }
});

test('plain scalars are converted as numbers and truthiness', () => {
  const bridge = withEngine();
  const cases = [
    [[], 0, false],
    [['2', ''], 2, false],
    [[3.9, {}], 3, true],
    [[-2.7, 0], -2, false],
    [[4294967297, 'x'], 1, true],
    [[2147483648, []], -2147483648, true],
    [[NaN, NaN], 0, false],
    [[Infinity, null], 0, false],
    [[null, undefined], 0, false],
    [[true, 'false'], 1, true],
    [[{ valueOf: () => 7 }, 0n], 7, false],
    [[[5], 1n], 5, true],
  ];
  for (const [args, trackType, enable] of cases) {
    tavro.reset();
    assert.equal(bridge.EnableSendMediaStream(...args), 0);
    const [call] = callsOf('enableSendMediaStream');
    assert.deepEqual([call.trackType, call.enable], [trackType, enable], JSON.stringify(args.map(String)));
  }
});

test('a conversion that throws passes its error on and calls nothing', () => {
  const bridge = withEngine();
  const failing = { valueOf() { throw new RangeError('no number here'); } };
  const cases = [
    [[Symbol('s')], TypeError],
    [[5n], TypeError],
    [[failing, true], RangeError],
  ];
  for (const [args, kind] of cases) {
    assert.throws(() => bridge.EnableSendMediaStream(...args), kind);
  }
  assert.deepEqual(callsOf('enableSendMediaStream'), []);
});

test('SendDataMsg hands the Buffer itself, without a copy', () => {
  const bridge = withEngine();
  tavro.setStatus('sendDataMsg', 12);
  const data = Buffer.from([1, 2, 3, 250]);
  assert.equal(bridge.SendDataMsg(data), 12);
  const slice = Buffer.alloc(64, 7).subarray(10, 20);
  assert.equal(bridge.SendDataMsg(slice, 'extra'), 12);
  assert.equal(bridge.SendDataMsg(slice.subarray(3, 3)), 12);
  const [whole, part, empty] = callsOf('sendDataMsg');
  assert.equal(whole.data, tavro.addressOf(data));
  assert.equal(whole.size, 4);
  assert.deepEqual([...whole.bytes], [1, 2, 3, 250]);
  assert.equal(part.data, tavro.addressOf(slice));
  assert.equal(part.size, 10);
  // An empty Buffer's address may lie in another's memory: none is handed.
  assert.deepEqual([empty.data, empty.size, empty.bytes], [null, 0, null]);
});

test('SendDataMsg refuses what is not a Buffer', () => {
  const bridge = withEngine();
  for (const args of [[], ['text'], [[1, 2]], [null], [new ArrayBuffer(4)]]) {
    assert.throws(() => bridge.SendDataMsg(...args),
      { name: 'TypeError', message: 'expect a Buffer argument' }, String(args[0]));
  }
  assert.deepEqual(callsOf('sendDataMsg'), []);
});

test('Connect hands the engine its record and answers the engine status', () => {
  const bridge = withEngine();
  tavro.setStatus('connect', -9);
  assert.equal(bridge.Connect('{}'), -9);
  assert.equal(bridge.Connect(JSON.stringify({
    token: 't0k', sid: 's1', certFingerprint: '', workspaceIdHash: '',
    relayEndpoints: ['x', { endpoint: 'relay.test', port: 443, routeIndex: 2 }, 7, {}],
    publishTracks: [{ trackType: 1 }, null, { trackMode: 2 }],
  })), -9);
  // Written by hand: JSON.stringify would turn 1.0 into 1.
  assert.equal(bridge.Connect(
    '{"relayEndpoints":[{"routeIndex":1.0,"port":-5},{"routeIndex":"2"},{"routeIndex":2147483648}]}'), -9);
  const [empty, full, numbers] = callsOf('connect');
  assert.deepEqual(
    [empty.token, empty.sid, empty.certFingerprint, empty.workspaceIdHash, empty.relayEndpoints,
      empty.relayEndpointCount, empty.publishTracks, empty.subscribeTracks],
    ['', '', '', null, null, 0, null, null]);
  assert.deepEqual(full.relayEndpoints, [
    { routeIndex: 2, endpoint: 'relay.test', port: 443 },
    { routeIndex: -1, endpoint: '', port: 0 },
  ]);
  assert.equal(full.certFingerprint, '');
  assert.equal(full.workspaceIdHash, null);
  assert.deepEqual(full.publishTracks, [{ trackType: 1, trackMode: 0 }, { trackType: 0, trackMode: 2 }]);
  // Only a JSON integer in range is a routeIndex; a port keeps its sign.
  assert.deepEqual(numbers.relayEndpoints, [
    { routeIndex: -1, endpoint: '', port: -5 },
    { routeIndex: -1, endpoint: '', port: 0 },
    { routeIndex: -1, endpoint: '', port: 0 },
  ]);
  assert.throws(() => bridge.Connect('[]'), { name: 'TypeError', message: 'invalid JSON argument' });
  assert.throws(() => bridge.Connect(3), { name: 'TypeError', message: 'expect a JSON string argument' });
  assert.equal(callsOf('connect').length, 3);
});

test('the observer setters hand the bridge observers by truthiness', () => {
  const bridge = withEngine();
  const cases = [[[], false], [[0], false], [[''], false], [[null], false], [[NaN], false],
    [[1], true], [['false'], true], [[{}], true], [[Symbol('s')], true]];
  for (const [args, handed] of cases) {
    for (const method of ['SetAudioFrameObserver', 'SetVideoFrameObserver']) {
      tavro.reset();
      assert.equal(bridge[method](...args), 0);
      const [call] = tavro.calls();
      assert.equal(call.observer !== null, handed, `${method}(${String(args[0])})`);
    }
  }
  bridge.SetAudioFrameObserver(true);
  const first = tavro.calls().at(-1).observer;
  bridge.SetAudioFrameObserver(true);
  assert.equal(tavro.calls().at(-1).observer, first);
  assert.deepEqual(tavro.observers(), { audioSet: true, audioEnabled: false, videoSet: true, videoEnabled: false });
});

test('OnEvent and UnEvent refuse wrong arguments with -1 semantics as TypeErrors', () => {
  const bridge = new TavroElectronBridge();
  for (const args of [[], [CALLBACK_KEY], [CALLBACK_KEY, 'f'], [5, () => {}], [Symbol('s'), () => {}]]) {
    assert.throws(() => bridge.OnEvent(...args),
      { name: 'TypeError', message: 'expect (eventName: string, cb: Function)' });
  }
  for (const args of [[], [5], [null]]) {
    assert.throws(() => bridge.UnEvent(...args), { name: 'TypeError', message: 'expect (eventName: string)' });
  }
  assert.equal(bridge.OnEvent('anything', () => {}, 'extra'), 0);
  assert.equal(bridge.UnEvent('never registered'), 0);
  assert.equal(bridge.UnEvent('anything'), 0);
});
