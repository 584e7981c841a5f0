// The host-action and activity handlers in real Node: event shapes with their
// key order and types, the global object as `this`, handlers replaced or
// removed, and stopHost delivering nothing.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import {
  control, layOut, ownerWindow, pipdeck, push, recordEvents, remove, reset, settle, startBrowserUse,
} from './pipdeck_fixture.mjs';

afterEach(reset);

const typesOf = (event) => Object.fromEntries(Object.entries(event).map(([key, value]) => [key, typeof value]));

test('activity events: one per edge, {sessionId, active}, called on the global object', async () => {
  const events = recordEvents();
  startBrowserUse();
  assert.equal(push({ presentationId: 'a1', sessionId: 'A' }), true);
  assert.equal(push({ presentationId: 'a2', sessionId: 'A' }), true);
  assert.equal(push({ presentationId: 'b1', sessionId: 'B' }), true);
  assert.equal(remove('a1'), true);
  assert.equal(remove('a2'), true);
  await settle();
  assert.deepEqual(events.activity.map(({ event }) => event), [
    { sessionId: 'A', active: true }, { sessionId: 'B', active: true }, { sessionId: 'A', active: false },
  ]);
  for (const { self, event } of events.activity) {
    assert.equal(self, globalThis);
    assert.deepEqual(Object.keys(event), ['sessionId', 'active']);
    assert.deepEqual(typesOf(event), { sessionId: 'string', active: 'boolean' });
  }
  assert.deepEqual(events.actions, []);
});

test('a handler set later hears only of later changes', async () => {
  startBrowserUse();
  push({ presentationId: 'a1', sessionId: 'A' });
  const events = recordEvents();
  push({ presentationId: 'a2', sessionId: 'A' });
  await settle();
  assert.deepEqual(events.activity, []);
  remove('a1');
  remove('a2');
  await settle();
  assert.deepEqual(events.activity.map(({ event }) => event), [{ sessionId: 'A', active: false }]);
});

test('a dismissed menu: {type, scope, sessionId} in that order, called on the global object', async () => {
  control.runLoop.useManualClock();
  const events = recordEvents();
  startBrowserUse();
  push();
  const owner = ownerWindow();
  layOut(owner, { reducedMotion: false });
  control.runLoop.advance(1000);
  // A new viewport springs the panel; hover waits until it settles.
  layOut(owner, { reducedMotion: false, viewport: { x: 0, y: 0, width: 900, height: 600 } });
  pipdeck.setMenuOpen('S', false);
  pipdeck.setMenuOpen('S', true);
  await settle();
  assert.equal(events.actions.length, 1);
  const [{ self, event }] = events.actions;
  assert.equal(self, globalThis);
  assert.deepEqual(Object.keys(event), ['type', 'scope', 'sessionId']);
  assert.deepEqual(event, { type: 'dismissMenu', scope: 'dismissMenu', sessionId: 'S' });

  // Settled, the menu opens without a word to the script side.
  control.runLoop.advance(5000);
  pipdeck.setMenuOpen('S', true);
  await settle();
  assert.equal(events.actions.length, 1);
});

test('any setter call removes the old handler; only exactly one function installs one', async () => {
  startBrowserUse();
  const calls = [];
  for (const [index, args] of [[null], [42], [], [(event) => calls.push(event), 'extra']].entries()) {
    pipdeck.setPresentationActivityHandler((event) => calls.push(event));
    pipdeck.setPresentationActivityHandler(...args);
    push({ presentationId: `p${index}`, sessionId: `S${index}` });
    await settle();
    assert.deepEqual(calls, [], JSON.stringify(args.map((arg) => typeof arg)));
  }
  pipdeck.setPresentationActivityHandler((event) => calls.push(event));
  push({ presentationId: 'last', sessionId: 'Z' });
  await settle();
  assert.deepEqual(calls, [{ sessionId: 'Z', active: true }]);
});

test('stopHost delivers nothing, and the handlers are gone after it', async () => {
  const events = recordEvents();
  startBrowserUse();
  push({ presentationId: 'a', sessionId: 'A' });
  push({ presentationId: 'b', sessionId: 'B' });
  await settle();
  // The inactive reports the stop raises are dropped with the channels.
  pipdeck.stopHost();
  await settle();
  assert.deepEqual(events.activity.map(({ event }) => event),
    [{ sessionId: 'A', active: true }, { sessionId: 'B', active: true }]);
  startBrowserUse();
  push({ presentationId: 'c', sessionId: 'C' });
  await settle();
  assert.equal(events.activity.length, 2);
});

test('events still queued when a handler is replaced, or at stopHost, go nowhere', async () => {
  const first = [];
  const second = [];
  pipdeck.setPresentationActivityHandler((event) => first.push(event));
  startBrowserUse();
  push({ presentationId: 'a', sessionId: 'A' });
  pipdeck.setPresentationActivityHandler((event) => second.push(event));
  push({ presentationId: 'b', sessionId: 'B' });
  pipdeck.stopHost();
  await settle();
  assert.deepEqual(first, []);
  assert.deepEqual(second, []);
});
