// Frames and samples the script pushes: the records point into the script's
// own Buffer (no copy), three-plane frames lay their planes out from width and
// height, time stamps follow their rules, and a Buffer a record cannot
// describe is refused before the engine sees it.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { callsOf, engineBridge, freshStandIn, tavro } from './bridge_fixture.mjs';

const bridges = [];
afterEach(() => freshStandIn(bridges));

const pattern = (size) => Buffer.from(Array.from({ length: size }, (_, i) => (i * 7 + 1) & 0xff));

// The call's pointers as offsets from the Buffer's first byte (null stays).
const offsets = (call, buffer, fields) => Object.fromEntries(
  fields.map((field) => [field, call[field] === null ? null : call[field] - tavro.addressOf(buffer)]));

test('format 1 takes three planes from width and height, for even and odd sizes', () => {
  const bridge = engineBridge(bridges);
  // [width, height, Buffer size, U offset, V offset, U and V stride, bytes the engine may read]
  const cases = [
    [4, 2, 12, 8, 10, 2, 8 + 2 + 2],
    [5, 3, 21, 15, 18, 2, 15 + 2 + 2],
    [3, 5, 40, 15, 18, 1, 15 + 2 + 2],
    [1, 1, 1, 1, 1, 0, 1],
    [2, 2, 6, 4, 5, 1, 4 + 1 + 1],
    [7, 1, 9, 7, 8, 3, 7],
  ];
  for (const [width, height, size, u, v, stride, read] of cases) {
    const buffer = pattern(size);
    tavro.reset();
    assert.equal(bridge.PushExternalVideoCapturedFrame(JSON.stringify({ format: 1, width, height }), buffer), 0);
    const [call] = callsOf('pushExternalVideoCapturedFrame');
    const what = `${width}x${height}`;
    assert.deepEqual(offsets(call, buffer, ['dataY', 'dataU', 'dataV', 'data']),
      { dataY: 0, dataU: u, dataV: v, data: null }, what);
    assert.deepEqual([call.strideY, call.strideU, call.strideV, call.dataSize], [width, stride, stride, 0], what);
    assert.equal(call.extensionZero, true, what);
    const rows = Math.floor(height / 2);
    const expected = Buffer.concat([buffer.subarray(0, width * height), buffer.subarray(u, u + stride * rows),
      buffer.subarray(v, v + stride * rows)]);
    assert.equal(call.bytes.length, read, what);
    assert.deepEqual(call.bytes, expected, what);
  }
});

test('a three-plane frame that does not fit its Buffer is refused before the engine', () => {
  const bridge = engineBridge(bridges);
  const notPositive = { name: 'RangeError', message: 'expect a positive width and height for format 1' };
  const outside = { name: 'RangeError', message: 'expect a Buffer holding the three planes of the frame' };
  // [JSON, Buffer size, error]
  const cases = [
    [{ format: 1, width: 4, height: 2 }, 11, outside],
    [{ format: 1, width: 5, height: 3 }, 20, outside],
    [{ format: 1, width: 1, height: 1 }, 0, outside],
    [{ format: 1, width: 0, height: 2 }, 64, notPositive],
    [{ format: 1, width: 4, height: -2 }, 64, notPositive],
    [{ format: 1 }, 64, notPositive],
    [{ format: 1, width: 2147483647, height: 2147483647 }, 64, outside],
    [{ format: 1, width: 65536, height: 65536 }, 64, outside],
  ];
  for (const [json, size, error] of cases) {
    assert.throws(() => bridge.PushExternalVideoCapturedFrame(JSON.stringify(json), Buffer.alloc(size)), error,
      `${JSON.stringify(json)} in ${size}`);
  }
  assert.deepEqual(tavro.calls(), []);
});

test('other formats hand the Buffer in place as one block', () => {
  const bridge = engineBridge(bridges);
  tavro.setStatus('pushExternalVideoCapturedFrame', 4);
  const whole = pattern(30);
  const slice = whole.subarray(5, 17);
  const cases = [
    ['{}', whole, { trackType: 1, format: 4, width: 0, height: 0 }],
    ['{"format":2,"width":-3,"height":9,"trackType":0}', slice, { trackType: 0, format: 2, width: -3, height: 9 }],
    ['{"format":1.0}', whole, { trackType: 1, format: 4, width: 0, height: 0 }],
  ];
  for (const [json, buffer, fields] of cases) {
    tavro.reset();
    tavro.setStatus('pushExternalVideoCapturedFrame', 4);
    assert.equal(bridge.PushExternalVideoCapturedFrame(json, buffer, 'extra'), 4);
    const [call] = callsOf('pushExternalVideoCapturedFrame');
    for (const [field, value] of Object.entries(fields)) assert.equal(call[field], value, `${json} ${field}`);
    assert.deepEqual(offsets(call, buffer, ['data', 'dataY', 'dataU', 'dataV']),
      { data: 0, dataY: null, dataU: null, dataV: null }, json);
    assert.deepEqual([call.dataSize, call.strideY, call.strideU, call.strideV], [buffer.length, 0, 0, 0], json);
    assert.deepEqual(call.bytes, buffer, json);
    assert.equal(call.extensionZero, true, json);
  }
  // An empty Buffer (here one ending inside another's memory) hands no address.
  tavro.reset();
  assert.equal(bridge.PushExternalVideoCapturedFrame('{}', whole.subarray(9, 9)), 0);
  const [empty] = callsOf('pushExternalVideoCapturedFrame');
  assert.deepEqual([empty.data, empty.dataSize, empty.bytes], [null, 0, null]);
});

