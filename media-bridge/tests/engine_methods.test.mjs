// The engine methods against the SDK stand-in: what each JSON text becomes
// (defaults, and every member at its own field), Connect's lists, plain
// scalars and ids, every refusal with the engine left alone, and results
// handed back unchanged.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { callsOf, engineBridge, freshStandIn, tavro } from './bridge_fixture.mjs';

const bridges = [];
afterEach(() => freshStandIn(bridges));

// Each JSON method with the fields its engine operation receives and their
// defaults. A field is read from the JSON member of its own name unless
// `keys` names another; `fixed` fields have no member.
const RECORD_METHODS = [
  { method: 'StartAudioCapture', operation: 'startAudioCapture', defaults: { isExternal: false, channel: 1 } },
  { method: 'StartAudioPlayer', operation: 'startAudioPlayer', defaults: { isExternal: false, channel: 1 } },
  ...['SetAudioEncoderConfig', 'SetAudioDecoderConfig'].map((method) => ({
    method,
    operation: method[0].toLowerCase() + method.slice(1),
    defaults: { trackType: 0, codecType: 1, sampleRate: 48000, channel: 1, bitrate: 32000 },
  })),
  { method: 'StartVideoCapture', operation: 'startVideoCapture',
    defaults: { width: 1280, height: 720, fps: 15, isExternal: false } },
  ...['SetVideoEncoderConfig', 'SetVideoDecoderConfig'].map((method) => ({
    method,
    operation: method[0].toLowerCase() + method.slice(1),
    defaults: { isExternal: false, trackType: 1, codecType: 3, width: 540, height: 960, fps: 5, bitrate: 500000,
      minBitrate: 128000, keyframeInterval: 2, mirrorMode: 0, orientationMode: 0 },
  })),
  { method: 'StartAudioFile', operation: 'startAudioFile', keys: { id: 'fileId' },
    defaults: { id: '', fileName: '', cycles: -1, startPosMs: 0, publishVolume: 100, playoutVolume: 100 } },
  { method: 'AddAudioExternalStream', operation: 'addAudioExternalStream', keys: { id: 'streamId' },
    defaults: { id: '', trackType: 0, codecType: 1, channels: 1, sampleRate: 48000, playoutVolume: 100,
      publishVolume: 100, maxBufferDuration: 600000, enable3A: false } },
  { method: 'EnableAudioFrameObserver', operation: 'enableAudioFrameObserver', fixed: ['reserved'],
    defaults: { enabled: false, audioSource: 0, sampleRate: 48000, channels: 1, reserved: 0 } },
  { method: 'EnableVideoFrameObserver', operation: 'enableVideoFrameObserver', fixed: ['reserved'],
    defaults: { enabled: false, videoSource: 0, format: 1, alignment: 0, reserved: 0, mirrorApplied: false } },
  { method: 'EnableLocalAudioVolumeIndication', operation: 'enableLocalAudioVolumeIndication',
    defaults: { interval: 0, smooth: 3 } },
];

// The recorded fields of a call, in order, without its operation.
const fieldsOf = (call) => Object.fromEntries(Object.entries(call).filter(([name]) => name !== 'operation'));

test('an empty JSON object gives every record its defaults', () => {
  const bridge = engineBridge(bridges);
  for (const { method, operation, defaults } of RECORD_METHODS) {
    tavro.reset();
    assert.equal(bridge[method]('{}'), 0, method);
    const [call] = callsOf(operation);
    assert.deepEqual(fieldsOf(call), defaults, method);
    assert.deepEqual(Object.keys(fieldsOf(call)), Object.keys(defaults), method);
  }
});

test('every member lands in its own field', () => {
  const bridge = engineBridge(bridges);
  for (const { method, operation, defaults, keys = {}, fixed = [] } of RECORD_METHODS) {
    const json = {};
    const expected = {};
    Object.entries(defaults).forEach(([field, fallback], i) => {
      if (fixed.includes(field)) {
        json[field] = 7;  // no member sets it
        expected[field] = fallback;
        return;
      }
      // Distinct from every default and from each other, so a swap shows.
      const value = typeof fallback === 'boolean' ? true
        : typeof fallback === 'string' ? `${field} text ${i}` : -1000 - 17 * i;
      json[keys[field] ?? field] = value;
      expected[field] = value;
    });
    tavro.reset();
    assert.equal(bridge[method](JSON.stringify(json)), 0, method);
    assert.deepEqual(fieldsOf(callsOf(operation)[0]), expected, method);
  }
});

