// The window server, layer tree and run loop controls as a node suite plays
// the host app with them: owner windows with native handles, screens, the
// windows on screen, and the main loop on a manual clock.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { afterEach, test } from 'node:test';

const require = createRequire(import.meta.url);
const { windowServer, layerTree, runLoop } = require(process.env.KORVO_TEST_CONTROL_ADDON);

afterEach(() => windowServer.reset());

test('an owner window has an 8-byte handle and shows on screen', () => {
  const owner = windowServer.createOwnerWindow([100, 50, 1200, 800]);
  assert.ok(owner.windowNumber > 0);
  assert.ok(Buffer.isBuffer(owner.handle));
  assert.equal(owner.handle.length, 8);
  assert.notDeepEqual(owner.handle, Buffer.alloc(8));
  const [shown] = windowServer.windows();
  assert.deepEqual(shown, {
    windowNumber: owner.windowNumber, title: '', frame: [100, 50, 1200, 800], alpha: 1, level: 0,
    opaque: true, hasShadow: true, parentWindowNumber: 0,
  });
});

test('owner windows move, miniaturize and close', () => {
  const a = windowServer.createOwnerWindow([0, 0, 400, 300]);
  const b = windowServer.createOwnerWindow([10, 10, 400, 300]);
  assert.deepEqual(windowServer.windows().map((w) => w.windowNumber), [b.windowNumber, a.windowNumber]);
  windowServer.moveOwnerWindow(a.windowNumber, [30, 40, 500, 300]);
  assert.deepEqual(windowServer.windows()[1].frame, [30, 40, 500, 300]);
  windowServer.setOwnerMiniaturized(b.windowNumber, true);
  assert.deepEqual(windowServer.windows().map((w) => w.windowNumber), [a.windowNumber]);
  windowServer.setOwnerMiniaturized(b.windowNumber, false);
  assert.equal(windowServer.windows().length, 2);
  windowServer.closeOwnerWindow(a.windowNumber);
  assert.deepEqual(windowServer.windows().map((w) => w.windowNumber), [b.windowNumber]);
  assert.throws(() => windowServer.closeOwnerWindow(a.windowNumber), /no such owner window/);
});

test('screens and the pointer are set; malformed input throws', () => {
  windowServer.setScreens([{ frame: [0, 0, 1920, 1080], visibleFrame: [0, 0, 1920, 1055] }]);
  // Going on screen, a window's top edge is brought into the visible frame.
  const owner = windowServer.createOwnerWindow([0, 900, 400, 300]);
  assert.deepEqual(windowServer.windows()[0].frame, [0, 755, 400, 300]);
  windowServer.setMouseLocation(10.5, 20);
  for (const bad of [undefined, [{ frame: [0, 0, 1, 1] }], [{ frame: [0, 0, 1], visibleFrame: [0, 0, 1, 1] }],
    [{ frame: [0, 0, NaN, 1], visibleFrame: [0, 0, 1, 1] }]]) {
    assert.throws(() => windowServer.setScreens(bad), TypeError);
  }
  assert.throws(() => windowServer.createOwnerWindow([0, 0, Infinity, 1]), TypeError);
  assert.throws(() => windowServer.setMouseLocation(NaN, 0), TypeError);
  assert.equal(layerTree.contentLayers(owner.windowNumber), null);  // no layer-backed content
  assert.equal(layerTree.contentLayers(123456), null);
  assert.equal(typeof layerTree.implicitAnimationCount(), 'number');
});

test('the main loop steps only when told, once on the manual clock', () => {
  runLoop.useManualClock();
  const start = runLoop.mediaTime();
  assert.equal(runLoop.mediaTime(), start);
  assert.ok(Math.abs(runLoop.advance(250) - (start + 0.25)) < 1e-9);
  runLoop.useManualClock();  // again: the same clock
  assert.ok(Math.abs(runLoop.mediaTime() - (start + 0.25)) < 1e-9);
  assert.throws(() => runLoop.advance(-1), /not below 0/);
  assert.throws(() => runLoop.advance('5'), TypeError);
});

test('a played gesture reaches the screen at its own times; malformed gestures throw', () => {
  runLoop.useManualClock();
  const owner = windowServer.createOwnerWindow([100, 100, 400, 300]);
  const start = runLoop.mediaTime();
  windowServer.injectMouseEvents([
    { type: 'mouseMoved', x: 150, y: 160, at: 0 },
    { type: 'mouseMoved', x: 700, y: 20, at: 40 },
  ]);
  // Delivered when the main loop next turns, each event at its time.
  runLoop.advance(0);
  assert.deepEqual(windowServer.pointer(), { location: [700, 20], cursor: 'arrow' });
  assert.ok(Math.abs(runLoop.mediaTime() - (start + 0.04)) < 1e-6);
  for (const bad of [undefined, [{ type: 'scroll', x: 0, y: 0, at: 0 }], [{ type: 'mouseMoved', x: 0, y: 0, at: -1 }],
    [{ type: 'mouseMoved', x: NaN, y: 0, at: 0 }], [{ type: 'leftMouseUp', x: 0, y: 0 }]]) {
    assert.throws(() => windowServer.injectMouseEvents(bad), TypeError);
  }
  windowServer.closeOwnerWindow(owner.windowNumber);
});
