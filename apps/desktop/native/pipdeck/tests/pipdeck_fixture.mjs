// What the pipdeck node suites share: the build-tree addon and the test
// control addon (which plays the host app's windows and makes pictures), a
// runtime folder of their own (where the computer-use provider looks for its
// app), a host app's calls with sensible defaults, and waiting for handler
// events.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

export { until } from '../../../../../tests/support/waiting.mjs';

export const runtimeDir = mkdtempSync(join(tmpdir(), 'pipdeck-run-'));
process.env.XDG_RUNTIME_DIR = runtimeDir;
process.on('exit', () => rmSync(runtimeDir, { recursive: true, force: true }));

const require = createRequire(import.meta.url);
export const pipdeckPath = process.env.KORVO_PIPDECK_ADDON;
export const controlPath = process.env.KORVO_TEST_CONTROL_ADDON;
// Another addon that attaches the main loop to Node.
export const pressportPath = process.env.KORVO_PRESSPORT_ADDON;
export const pipdeck = require(pipdeckPath);
export const control = require(controlPath);

export const BROWSER_USE = 'korvo-browser-use-presentation-provider';
export const COMPUTER_USE = 'korvo-computer-use-presentation-provider';
export const PANEL_TITLE = 'KorvoPipdeck.captureExcluded.v1';

// Between tests: no host, no handlers, no windows.
export function reset() {
  pipdeck.stopHost();
  control.windowServer.reset();
}

// A host with the browser-use provider started.
export function startBrowserUse() {
  return pipdeck.startProvider(BROWSER_USE);
}

let defaultPicture;
export function push(members = {}) {
  defaultPicture ??= control.pictures.png(64, 48);
  return pipdeck.upsertBitmapPresentation({
    resourceId: BROWSER_USE, presentationId: 'p1', sessionId: 'S', turnId: 't1', bitmap: defaultPicture,
    revision: 0, ...members,
  });
}

export function remove(presentationId) {
  return pipdeck.removeBitmapPresentation({ resourceId: BROWSER_USE, presentationId });
}

// An owner window that plays the Electron window, 1200 x 800 at (100, 50).
export function ownerWindow() {
  return control.windowServer.createOwnerWindow([100, 50, 1200, 800]);
}

export function layOut(owner, members = {}) {
  pipdeck.updatePresentationLayout({
    sessionId: 'S', viewport: { x: 0, y: 0, width: 1200, height: 800 }, ownerNativeHandle: owner.handle,
    zoomFactor: 1, visible: true, reducedMotion: true, ...members,
  });
}

// The panel while it is on screen, or undefined.
export function panel() {
  return control.windowServer.windows().find((window) => window.title === PANEL_TITLE);
}

// Events reach a handler through Node's loop: let it turn a few times.
export function settle() {
  return delay(30);
}


// Installs both handlers; each event is kept with the `this` it got.
export function recordEvents() {
  const events = { actions: [], activity: [] };
  pipdeck.setHostActionHandler(function (event) { events.actions.push({ self: this, event }); });
  pipdeck.setPresentationActivityHandler(function (event) { events.activity.push({ self: this, event }); });
  return events;
}