test('members of another kind, or out of range, take their defaults', () => {
  const bridge = engineBridge(bridges);
  // [method, JSON text, field, value handed to the engine]
  const cases = [
    ['StartAudioCapture', '{"isExternal":1}', 'isExternal', false],
    ['StartAudioCapture', '{"isExternal":"true"}', 'isExternal', false],
    ['StartAudioPlayer', '{"channel":2.0}', 'channel', 1],
    ['StartAudioPlayer', '{"channel":-3}', 'channel', -3],
    ['SetAudioEncoderConfig', '{"bitrate":"64000","sampleRate":44100}', 'bitrate', 32000],
    ['SetAudioEncoderConfig', '{"bitrate":"64000","sampleRate":44100}', 'sampleRate', 44100],
    ['SetVideoEncoderConfig', '{"fps":1e1}', 'fps', 5],
    ['SetVideoDecoderConfig', '{"width":2147483648}', 'width', 540],
    ['StartAudioFile', '{"cycles":2.0}', 'cycles', -1],
    ['StartAudioFile', '{"cycles":"2"}', 'cycles', -1],
    ['StartAudioFile', '{"cycles":0}', 'cycles', 0],
    ['StartAudioFile', '{"startPosMs":2147483647}', 'startPosMs', 2147483647],
    ['StartAudioFile', '{"startPosMs":2147483648}', 'startPosMs', 0],
    ['StartAudioFile', '{"publishVolume":"x","publishVolume":40}', 'publishVolume', 100],
    ['StartAudioFile', '{"publishVolume":40,"publishVolume":"x"}', 'publishVolume', 40],
    ['StartAudioFile', '{"fileId":7}', 'id', ''],
    ['StartAudioFile', '{"fileName":"a\\u0000b"}', 'fileName', 'a'],
    ['AddAudioExternalStream', '{"enable3A":1}', 'enable3A', false],
    ['AddAudioExternalStream', '{"enable3A":"yes"}', 'enable3A', false],
    ['AddAudioExternalStream', '{"streamId":["s"]}', 'id', ''],
    ['EnableAudioFrameObserver', '{"enabled":1}', 'enabled', false],
    ['EnableAudioFrameObserver', '{"enabled":"true"}', 'enabled', false],
    ['EnableAudioFrameObserver', '{"channels":2.0}', 'channels', 1],
    ['EnableAudioFrameObserver', '{"channels":2}', 'channels', 2],
    ['EnableVideoFrameObserver', '{"mirrorApplied":1}', 'mirrorApplied', false],
    ['EnableLocalAudioVolumeIndication', '{"smooth":null}', 'smooth', 3],
  ];
  for (const [method, json, field, value] of cases) {
    tavro.reset();
    assert.equal(bridge[method](json), 0, `${method}(${json})`);
    const [call] = tavro.calls();
    assert.equal(call[field], value, `${method}(${json}) ${field}`);
  }
});