test('a raw frame time stamp: non-zero seconds first, then milliseconds, else 0', () => {
  const bridge = engineBridge(bridges);
  const cases = [
    ['{"timeStampSec":2,"timeStamp":77}', 2000],
    ['{"timeStamp":77,"timeStampSec":2}', 2000],
    ['{"timeStampSec":0,"timeStamp":1099511627776}', 2 ** 40],
    ['{"timeStampSec":1.5,"timeStamp":9}', 9],
    ['{"timeStampSec":"2","timeStamp":9}', 9],
    ['{"timeStampSec":2147483648,"timeStamp":9}', 9],
    ['{"timeStampSec":-3}', -3000],
    ['{"timeStampSec":2147483647}', 2147483647000],
    ['{"timeStampSec":-2147483648}', -2147483648000],
    ['{"timeStamp":-9223372036854775808}', -(2n ** 63n)],
    ['{"timeStamp":9223372036854775808}', 0],
    ['{"timeStamp":1000.0}', 0],
    ['{}', 0],
  ];
  for (const [json, timeStamp] of cases) {
    tavro.reset();
    assert.equal(bridge.PushExternalVideoCapturedFrame(json, Buffer.alloc(1)), 0);
    assert.equal(callsOf('pushExternalVideoCapturedFrame')[0].timeStamp, timeStamp, json);
  }
});

test('an encoded frame hands its bytes in place and takes only "timeStamp"', () => {
  const bridge = engineBridge(bridges);
  const bitstream = pattern(100).subarray(20, 61);
  const cases = [
    ['{}', { trackType: 1, codec: 0, width: 0, height: 0, timeStamp: 0 }],
    ['{"trackType":3,"codec":7,"width":1920,"height":1080,"timeStamp":10000000000,"timeStampSec":5}',
      { trackType: 3, codec: 7, width: 1920, height: 1080, timeStamp: 10000000000 }],
    ['{"timeStampSec":5,"codec":"7","width":1.5}', { trackType: 1, codec: 0, width: 0, timeStamp: 0 }],
  ];
  for (const [json, fields] of cases) {
    tavro.reset();
    assert.equal(bridge.PushExternalVideoEncodedFrame(json, bitstream), 0);
    const [call] = callsOf('pushExternalVideoEncodedFrame');
    for (const [field, value] of Object.entries(fields)) assert.equal(call[field], value, `${json} ${field}`);
    assert.equal(call.data, tavro.addressOf(bitstream), json);
    assert.equal(call.size, 41, json);
    assert.deepEqual(call.bytes, bitstream, json);
  }
  tavro.reset();
  assert.equal(bridge.PushExternalVideoEncodedFrame('{}', Buffer.alloc(0)), 0);
  const [empty] = callsOf('pushExternalVideoEncodedFrame');
  assert.deepEqual([empty.data, empty.size, empty.bytes], [null, 0, null]);
});

test('pushed samples take their description from the JSON and their count from the Buffer', () => {
  const bridge = engineBridge(bridges);
  const samples = pattern(960);
  const defaults = { id: '', numOfSamples: 0, bytesPerSample: 2, numOfChannels: 1, samplesPerSec: 48000,
    pushSequence: 0, timeStamp: 0, autoGenMute: false };
  const cases = [
    ['{}', defaults],
    [JSON.stringify({ streamId: 'mic', numOfSamples: 480, bytesPerSample: 4, numOfChannels: 2, samplesPerSec: 44100,
      pushSequence: 12, timeStamp: 10000000000, autoGenMute: true, dataSize: 5 }),
    { id: 'mic', numOfSamples: 480, bytesPerSample: 4, numOfChannels: 2, samplesPerSec: 44100, pushSequence: 12,
      timeStamp: 10000000000, autoGenMute: false }],
    ['{"timeStamp":1000.0,"numOfSamples":3000000000,"samplesPerSec":"8000","streamId":5}', defaults],
  ];
  for (const [json, fields] of cases) {
    tavro.reset();
    assert.equal(bridge.PushAudioExternalStreamData(json, samples), 0);
    const [call] = callsOf('pushAudioExternalStreamData');
    for (const [field, value] of Object.entries(fields)) assert.equal(call[field], value, `${json} ${field}`);
    // The Buffer's length, not the described product, is the byte count.
    assert.equal(call.dataSize, 960, json);
    assert.equal(call.data, tavro.addressOf(samples), json);
    assert.deepEqual(call.bytes, samples, json);
  }
  tavro.reset();
  assert.equal(bridge.PushAudioExternalStreamData('{"numOfSamples":480}', samples.subarray(960)), 0);
  const [empty] = callsOf('pushAudioExternalStreamData');
  assert.deepEqual([empty.data, empty.dataSize, empty.bytes, empty.numOfSamples], [null, 0, null, 480]);
});
