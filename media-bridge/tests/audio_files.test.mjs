// Audio files through the bridge, on a stand-in engine that keeps a file's
// position on the main run loop's clock: the test steps a manual clock, and
// the file's state comes back as "onAudioFileState" events.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { afterEach, before, test } from 'node:test';

import { bridgeWithEngine, freshStandIn, keepNodeAlive, until } from './bridge_fixture.mjs';

const require = createRequire(import.meta.url);
const { runLoop } = require(process.env.KORVO_TEST_CONTROL_ADDON);

keepNodeAlive();
const bridges = [];
before(() => runLoop.useManualClock());
afterEach(() => freshStandIn(bridges));

test('a started file moves with the clock until paused, and is set, resumed and stopped by id', async () => {
  const { bridge, events } = bridgeWithEngine();
  bridges.push(bridge);
  const start = { fileId: 'intro', fileName: '/sounds/intro.wav', startPosMs: 1500, cycles: 2 };
  assert.equal(bridge.StartAudioFile(JSON.stringify(start)), 0);
  // [step, position after it]
  const steps = [
    [() => {}, 1500],
    [() => runLoop.advance(250), 1750],
    [() => assert.equal(bridge.PauseAudioFile('intro'), 0), 1750],
    [() => runLoop.advance(1000), 1750],
    [() => assert.equal(bridge.ResumeAudioFile('intro'), 0), 1750],
    [() => runLoop.advance(40), 1790],
    [() => assert.equal(bridge.SetAudioFilePositionMillis('intro', 2 ** 40), 0), 2 ** 40],
    [() => runLoop.advance(10), 2 ** 40 + 10],
    [() => assert.equal(bridge.SetAudioFilePositionMillis('intro', '-20'), 0), -20],
  ];
  steps.forEach(([step, position], i) => {
    step();
    assert.equal(bridge.GetAudioFileCurrentPosition('intro'), position, `step ${i}`);
  });
  // Another id is another file.
  assert.equal(bridge.GetAudioFileCurrentPosition('outro'), 0);
  assert.equal(bridge.StopAudioFile('intro'), 0);
  assert.equal(bridge.GetAudioFileCurrentPosition('intro'), 0);

  await until(() => events.length === 4, 'four file states');
  assert.deepEqual(events.map(({ name, json }) => [name, JSON.parse(json)]), [
    ['onAudioFileState', { fileId: 'intro', stateCode: 1, errorCode: 0 }],
    ['onAudioFileState', { fileId: 'intro', stateCode: 2, errorCode: 0 }],
    ['onAudioFileState', { fileId: 'intro', stateCode: 1, errorCode: 0 }],
    ['onAudioFileState', { fileId: 'intro', stateCode: 0, errorCode: 0 }],
  ]);
});

test('a file of a destroyed engine is gone with it', () => {
  const { bridge } = bridgeWithEngine();
  bridges.push(bridge);
  assert.equal(bridge.StartAudioFile('{"fileId":"loop","startPosMs":5}'), 0);
  assert.equal(bridge.GetAudioFileCurrentPosition('loop'), 5);
  assert.equal(bridge.Destroy(), 0);
  assert.equal(bridge.GetAudioFileCurrentPosition('loop'), -1);
  assert.equal(bridge.CreateEngine('{}'), 0);
  assert.equal(bridge.GetAudioFileCurrentPosition('loop'), 0);
});