test('Connect reads its lists: object elements only, empty as null, long lists whole', () => {
  const bridge = engineBridge(bridges);
  const relays = Array.from({ length: 500 }, (_, i) => ({ endpoint: `r${i}.test`, port: i, routeIndex: i % 3 }));
  const cases = [
    [{ relayEndpoints: [], publishTracks: [], subscribeTracks: [] },
      { relayEndpoints: null, relayEndpointCount: 0, publishTracks: null, publishTrackCount: 0,
        subscribeTracks: null, subscribeTrackCount: 0 }],
    [{ relayEndpoints: [1, 'x', null], subscribeTracks: [[], { trackType: 2, trackMode: 3 }, true] },
      { relayEndpoints: null, relayEndpointCount: 0, subscribeTracks: [{ trackType: 2, trackMode: 3 }],
        subscribeTrackCount: 1 }],
    [{ relayEndpoints: relays }, { relayEndpoints: relays, relayEndpointCount: 500 }],
    [{ relayEndpoints: { endpoint: 'x' }, publishTracks: 'x' },
      { relayEndpoints: null, publishTracks: null }],
    [{ token: 'a\u0000b', sid: 's', workspaceIdHash: 'w' }, { token: 'a', sid: 's', workspaceIdHash: 'w' }],
  ];
  for (const [json, expected] of cases) {
    tavro.reset();
    assert.equal(bridge.Connect(JSON.stringify(json)), 0);
    const [call] = callsOf('connect');
    for (const [field, value] of Object.entries(expected)) {
      assert.deepEqual(call[field], value, `${JSON.stringify(json).slice(0, 60)} ${field}`);
    }
  }
  tavro.reset();
  assert.equal(bridge.Connect('{"relayEndpoints":"x","relayEndpoints":[{}]}'), 0);
  assert.equal(callsOf('connect')[0].relayEndpoints, null);
});

test('plain scalars are converted in argument order, a missing one as 0 or false', () => {
  const bridge = engineBridge(bridges);
  // [method, arguments, operation, {field: value handed}]
  const cases = [
    ['MuteAudioCapture', [], 'muteAudioCapture', { mute: false }],
    ['MuteAudioCapture', [0], 'muteAudioCapture', { mute: false }],
    ['MuteAudioCapture', [''], 'muteAudioCapture', { mute: false }],
    ['MuteAudioCapture', ['0'], 'muteAudioCapture', { mute: true }],
    ['MuteAudioCapture', [{}], 'muteAudioCapture', { mute: true }],
    ['PauseAudioPlayer', [], 'pauseAudioPlayer', { value: 0 }],
    ['PauseAudioPlayer', [2.9], 'pauseAudioPlayer', { value: 2 }],
    ['PauseAudioPlayer', ['7'], 'pauseAudioPlayer', { value: 7 }],
    ['PauseAudioPlayer', [4294967297], 'pauseAudioPlayer', { value: 1 }],
    ['ResumeAudioPlayer', [-2.9], 'resumeAudioPlayer', { value: -2 }],
    ['InterruptAudioPlayer', [5], 'interruptAudioPlayer', { first: 5, second: 0 }],
    ['InterruptAudioPlayer', [5, '6', 'ignored'], 'interruptAudioPlayer', { first: 5, second: 6 }],
    ['StopAudioCapture', [Symbol('ignored')], 'stopAudioCapture', {}],
    ['StopAudioPlayer', [Symbol('ignored')], 'stopAudioPlayer', {}],
    ['StopVideoCapture', [Symbol('ignored')], 'stopVideoCapture', {}],
    ['SetAudioFilePositionMillis', ['f', '12'], 'setAudioFilePositionMillis', { id: 'f', position: 12 }],
    ['SetAudioFilePositionMillis', ['f'], 'setAudioFilePositionMillis', { id: 'f', position: 0 }],
    ['SetAudioFilePositionMillis', ['f', -1.9], 'setAudioFilePositionMillis', { id: 'f', position: -1 }],
    ['SetAudioFilePositionMillis', ['f', 2 ** 40 + 0.5], 'setAudioFilePositionMillis', { id: 'f', position: 2 ** 40 }],
    ['SetAudioFilePositionMillis', ['f', 2 ** 64], 'setAudioFilePositionMillis', { id: 'f', position: 2n ** 63n - 1n }],
    ['SetAudioFilePositionMillis', ['f', NaN], 'setAudioFilePositionMillis', { id: 'f', position: 0 }],
    ['SetAudioFileVolume', ['f', 2 ** 32 + 50, 80], 'setAudioFileVolume', { id: 'f', first: 50, second: 80 }],
    ['SetAudioFileVolume', ['\u00e9t\u00e9', 1], 'setAudioFileVolume', { id: '\u00e9t\u00e9', first: 1, second: 0 }],
    ['GetAudioFileVolume', ['f', '3'], 'getAudioFileVolume', { id: 'f', which: 3 }],
    ['StopAudioFile', ['a\u0000b'], 'stopAudioFile', { id: 'a' }],
    ['SetAudioExternalStreamVolume', ['s', 1.5, -80], 'setAudioExternalStreamVolume', { id: 's', first: 1, second: -80 }],
    ['GetAudioExternalStreamVolume', ['s'], 'getAudioExternalStreamVolume', { id: 's', which: 0 }],
    ['ClearAudioExternalStreamBuffer', ['s', 2 ** 31], 'clearAudioExternalStreamBuffer', { id: 's', which: -(2 ** 31) }],
    ['RemoveAudioExternalStream', [''], 'removeAudioExternalStream', { id: '' }],
  ];
  for (const [method, args, operation, fields] of cases) {
    tavro.reset();
    assert.equal(bridge[method](...args), 0, `${method}(${args.map(String)})`);
    const calls = tavro.calls();
    assert.equal(calls.length, 1, method);
    assert.deepEqual(calls[0], { ...fields, operation }, `${method}(${args.map(String)})`);
  }
});

