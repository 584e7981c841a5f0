// What the media bridge suites share: the build-tree addon and the test
// control addon (its `tavro` controls drive the SDK stand-in), a recorder of
// delivered events, and a wait that keeps Node's loop alive meanwhile (the
// bridge's channels never do).
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';

export { until } from '../../tests/support/waiting.mjs';

const require = createRequire(import.meta.url);
export const { TavroElectronBridge } = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
export const { tavro } = require(process.env.KORVO_TEST_CONTROL_ADDON);

export const CALLBACK_KEY = 'call_back_with_event';

// What the bridge let go of so far in this process, and the frame memory it
// keeps: {framesDropped, eventsRefused, keptFrameBytes}.
export const bridgeCounts = () => tavro.bridgeCounts(process.env.KORVO_TAVRO_NODE_EXT_ADDON);

// Keeps Node's loop alive for the tests of the calling suite; call it at the
// suite's top level.
export function keepNodeAlive() {
  let timer;
  before(() => { timer = setInterval(() => {}, 1000); });
  after(() => clearInterval(timer));
}

// A bridge with an engine on the stand-in and a recorder registered under the
// callback key; `events` fills with {name, json, bytes, self}.
export function bridgeWithEngine(config = '{}') {
  const bridge = new TavroElectronBridge();
  assert.equal(bridge.CreateEngine(config), 0);
  const events = [];
  bridge.OnEvent(CALLBACK_KEY, function (name, json, bytes) {
    events.push({ name, json, bytes, self: this, arguments: arguments.length });
  });
  return { bridge, events };
}

// A bridge with an engine, noted in `bridges` for freshStandIn, and an empty
// call log.
export function engineBridge(bridges, config = '{}') {
  const bridge = new TavroElectronBridge();
  bridges.push(bridge);
  assert.equal(bridge.CreateEngine(config), 0);
  tavro.reset();
  return bridge;
}

// The calls of one operation the engine received since the last reset.
export const callsOf = (operation) => tavro.calls().filter((call) => call.operation === operation);

// Every test starts and ends without an engine and with nothing armed.
export function freshStandIn(bridges = []) {
  for (const bridge of bridges.splice(0)) bridge.Destroy();
  assert.equal(tavro.engineLives(), false, 'an engine outlived its test');
  tavro.reset();
}
