// pipdeck's script surface in real Node: the exports, the argument-count rule
// of every function, the status sequences, labels and layouts.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';

import {
  BROWSER_USE, COMPUTER_USE, PANEL_TITLE, control, layOut, ownerWindow, panel, pipdeck, push, reset, startBrowserUse,
  until,
} from './pipdeck_fixture.mjs';

afterEach(reset);

const FUNCTIONS = [
  'startHost', 'stopHost', 'startProvider', 'stopProvider', 'getProviderStatus', 'configureHost',
  'setHostActionHandler', 'setPresentationActivityHandler', 'updatePresentationLayout', 'clearPresentationLayout',
  'setSessionHidden', 'setMenuOpen', 'upsertBitmapPresentation', 'removeBitmapPresentation',
];

const UNSUPPORTED = { state: 'unavailable', reason: 'unsupported-provider' };
const CHROME_BUTTON = 28;  // anything wider is a card
const DEGRADED = { state: 'degraded', reason: 'unsupported-provider', recoverable: false };

test('abiVersion 6 and the 14 functions, in order, with default attributes', () => {
  assert.deepEqual(Object.getOwnPropertyNames(pipdeck), ['abiVersion', ...FUNCTIONS]);
  assert.equal(pipdeck.abiVersion, 6);
  assert.deepEqual(Object.keys(pipdeck), ['abiVersion']);
  for (const name of FUNCTIONS) {
    const descriptor = Object.getOwnPropertyDescriptor(pipdeck, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.equal(descriptor.writable, false, name);
    assert.equal(descriptor.enumerable, false, name);
    assert.equal(descriptor.configurable, false, name);
  }
});

test('every function with too few or too many arguments answers its no-op value and does nothing', () => {
  const owner = ownerWindow();
  const layout = {
    sessionId: 'S', viewport: { x: 0, y: 0, width: 1200, height: 800 }, ownerNativeHandle: owner.handle,
    zoomFactor: 1, visible: true,
  };
  const picture = { resourceId: BROWSER_USE, presentationId: 'p1', sessionId: 'S', turnId: 't1',
    bitmap: control.pictures.png(64, 48) };
  const removal = { resourceId: BROWSER_USE, presentationId: 'p1' };
  const handler = () => {};
  const cases = [
    ['startProvider', [], UNSUPPORTED], ['startProvider', [BROWSER_USE, 1], UNSUPPORTED],
    ['stopProvider', [], undefined], ['stopProvider', [BROWSER_USE, 1], undefined],
    ['getProviderStatus', [], DEGRADED], ['getProviderStatus', [BROWSER_USE, 1], DEGRADED],
    ['configureHost', [], undefined], ['configureHost', [{ moreLabel: 'More' }, 1], undefined],
    ['setHostActionHandler', [], undefined], ['setHostActionHandler', [handler, 1], undefined],
    ['setPresentationActivityHandler', [], undefined], ['setPresentationActivityHandler', [handler, 1], undefined],
    ['updatePresentationLayout', [], undefined], ['updatePresentationLayout', [layout, 1], undefined],
    ['clearPresentationLayout', [], undefined], ['clearPresentationLayout', ['S', 1], undefined],
    ['setSessionHidden', ['S'], undefined], ['setSessionHidden', ['S', true, 1], undefined],
    ['setMenuOpen', ['S'], undefined], ['setMenuOpen', ['S', true, 1], undefined],
    ['upsertBitmapPresentation', [], false], ['upsertBitmapPresentation', [picture, 1], false],
    ['removeBitmapPresentation', [], false], ['removeBitmapPresentation', [removal, 1], false],
  ];
  // Stopped: a miscounted call does not start anything.
  for (const [name, args, expected] of cases) {
    assert.deepEqual(pipdeck[name](...args), expected, `${name} with ${args.length} arguments`);
  }
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), DEGRADED);

  // Started, with a card: a miscounted call changes nothing either.
  assert.deepEqual(startBrowserUse(), { state: 'started' });
  assert.equal(push(), true);
  for (const [name, args, expected] of cases) {
    assert.deepEqual(pipdeck[name](...args), expected, `${name} with ${args.length} arguments`);
  }
  assert.equal(panel(), undefined, 'a layout with a second argument showed the panel');
  assert.equal(pipdeck.removeBitmapPresentation(removal), true, 'the card was removed');
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), { state: 'connected', recoverable: true });

  // startHost and stopHost ignore what they are given.
  pipdeck.stopHost('extra', 2);
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), DEGRADED);
  assert.deepEqual(pipdeck.startHost('extra', 2), { state: 'started' });
});

