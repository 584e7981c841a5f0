// The bridge's two ends: an explicit Destroy still delivers what the engine
// reports while ending, collection and environment teardown release the
// registrations first, a bridge in a Worker with events flowing survives
// worker.terminate() with everything it queued freed, and the frame memory
// the bridges kept goes once the last of them has.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { Worker } from 'node:worker_threads';
import { afterEach, test } from 'node:test';

import { CALLBACK_KEY, TavroElectronBridge, bridgeWithEngine, freshStandIn, keepNodeAlive, tavro, until } from './bridge_fixture.mjs';

setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc');

keepNodeAlive();
const bridges = [];
afterEach(() => freshStandIn(bridges));

test('an event the engine reports during an explicit Destroy is delivered', async () => {
  const { bridge, events } = bridgeWithEngine();
  tavro.setWarningDuringDestroy(55);
  assert.equal(bridge.Destroy(), 0);
  await until(() => events.length === 1, 'the warning');
  assert.equal(events[0].json, '{"code":55,"message":"destroying"}');
});

test('a collected bridge destroys its engine once, after releasing its registrations', async () => {
  const events = [];
  (() => {
    const bridge = new TavroElectronBridge();
    bridge.CreateEngine('{}');
    bridge.OnEvent(CALLBACK_KEY, (name, json) => events.push(json));
  })();
  tavro.reset();
  tavro.setWarningDuringDestroy(66);
  await until(() => {
    gc();
    return !tavro.engineLives();
  }, 'collection of the bridge');
  assert.equal(tavro.calls().filter((call) => call.operation === 'destroy').length, 1);
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(events, []);
});

test('a process whose bridge was collected ends normally', () => {
  const script = `
    const v8 = require('node:v8');
    v8.setFlagsFromString('--expose-gc');
    const gc = require('node:vm').runInNewContext('gc');
    const { TavroElectronBridge } = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
    const { tavro } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    (() => {
      const bridge = new TavroElectronBridge();
      bridge.CreateEngine('{}');
      bridge.OnEvent('${CALLBACK_KEY}', () => {});
    })();
    const poll = setInterval(() => {
      gc();
      if (!tavro.engineLives()) { clearInterval(poll); console.log('collected'); }
    }, 5);
  `;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 30000 });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout.trim(), 'collected');
});

const WORKER = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { TavroElectronBridge } = require(workerData.bridge);
  const { tavro } = require(workerData.control);
  const bridge = new TavroElectronBridge();
  if (bridge.CreateEngine('{}') !== 0) throw new Error('no engine');
  let seen = 0;
  bridge.OnEvent('${CALLBACK_KEY}', (name, json, bytes) => {
    seen += bytes.length;
    if (seen === 64 * 100) parentPort.postMessage('flowing');
    // A slow handler, so that events queue up behind it.
    const until = Date.now() + 1;
    while (Date.now() < until);
  });
  if (!tavro.startPump()) throw new Error('no pump');
  setInterval(() => {}, 1000);
`;

test('a bridge in a Worker with events flowing survives worker.terminate()', async () => {
  for (let round = 0; round < 3; ++round) {
    const worker = new Worker(WORKER, {
      eval: true,
      workerData: { bridge: process.env.KORVO_TAVRO_NODE_EXT_ADDON, control: process.env.KORVO_TEST_CONTROL_ADDON },
    });
    const errors = [];
    worker.on('error', (error) => errors.push(error));
    await new Promise((resolve) => worker.once('message', resolve));
    assert.equal(tavro.engineLives(), true);
    await worker.terminate();
    assert.deepEqual(errors, []);
    // The worker's teardown ended the engine with it.
    assert.equal(tavro.engineLives(), false);
  }
});

test('the frame memory bridges keep is given back once the last bridge has gone', () => {
  // A bridge that received 1080p frames, first in a Worker that then ends,
  // then on the main thread until it is collected; the kept bytes are read
  // while each bridge lives and after it went.
  const script = `
    const { Worker } = require('node:worker_threads');
    const v8 = require('node:v8');
    v8.setFlagsFromString('--expose-gc');
    const gc = require('node:vm').runInNewContext('gc');
    const stream = async () => {
      const { TavroElectronBridge } = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
      const { tavro } = require(process.env.KORVO_TEST_CONTROL_ADDON);
      const bridge = new TavroElectronBridge();
      if (bridge.CreateEngine('{}') !== 0) throw new Error('no engine');
      let delivered = 0;
      bridge.OnEvent('${CALLBACK_KEY}', () => { delivered += 1; });
      bridge.SetVideoFrameObserver(true);
      const [width, height] = [1920, 1080];
      const frame = { format: 1, width, height, strideY: width, strideU: width / 2, strideV: width / 2,
        dataY: Buffer.alloc(width * height), dataU: Buffer.alloc(width * height / 4), dataV: Buffer.alloc(width * height / 4) };
      for (let i = 0; i < 4; ++i) {
        tavro.fireVideoFrame('onCapturedVideoFrame', frame);
        while (delivered <= i) await new Promise((resolve) => setTimeout(resolve, 1));
      }
      bridge.Destroy();
      return tavro.bridgeCounts(process.env.KORVO_TAVRO_NODE_EXT_ADDON).keptFrameBytes;
    };
    const { tavro } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    const kept = () => tavro.bridgeCounts(process.env.KORVO_TAVRO_NODE_EXT_ADDON).keptFrameBytes;
    const worker = new Worker('(' + stream + ')().then((kept) => require("node:worker_threads").parentPort.postMessage(kept))',
      { eval: true });
    const seen = {};
    worker.once('message', (bytes) => { seen.inWorker = bytes; });
    worker.once('exit', async () => {
      seen.afterWorker = kept();
      seen.onMainThread = await stream();
      const deadline = Date.now() + 10000;
      const poll = setInterval(() => {
        gc();
        if (kept() !== 0 && Date.now() < deadline) return;
        clearInterval(poll);
        seen.afterCollection = kept();
        console.log(JSON.stringify(seen));
      }, 5);
    });
  `;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 30000 });
  assert.equal(child.status, 0, child.stderr);
  const seen = JSON.parse(child.stdout);
  assert.ok(seen.inWorker > 0 && seen.onMainThread > 0, child.stdout);
  assert.deepEqual([seen.afterWorker, seen.afterCollection], [0, 0], child.stdout);
});
