// Plays the host app against the installed pipdeck.node with the stand-in
// computer-use app as a separate process: the provider's rendezvous and
// connection, a live presentation shown as a card on the panel, and the
// app's death taking its card away. Every process runs in a runtime folder
// of its own.
// Usage: node walkthrough.mjs APP_BIN COMPUTER_USE_APP CONTROL_ADDON
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as delay } from 'node:timers/promises';

import { describePanel } from '../../../apps/desktop/native/walkthrough_panel.mjs';

const [appBin, computerUseApp, controlAddon] = process.argv.slice(2);
const runtime = mkdtempSync(join(tmpdir(), 'korvo-walkthrough-'));
process.env.XDG_RUNTIME_DIR = runtime;

const require = createRequire(import.meta.url);
const control = require(controlAddon);
const pipdeck = require(join(appBin, 'pipdeck.node'));
const computerUse = 'korvo-computer-use-presentation-provider';
const say = (what) => console.log(`pipdeck: ${what}`);
const status = () => JSON.stringify(pipdeck.getProviderStatus(computerUse));

// The app's lines, printed as they come; waits for one that starts with `prefix`.
const app = spawn(computerUseApp, [], { env: process.env, stdio: ['pipe', 'pipe', 'inherit'] });
const seen = [];
const waiting = [];
createInterface({ input: app.stdout }).on('line', (line) => {
  console.log(`  computer-use-app: ${line}`);
  seen.push(line);
  for (const wait of waiting.filter((w) => line.startsWith(w.prefix))) {
    waiting.splice(waiting.indexOf(wait), 1);
    wait.resolve(line);
  }
});
const line = (prefix) => {
  const earlier = seen.find((l) => l.startsWith(prefix));
  return earlier ? Promise.resolve(earlier) : new Promise((resolve) => waiting.push({ prefix, resolve }));
};
const until = async (condition) => {
  for (let i = 0; i < 200 && !condition(); ++i) await delay(50);
};

try {
  await line('ready ');
  say(`startProvider -> ${JSON.stringify(pipdeck.startProvider(computerUse))}`);
  say(`getProviderStatus -> ${status()}`);
  await line('max-display-size ');
  say(`getProviderStatus -> ${status()}`);

  const owner = control.windowServer.createOwnerWindow([100, 50, 1280, 800]);
  say(`the Electron window ${owner.windowNumber} is at [100, 50, 1280, 800]`);
  pipdeck.setPresentationActivityHandler((event) => say(`activity event ${JSON.stringify(event)}`));
  app.stdin.write('publish live-1 thread-1 turn-1 7 1440 900\n');
  await line('reply publish');
  pipdeck.updatePresentationLayout({
    sessionId: 'thread-1', viewport: { x: 0, y: 40, width: 1280, height: 760 }, ownerNativeHandle: owner.handle,
    zoomFactor: 1, visible: true, reducedMotion: false });
  await delay(400);
  describePanel(control, say);
  say('the card hosts the app\'s layer context 7, which another process renders: on Linux it shows nothing');

  app.kill('SIGKILL');
  say('the computer-use app is killed');
  await until(() => JSON.parse(status()).state !== 'connected');
  say(`getProviderStatus -> ${status()}`);
  await delay(400);
  describePanel(control, say);
} finally {
  app.kill('SIGKILL');
  pipdeck.stopHost();
  rmSync(runtime, { recursive: true, force: true });
}