const ID_METHODS = {
  StopAudioFile: 1, PauseAudioFile: 1, ResumeAudioFile: 1, GetAudioFileDuration: 1,
  GetAudioFileCurrentPosition: 1, SetAudioFilePositionMillis: 2, SetAudioFileVolume: 3, GetAudioFileVolume: 2,
  RemoveAudioExternalStream: 1, SetAudioExternalStreamVolume: 3, GetAudioExternalStreamVolume: 2,
  ClearAudioExternalStreamBuffer: 2,
};
const JSON_METHODS = [...RECORD_METHODS.map(({ method }) => method), 'Connect',
  'PushExternalVideoCapturedFrame', 'PushExternalVideoEncodedFrame', 'PushAudioExternalStreamData'];
const BUFFER_METHODS = ['PushExternalVideoCapturedFrame', 'PushExternalVideoEncodedFrame', 'PushAudioExternalStreamData'];

test('every refusal throws its exact error and leaves the engine alone', () => {
  const bridge = engineBridge(bridges);
  const failing = { valueOf() { throw new RangeError('no number here'); } };
  // [method, arguments, error]
  const cases = [];
  for (const method of JSON_METHODS) {
    cases.push([method, [], { name: 'TypeError', message: 'expect a JSON string argument' }]);
    cases.push([method, [5, Buffer.alloc(1)], { name: 'TypeError', message: 'expect a JSON string argument' }]);
    cases.push([method, ['[]', Buffer.alloc(1)], { name: 'TypeError', message: 'invalid JSON argument' }]);
    cases.push([method, ['{} x'], { name: 'TypeError', message: 'invalid JSON argument' }]);
  }
  for (const method of BUFFER_METHODS) {
    for (const second of [[], ['bytes'], [null], [[1, 2]], [new ArrayBuffer(4)]]) {
      cases.push([method, ['{}', ...second], { name: 'TypeError', message: 'expect (json, buffer)' }]);
    }
  }
  for (const [method, count] of Object.entries(ID_METHODS)) {
    for (const id of [[], [5], [null], [{ toString: () => 'x' }]]) {
      cases.push([method, [...id, 1, 2], { name: 'TypeError', message: 'A string was expected' }]);
    }
    for (let index = 1; index < count; ++index) {
      const args = ['id', 1, 2];
      cases.push([method, Object.assign([...args], { [index]: Symbol('n') }), TypeError]);
      cases.push([method, Object.assign([...args], { [index]: 5n }), TypeError]);
      cases.push([method, Object.assign([...args], { [index]: failing }), { name: 'RangeError', message: 'no number here' }]);
    }
    // Left to right: the id fails first.
    cases.push([method, [7, Symbol('n'), Symbol('n')], { name: 'TypeError', message: 'A string was expected' }]);
  }
  for (const method of ['PauseAudioPlayer', 'ResumeAudioPlayer', 'InterruptAudioPlayer']) {
    cases.push([method, [Symbol('n')], TypeError]);
  }
  cases.push(['InterruptAudioPlayer', [1, failing], { name: 'RangeError', message: 'no number here' }]);
  for (const [method, args, error] of cases) {
    assert.throws(() => bridge[method](...args), error, `${method}(${args.map(String)})`);
  }
  assert.deepEqual(tavro.calls(), []);
});