test('the status sequences', () => {
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), DEGRADED, 'asked while stopped');
  assert.deepEqual(pipdeck.startHost(), { state: 'started' });
  assert.deepEqual(pipdeck.startHost(), { state: 'alreadyStarted' });
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), { state: 'idle', recoverable: true });
  pipdeck.stopHost();
  pipdeck.stopHost();
  assert.deepEqual(pipdeck.startHost(), { state: 'started' });
  pipdeck.stopHost();

  // startProvider starts the host when needed.
  assert.deepEqual(pipdeck.startProvider(BROWSER_USE), { state: 'started' });
  assert.deepEqual(pipdeck.startHost(), { state: 'alreadyStarted' });
  assert.deepEqual(pipdeck.startProvider(BROWSER_USE), { state: 'alreadyStarted' });
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), { state: 'connected', recoverable: true });
  pipdeck.stopProvider(BROWSER_USE);
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), { state: 'idle', recoverable: true });
  pipdeck.stopHost();
  assert.deepEqual(pipdeck.startHost(), { state: 'started' });
  assert.deepEqual(pipdeck.getProviderStatus(BROWSER_USE), { state: 'idle', recoverable: true });

  // The computer-use provider is built in; with no app running it keeps connecting.
  assert.deepEqual(pipdeck.getProviderStatus(COMPUTER_USE), { state: 'idle', recoverable: true });
  assert.deepEqual(pipdeck.startProvider(COMPUTER_USE), { state: 'started' });
  assert.deepEqual(pipdeck.startProvider(COMPUTER_USE), { state: 'alreadyStarted' });
  assert.deepEqual(pipdeck.getProviderStatus(COMPUTER_USE), { state: 'connecting', recoverable: true });
  pipdeck.stopProvider(COMPUTER_USE);
  assert.deepEqual(pipdeck.getProviderStatus(COMPUTER_USE), { state: 'idle', recoverable: true });

  for (const id of ['', 'nothing', 42, null]) {
    assert.deepEqual(pipdeck.startProvider(id), UNSUPPORTED, String(id));
    assert.deepEqual(pipdeck.getProviderStatus(id), DEGRADED, String(id));
    assert.equal(pipdeck.stopProvider(id), undefined);
  }
});

