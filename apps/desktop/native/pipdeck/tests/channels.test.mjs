// The host-action and activity handlers in real Node: event shapes with their
// key order and types, the global object as `this`, handlers replaced or
// removed, and stopHost delivering nothing; script run while a handler is
// set may call pipdeck again.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import { runNodeChild } from '../../../../../tests/support/node_child.mjs';
import {
  BROWSER_USE, control, controlPath, layOut, ownerWindow, pipdeck, pipdeckPath, push, recordEvents, remove, reset,
  settle, startBrowserUse, until,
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
  await until(() => events.activity.length >= 3, 'three activity events');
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
  remove('a1');
  remove('a2');
  // One channel delivers in order: the first event is the first change.
  await until(() => events.activity.length >= 1, 'an activity event');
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
  await until(() => events.actions.length >= 1, 'a host action');
  const [{ self, event }] = events.actions;
  assert.equal(self, globalThis);
  assert.deepEqual(Object.keys(event), ['type', 'scope', 'sessionId']);
  assert.deepEqual(event, { type: 'dismissMenu', scope: 'dismissMenu', sessionId: 'S' });

  // Settled, the menu opens without a word to the script side; the next
  // spring dismisses it as it starts.
  control.runLoop.advance(5000);
  pipdeck.setMenuOpen('S', true);
  layOut(owner, { reducedMotion: false });
  await until(() => events.actions.length >= 2, 'a second host action');
  await settle();
  assert.deepEqual(events.actions.map(({ event }) => event.type), ['dismissMenu', 'dismissMenu']);
});

test('any setter call removes the old handler; only exactly one function installs one', async () => {
  startBrowserUse();
  const calls = [];
  for (const [index, args] of [[null], [42], [], [(event) => calls.push(event), 'extra']].entries()) {
    pipdeck.setPresentationActivityHandler((event) => calls.push(event));
    pipdeck.setPresentationActivityHandler(...args);
    push({ presentationId: `p${index}`, sessionId: `S${index}` });
  }
  pipdeck.setPresentationActivityHandler((event) => calls.push(event));
  push({ presentationId: 'last', sessionId: 'Z' });
  await until(() => calls.length >= 1, 'an activity event');
  await settle();
  assert.deepEqual(calls, [{ sessionId: 'Z', active: true }]);
});

test('stopHost delivers nothing, and the handlers are gone after it', async () => {
  const events = recordEvents();
  startBrowserUse();
  push({ presentationId: 'a', sessionId: 'A' });
  push({ presentationId: 'b', sessionId: 'B' });
  await until(() => events.activity.length >= 2, 'two activity events');
  // The inactive reports the stop raises are dropped with the channels.
  pipdeck.stopHost();
  startBrowserUse();
  push({ presentationId: 'c', sessionId: 'C' });
  const later = [];
  pipdeck.setPresentationActivityHandler((event) => later.push(event));
  push({ presentationId: 'd', sessionId: 'D' });
  await until(() => later.length >= 1, 'an event for the new handler');
  await settle();
  assert.deepEqual(events.activity.map(({ event }) => event),
    [{ sessionId: 'A', active: true }, { sessionId: 'B', active: true }]);
  assert.deepEqual(later, [{ sessionId: 'D', active: true }]);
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
  const third = [];
  pipdeck.setPresentationActivityHandler((event) => third.push(event));
  startBrowserUse();
  push({ presentationId: 'c', sessionId: 'C' });
  await until(() => third.length >= 1, 'an event for the last handler');
  await settle();
  assert.deepEqual(first, []);
  assert.deepEqual(second, []);
  assert.deepEqual(third, [{ sessionId: 'C', active: true }]);
});

test('script that setting a handler runs, an async hook, may call pipdeck again', async () => {
  // In a child: a slot that waits for itself would hang this process.
  const child = await runNodeChild(`
    const { createHook } = require('node:async_hooks');
    const control = require(${JSON.stringify(controlPath)});
    const pipdeck = require(${JSON.stringify(pipdeckPath)});
    const resourceId = ${JSON.stringify(BROWSER_USE)};
    const show = (presentationId, sessionId) => pipdeck.upsertBitmapPresentation({
      resourceId, presentationId, sessionId, turnId: 't', bitmap: control.pictures.png(64, 48) });
    pipdeck.startProvider(resourceId);
    show('s', 'S');
    let reentered = false;
    createHook({ init(id, type) {
      if (type !== 'KorvoHostedPresentationActivity' || reentered) return;
      reentered = true;
      // Reports S inactive to the slot whose handler is being made.
      pipdeck.stopHost();
    } }).enable();
    pipdeck.setPresentationActivityHandler((event) => {
      console.log(JSON.stringify(event));
      pipdeck.stopHost();
    });
    console.log(JSON.stringify({ reentered }));
    pipdeck.startProvider(resourceId);
    show('t', 'T');`, { timeout: 30000 });
  assert.equal(child.signal, null, 'still running after 30 s');
  assert.equal(child.status, 0, child.stderr);
  // The handler set last stands; the stop inside its setting reached nobody.
  assert.deepEqual(child.stdout.trim().split('\n').map((line) => JSON.parse(line)),
    [{ reentered: true }, { sessionId: 'T', active: true }]);
});