test('a Buffer argument is any typed array, never a data view, over shared memory too', () => {
  const bridge = engineBridge(bridges);
  // [method, arguments before the Buffer, operation, refusal]
  const methods = [
    ['SendDataMsg', [], 'sendDataMsg', 'expect a Buffer argument'],
    ['PushExternalVideoCapturedFrame', ['{}'], 'pushExternalVideoCapturedFrame', 'expect (json, buffer)'],
    ['PushExternalVideoEncodedFrame', ['{}'], 'pushExternalVideoEncodedFrame', 'expect (json, buffer)'],
    ['PushAudioExternalStreamData', ['{}'], 'pushAudioExternalStreamData', 'expect (json, buffer)'],
  ];
  for (const Memory of [ArrayBuffer, SharedArrayBuffer]) {
    tavro.reset();
    const memory = new Memory(16);
    new Uint8Array(memory).forEach((_, i, all) => { all[i] = i + 1; });
    const dataViews = [new DataView(memory), new DataView(memory, 4, 8)];
    for (const [method, before, , message] of methods) {
      for (const view of dataViews) {
        assert.throws(() => bridge[method](...before, view), { name: 'TypeError', message },
          `${method}(${view.constructor.name} over ${Memory.name})`);
      }
    }
    assert.deepEqual(tavro.calls(), []);
    // Typed arrays pass their own bytes in place, whatever their element type.
    const views = [new Uint8Array(memory, 4, 8), new Int8Array(memory, 4, 8), new Uint16Array(memory, 4, 4),
      new Float32Array(memory, 4, 2), new BigUint64Array(memory, 8, 1), Buffer.from(memory, 4, 8)];
    for (const [method, before, operation] of methods) {
      for (const view of views) {
        tavro.reset();
        const label = `${method}(${view.constructor.name} over ${Memory.name})`;
        assert.equal(bridge[method](...before, view), 0, label);
        const [call] = callsOf(operation);
        assert.equal(call.data, tavro.addressOf(view), label);
        const first = view.byteOffset + 1;
        assert.deepEqual([...call.bytes], Array.from({ length: view.byteLength }, (_, i) => first + i), label);
      }
    }
  }
});

test('a number conversion that destroys the engine leaves the call to no engine', () => {
  // [method, arguments before the converted one, operation]
  const cases = [
    ['PauseAudioPlayer', [], 'pauseAudioPlayer'],
    ['ResumeAudioPlayer', [], 'resumeAudioPlayer'],
    ['InterruptAudioPlayer', [1], 'interruptAudioPlayer'],
    ['EnableSendMediaStream', [], 'enableSendMediaStream'],
    ['SetAudioFilePositionMillis', ['f'], 'setAudioFilePositionMillis'],
    ['SetAudioFileVolume', ['f', 1], 'setAudioFileVolume'],
    ['GetAudioFileVolume', ['f'], 'getAudioFileVolume'],
    ['SetAudioExternalStreamVolume', ['s', 1], 'setAudioExternalStreamVolume'],
    ['GetAudioExternalStreamVolume', ['s'], 'getAudioExternalStreamVolume'],
    ['ClearAudioExternalStreamBuffer', ['s'], 'clearAudioExternalStreamBuffer'],
  ];
  const bridge = engineBridge(bridges);
  for (const [method, before, operation] of cases) {
    const destroying = { valueOf() { bridge.Destroy(); return 3; } };
    assert.equal(bridge[method](...before, destroying), -1, `${method} after Destroy`);
    assert.deepEqual(callsOf(operation), [], `${method} after Destroy`);
    // A new engine made meanwhile is the one called.
    assert.equal(bridge.CreateEngine('{}'), 0);
    const replacing = { valueOf() { bridge.Destroy(); bridge.CreateEngine('{}'); return 3; } };
    assert.equal(bridge[method](...before, replacing), 0, `${method} on the new engine`);
    assert.equal(callsOf(operation).length, 1, `${method} on the new engine`);
    tavro.reset();
  }
});

