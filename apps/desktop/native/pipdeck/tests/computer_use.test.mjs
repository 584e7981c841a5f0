// The computer-use provider through the addon in real Node, with the stand-in
// computer-use app as a separate process: connected, its presentation shown
// and reported active, gone with the app, hidden with its session; and a
// process that loads pipdeck ends cleanly with the provider connected or
// still waiting for its app.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { afterEach, test } from 'node:test';

import {
  COMPUTER_USE, control, ownerWindow, panel, pipdeck, pipdeckPath, recordEvents, reset, until,
} from './pipdeck_fixture.mjs';

const appPath = process.env.KORVO_COMPUTER_USE_APP;
const apps = [];

afterEach(() => {
  for (const app of apps.splice(0)) app.kill('SIGKILL');
  reset();
});

// The app, started in this suite's runtime folder, and the lines it said.
async function launch() {
  const child = spawn(appPath, [], { env: process.env, stdio: ['pipe', 'pipe', 'inherit'] });
  const app = { lines: [], kill: (signal) => child.kill(signal), send: (line) => child.stdin.write(`${line}\n`) };
  createInterface({ input: child.stdout }).on('line', (line) => app.lines.push(line));
  apps.push(app);
  await until(() => app.lines.some((line) => line.startsWith('ready ')), 'the app to start');
  return app;
}

const state = () => pipdeck.getProviderStatus(COMPUTER_USE).state;

test('the app connects, its card shows and is reported active, and goes with the app', async () => {
  const events = recordEvents();
  const app = await launch();
  assert.deepEqual(pipdeck.startProvider(COMPUTER_USE), { state: 'started' });
  await until(() => app.lines.includes('max-display-size 360'), 'the largest display size');
  assert.equal(state(), 'connected');

  app.send('publish live-1 thread-1 turn-1 7 1280 800');
  await until(() => app.lines.includes('reply publish true'), 'the publish reply');
  const owner = ownerWindow();
  pipdeck.updatePresentationLayout({
    sessionId: 'thread-1', viewport: { x: 0, y: 0, width: 1200, height: 800 }, ownerNativeHandle: owner.handle,
    zoomFactor: 1, visible: true, reducedMotion: true });
  await until(() => panel() !== undefined, 'the panel');
  await until(() => events.activity.length >= 1, 'the activity event');
  assert.deepEqual(events.activity[0].event, { sessionId: 'thread-1', active: true });
  const cards = control.layerTree.contentLayers(panel().windowNumber).filter((layer) => layer.frame[2] > 28);
  assert.equal(cards.length, 1);

  app.kill('SIGKILL');
  await until(() => state() === 'connecting', 'the connection to go');
  await until(() => events.activity.length >= 2, 'the inactive event');
  assert.deepEqual(events.activity[1].event, { sessionId: 'thread-1', active: false });
  await until(() => panel() === undefined, 'the panel to go');
});

// Bitmap cards take session ids of up to 256 characters; the app's may be longer.
test('a session id of up to 512 characters hides its cards; a longer one hides nothing', async () => {
  const app = await launch();
  assert.deepEqual(pipdeck.startProvider(COMPUTER_USE), { state: 'started' });
  await until(() => app.lines.includes('max-display-size 360'), 'the connection');
  const owner = ownerWindow();
  for (const [sessionId, hides] of [['s'.repeat(512), true], ['s'.repeat(513), false]]) {
    const replies = app.lines.length;
    app.send(`publish live-${sessionId.length} ${sessionId} - 7 1280 800`);
    await until(() => app.lines.length > replies, 'the publish reply');
    assert.deepEqual(app.lines.slice(replies), ['reply publish true']);
    pipdeck.updatePresentationLayout({
      sessionId, viewport: { x: 0, y: 0, width: 1200, height: 800 }, ownerNativeHandle: owner.handle,
      zoomFactor: 1, visible: true, reducedMotion: true });
    await until(() => panel() !== undefined, 'the panel');
    pipdeck.setSessionHidden(sessionId, true);
    assert.equal(panel() === undefined, hides, `${sessionId.length} characters`);
  }
});

// A script for a separate Node process: the provider started, then `then`.
const SCRIPT = (then) => `
  const pipdeck = require(${JSON.stringify(pipdeckPath)});
  pipdeck.startProvider(${JSON.stringify(COMPUTER_USE)});
  const started = Date.now();
  const poll = setInterval(() => {
    const state = pipdeck.getProviderStatus(${JSON.stringify(COMPUTER_USE)}).state;
    if (Date.now() - started > 20000) process.exit(3);
    ${then}
  }, 20);
`;

for (const [what, then, withApp] of [
  ['connected', "if (state === 'connected') process.exit(0);", true],
  ['waiting for an app that is not running', 'if (Date.now() - started > 1500) process.exit(0);', false],
  ['stopped while connected', "if (state === 'connected') { pipdeck.stopHost(); clearInterval(poll); }", true],
]) {
  test(`a process with the provider ${what} ends cleanly`, async () => {
    if (withApp) await launch();
    const child = spawnSync(process.execPath, ['-e', SCRIPT(then)], { encoding: 'utf8', timeout: 30000 });
    assert.equal(child.signal, null, 'still running after 30 s');
    assert.equal(child.status, 0, child.stderr);
    assert.equal(child.stderr, '');
  });
}