test('labels reach the hover buttons of a running host, are never cleared, and bad ones are ignored', async () => {
  // Lost: there is no host to keep them.
  assert.equal(pipdeck.configureHost({ closeTurnLabel: 'Before the start', moreLabel: 'Before the start' }), undefined);
  startBrowserUse();
  push();
  layOut(ownerWindow());
  const shown = panel();
  const [x, y, width, height] = control.layerTree.contentLayers(shown.windowNumber)
    .find((layer) => layer.frame[2] > CHROME_BUTTON).frame;
  control.windowServer.injectMouseEvents([
    { type: 'mouseMoved', x: shown.frame[0] + x + width / 2, y: shown.frame[1] + y + height / 2, at: 0 }]);
  // The close and more buttons of the hovered card: [tooltip, accessibility label] each.
  const labels = () => control.windowServer.buttons(shown.windowNumber)
    .filter((button) => !button.hidden).map((button) => [button.toolTip, button.accessibilityLabel]);
  await until(() => labels().length === 2, 'the hover buttons');
  const close = 'Hide picture-in-picture for this turn';
  const more = 'More picture-in-picture options';
  assert.deepEqual(labels(), [[close, close], [more, more]]);

  const cases = [
    [{ closeTurnLabel: 'Close', moreLabel: 'More', hideLabel: 'Hide' }, 'Close', 'More'],
    [{ closeTurnLabel: '', moreLabel: 7 }, 'Close', 'More'],
    [null, 'Close', 'More'],
    ['labels', 'Close', 'More'],
    [{ get moreLabel() { throw new Error(); } }, 'Close', 'More'],
    [{ moreLabel: 'More options' }, 'Close', 'More options'],
  ];
  for (const [index, [given, closeLabel, moreLabel]] of cases.entries()) {
    assert.equal(pipdeck.configureHost(given), undefined);
    assert.deepEqual(labels(), [[closeLabel, closeLabel], [moreLabel, moreLabel]], `case ${index}`);
  }
});

test('a layout needs a live owner view, a viewport and a session; then the panel shows as a child window', () => {
  startBrowserUse();
  assert.equal(push(), true);
  const owner = ownerWindow();
  const short = owner.handle.subarray(0, 7);
  const unknown = Buffer.from(owner.handle);
  unknown.writeBigUInt64LE(unknown.readBigUInt64LE() ^ 0xfff0n);
  for (const members of [
    { ownerNativeHandle: short }, { ownerNativeHandle: unknown }, { ownerNativeHandle: Buffer.alloc(8) },
    { ownerNativeHandle: 'handle' }, { viewport: undefined }, { sessionId: undefined }, { sessionId: 7 },
  ]) {
    layOut(owner, members);
    assert.equal(panel(), undefined, JSON.stringify(Object.keys(members)));
  }
  assert.equal(pipdeck.updatePresentationLayout(null), undefined);
  assert.equal(pipdeck.updatePresentationLayout('S'), undefined);

  // A typed array over more bytes serves as well as a Buffer.
  const wide = new Uint8Array(16);
  wide.set(owner.handle);
  layOut(owner, { ownerNativeHandle: wide });
  const shown = panel();
  assert.ok(shown, 'the panel is not on screen');
  assert.equal(shown.parentWindowNumber, owner.windowNumber);
  assert.equal(shown.opaque, false);
  assert.equal(shown.hasShadow, false);

  // A hidden turn longer than 256 characters counts as none.
  layOut(owner, { hiddenTurnId: 't1' });
  assert.equal(panel(), undefined);
  layOut(owner, { hiddenTurnId: 't'.repeat(257) });
  assert.ok(panel());
  pipdeck.clearPresentationLayout('S');
  assert.equal(panel(), undefined);
});

test('hidden sessions and the menu take exactly a session and a boolean', () => {
  startBrowserUse();
  push();
  const owner = ownerWindow();
  layOut(owner);
  assert.ok(panel());
  for (const args of [['S', 1], ['S', 'true'], ['S'], ['S', true, 1]]) {
    pipdeck.setSessionHidden(...args);
    assert.ok(panel(), JSON.stringify(args));
  }
  pipdeck.setSessionHidden('S', true);
  assert.equal(panel(), undefined);
  pipdeck.setSessionHidden('S', false);
  assert.ok(panel());
  for (const args of [['S', 1], ['', true], ['other', true], ['S', true], ['S', false]]) {
    assert.equal(pipdeck.setMenuOpen(...args), undefined);
  }
});

test('a window closed under the panel leaves a handle that names nothing', () => {
  startBrowserUse();
  push();
  const owner = ownerWindow();
  control.windowServer.closeOwnerWindow(owner.windowNumber);
  layOut(owner);
  assert.equal(panel(), undefined);
  assert.ok(!control.windowServer.windows().some((window) => window.title === PANEL_TITLE));
});