test('engine statuses and 64-bit results reach script unchanged', () => {
  const bridge = engineBridge(bridges);
  const buffer = Buffer.alloc(4);
  // [method, arguments, operation]
  const calls = [
    ...RECORD_METHODS.map(({ method, operation }) => [method, ['{}'], operation]),
    ['Connect', ['{}'], 'connect'],
    ['Disconnect', [], 'disconnect'],
    ['StopAudioCapture', [], 'stopAudioCapture'],
    ['MuteAudioCapture', [true], 'muteAudioCapture'],
    ['StopAudioPlayer', [], 'stopAudioPlayer'],
    ['PauseAudioPlayer', [1], 'pauseAudioPlayer'],
    ['ResumeAudioPlayer', [1], 'resumeAudioPlayer'],
    ['InterruptAudioPlayer', [1, 2], 'interruptAudioPlayer'],
    ['SendDataMsg', [buffer], 'sendDataMsg'],
    ['EnableSendMediaStream', [1, true], 'enableSendMediaStream'],
    ['StopVideoCapture', [], 'stopVideoCapture'],
    ['PushExternalVideoCapturedFrame', ['{}', buffer], 'pushExternalVideoCapturedFrame'],
    ['PushExternalVideoEncodedFrame', ['{}', buffer], 'pushExternalVideoEncodedFrame'],
    ['PushAudioExternalStreamData', ['{}', buffer], 'pushAudioExternalStreamData'],
    ['StopAudioFile', ['f'], 'stopAudioFile'],
    ['PauseAudioFile', ['f'], 'pauseAudioFile'],
    ['ResumeAudioFile', ['f'], 'resumeAudioFile'],
    ['SetAudioFilePositionMillis', ['f', 1], 'setAudioFilePositionMillis'],
    ['SetAudioFileVolume', ['f', 1, 2], 'setAudioFileVolume'],
    ['GetAudioFileVolume', ['f', 1], 'getAudioFileVolume'],
    ['RemoveAudioExternalStream', ['s'], 'removeAudioExternalStream'],
    ['SetAudioExternalStreamVolume', ['s', 1, 2], 'setAudioExternalStreamVolume'],
    ['GetAudioExternalStreamVolume', ['s', 1], 'getAudioExternalStreamVolume'],
    ['SetAudioFrameObserver', [true], 'setAudioFrameObserver'],
    ['SetVideoFrameObserver', [true], 'setVideoFrameObserver'],
  ];
  assert.equal(calls.length + 3, 40, 'every engine method but the two read-outs and Clear');
  for (const status of [-7, 1, -2147483648, 2147483647]) {
    for (const [method, args, operation] of calls) {
      tavro.setStatus(operation, status);
      assert.equal(bridge[method](...args), status, `${method} -> ${status}`);
    }
  }
  for (const value of [-5, 2 ** 40, -(2 ** 53), 0]) {
    tavro.setResult64('getAudioFileDuration', value);
    tavro.setResult64('getAudioFileCurrentPosition', value);
    assert.equal(bridge.GetAudioFileDuration('f'), value);
    assert.equal(bridge.GetAudioFileCurrentPosition('never started'), value);
  }
  // Beyond 2^53 the number is the nearest double.
  tavro.setResult64('getAudioFileDuration', 2n ** 62n + 1n);
  assert.equal(bridge.GetAudioFileDuration('f'), 2 ** 62);
});

test('ClearAudioExternalStreamBuffer answers 0 whatever the engine says', () => {
  const bridge = engineBridge(bridges);
  for (const status of [0, -1, 5]) {
    tavro.setStatus('clearAudioExternalStreamBuffer', status);
    assert.equal(bridge.ClearAudioExternalStreamBuffer('s', 1), 0);
  }
  assert.equal(callsOf('clearAudioExternalStreamBuffer').length, 3);
  assert.throws(() => bridge.ClearAudioExternalStreamBuffer(), { name: 'TypeError', message: 'A string was expected' });
  bridge.Destroy();
  assert.equal(bridge.ClearAudioExternalStreamBuffer('s', 1), -1);
});
