// Plays the host app against the installed addons (apps/desktop/resources/bin/):
// the system addons, the media bridge, whose engine is the SDK stand-in, and
// the presentation host over a stand-in Electron window, and prints what each
// answered. The test control addon (never installed) plays what surrounds the
// host app: the Electron window, the screenshots, and the receiver and keys
// pressport hears; it is loaded after pressport, so that both share
// pressport's stand-ins.
// Usage: KORVO_TEST_CONTROL_ADDON=<build>/tests/control-addon/korvo_test_control.node \
//          node apps/desktop/native/walkthrough.mjs
import { once } from 'node:events';
import { createRequire } from 'node:module';
import net from 'node:net';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

import { describePanel, findPanel } from './walkthrough_panel.mjs';

const require = createRequire(import.meta.url);
const bin = fileURLToPath(new URL('../resources/bin/', import.meta.url));
const load = (name) => require(`${bin}${name}.node`);

async function receiverAndFnKey() {
  const pressport = load('pressport');
  console.log(`pressport: Input Monitoring on this machine: ${pressport.getInputMonitoringStatus()}`);
  console.log(`pressport: fn usage setting ${pressport.getSystemFnUsageType()}`);
  const { hid, eventTap } = require(process.env.KORVO_TEST_CONTROL_ADDON);
  hid.setInputMonitoringAccess('granted');
  console.log(`pressport: a receiver attached before: ${pressport.hasConnectedPressport()}`);
  const receiver = hid.attachDevice({
    VendorID: 11427, ProductID: 16401, PrimaryUsagePage: 12, PrimaryUsage: 1,
    Product: 'Wireless Mic Rx', Transport: 'USB',
  });
  console.log(`pressport: a simulated receiver attached: ${pressport.hasConnectedPressport()}`);
  let presses = 0;
  let pressed;
  const firstPress = new Promise((resolve) => { pressed = resolve; });
  const started = pressport.start(() => { presses += 1; pressed(); });
  console.log(`pressport: start -> ${started}, isActive -> ${pressport.isActive()}`);
  for (const level of [1, 1, 0]) hid.pushValue(receiver, 12, 233, level);
  await firstPress;
  await new Promise((resolve) => setImmediate(resolve));  // a second call would have come by now
  console.log(`pressport: the button held for two reports and released: ${presses} call of the script callback`);
  pressport.stop();
  console.log(`pressport: stopped, isActive -> ${pressport.isActive()}`);

  let tapped;
  const tap = new Promise((resolve) => { tapped = resolve; });
  console.log(`pressport: startFnShortcut -> ${pressport.startFnShortcut(() => tapped())}`);
  for (const [action, key] of [['press', 'Function'], ['release', 'Function'], ['press', 'Globe'], ['release', 'Globe']]) {
    eventTap[action](key);
  }
  pressport.processFnEvents();
  await tap;
  console.log(`pressport: a tap of fn alone reached the script callback; ${eventTap.takeDownstream().length} of its 4 events reached other applications`);
  pressport.stopFnShortcut();
}

async function reachability() {
  // Read by the network stand-in at the first connection: the walkthrough
  // never connects anywhere but loopback.
  process.env.KORVO_NETWORK_LOOPBACK_ONLY = '1';
  const reachprobe = load('reachprobe');
  const server = net.createServer((socket) => socket.destroy()).listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  // The probe does not keep Node alive by itself; the listener does meanwhile.
  const word = await new Promise((resolve) => {
    if (!reachprobe.startProbe('127.0.0.1', port, resolve)) resolve('not started');
  });
  server.close();
  console.log(`reachprobe: a loopback listener at 127.0.0.1:${port} is ${word}`);
}

async function quickNote() {
  const pastewell = load('pastewell');
  const payload = JSON.stringify({ noteId: 'walkthrough-1', title: 'Quick note' });
  const token = pastewell.writeClipboard(payload, 'A quick note from the walkthrough', []);
  console.log(`pastewell: wrote a text quick note, token ${token}`);
  console.log(`pastewell: read back ${pastewell.readClipboard()}`);
  pastewell.writeClipboard(payload, null, [fileURLToPath(import.meta.url), bin]);
  console.log(`pastewell: wrote two files, read back ${pastewell.readClipboard()}`);
  console.log(`pastewell: token now ${pastewell.getClipboardToken()}`);
}

async function notificationStatus() {
  const alertgate = load('alertgate');
  // Outside an application bundle (node itself) the answer is "unknown".
  console.log(`alertgate: notification status ${alertgate.getAlertgateStatus('com.korvo.app')}`);
}

async function mediaSession() {
  const { TavroElectronBridge } = load('tavro_node_ext');
  const bridge = new TavroElectronBridge();
  console.log(`tavro_node_ext: engine SDK "${bridge.GetVersion()}"`);
  // The bridge's callback never keeps Node alive; this timer does meanwhile.
  const keepAlive = setInterval(() => {}, 1000);
  const waiting = [];
  bridge.OnEvent('call_back_with_event', (name, json, bytes) => {
    console.log(`tavro_node_ext: event ${name} ${json}${bytes ? ` with ${bytes.length} bytes` : ''}`);
    waiting.shift()?.();
  });
  const nextEvents = (count) => Promise.all(Array.from({ length: count }, () => new Promise((resolve) => waiting.push(resolve))));
  const say = (call, status) => console.log(`tavro_node_ext: ${call} -> ${status}`);

  say('CreateEngine', bridge.CreateEngine(JSON.stringify({ workDir: '', extras: '' })));
  const connected = nextEvents(2);
  say('Connect', bridge.Connect(JSON.stringify({
    token: 'walkthrough-token', sid: 'walkthrough-session',
    relayEndpoints: [{ endpoint: '127.0.0.1', port: 4433, routeIndex: 0 }],
    publishTracks: [{ trackType: 0 }, { trackType: 1 }],
  })));
  await connected;
  say('EnableSendMediaStream(1, true)', bridge.EnableSendMediaStream(1, true));
  say('SendDataMsg(11 bytes)', bridge.SendDataMsg(Buffer.from('hello media')));

  // Frames the app makes itself come back through the observers it enabled.
  say('SetVideoFrameObserver(true)', bridge.SetVideoFrameObserver(true));
  say('EnableVideoFrameObserver', bridge.EnableVideoFrameObserver(JSON.stringify({ enabled: true, format: 1 })));
  const frames = nextEvents(3);
  for (let i = 0; i < 3; ++i) {
    // An 8x4 three-plane frame: 32 bytes of Y, 8 of U, 8 of V.
    const json = JSON.stringify({ format: 1, width: 8, height: 4, timeStampSec: 100 + i });
    say(`PushExternalVideoCapturedFrame(${json}, 48 bytes)`, bridge.PushExternalVideoCapturedFrame(json, Buffer.alloc(48, i)));
  }
  await frames;
  try {
    bridge.PushExternalVideoCapturedFrame(JSON.stringify({ format: 1, width: 8, height: 4 }), Buffer.alloc(40));
  } catch (error) {
    console.log(`tavro_node_ext: a 40-byte Buffer for that frame is refused: ${error.name} "${error.message}"`);
  }
  say('SetAudioFrameObserver(true)', bridge.SetAudioFrameObserver(true));
  say('EnableAudioFrameObserver', bridge.EnableAudioFrameObserver(JSON.stringify({ enabled: true })));
  say('AddAudioExternalStream', bridge.AddAudioExternalStream(JSON.stringify({ streamId: 'narration', trackType: 0 })));
  const samples = nextEvents(1);
  say('PushAudioExternalStreamData(480 samples)', bridge.PushAudioExternalStreamData(
    JSON.stringify({ streamId: 'narration', numOfSamples: 480, timeStamp: 1000 }), Buffer.alloc(960)));
  await samples;
  const started = nextEvents(1);
  say('StartAudioFile', bridge.StartAudioFile(JSON.stringify({ fileId: 'chime', fileName: 'chime.wav', startPosMs: 250 })));
  await started;
  say('GetAudioFileCurrentPosition("chime") >= 250', bridge.GetAudioFileCurrentPosition('chime') >= 250);
  const stopped = nextEvents(1);
  say('StopAudioFile("chime")', bridge.StopAudioFile('chime'));
  await stopped;
  const disconnected = nextEvents(1);
  say('Disconnect', bridge.Disconnect());
  await disconnected;
  say('Destroy', bridge.Destroy());
  clearInterval(keepAlive);
}

async function presentationHost() {
  // The test control addon plays the host app's Electron window and makes
  // the screenshots; it is never installed.
  const control = require(process.env.KORVO_TEST_CONTROL_ADDON);
  const pipdeck = load('pipdeck');
  const browserUse = 'korvo-browser-use-presentation-provider';
  const say = (what) => console.log(`pipdeck: ${what}`);
  const show = (value) => JSON.stringify(value);
  const panel = () => findPanel(control);
  const onScreen = () => describePanel(control, say);

  say(`abiVersion ${pipdeck.abiVersion}`);
  pipdeck.setPresentationActivityHandler((event) => say(`activity event ${show(event)}`));
  pipdeck.setHostActionHandler((event) => say(`host action event ${show(event)}`));
  say(`startHost -> ${show(pipdeck.startHost())}`);
  say(`getProviderStatus -> ${show(pipdeck.getProviderStatus(browserUse))}`);
  say(`startProvider -> ${show(pipdeck.startProvider(browserUse))}`);
  say(`getProviderStatus -> ${show(pipdeck.getProviderStatus(browserUse))}`);

  const owner = control.windowServer.createOwnerWindow([100, 50, 1280, 800]);
  say(`the Electron window ${owner.windowNumber} is at [100, 50, 1280, 800]`);
  const push = (presentationId, bitmap, revision = 0) => pipdeck.upsertBitmapPresentation({
    resourceId: browserUse, presentationId, sessionId: 'session-1', turnId: 'turn-1', bitmap, revision });
  say(`a 1280 x 800 PNG screenshot -> ${push('tab-1', control.pictures.png(1280, 800))}`);
  const layout = (viewport) => pipdeck.updatePresentationLayout({
    sessionId: 'session-1', viewport, ownerNativeHandle: owner.handle, zoomFactor: 1, visible: true,
    reducedMotion: false });
  layout({ x: 0, y: 40, width: 1280, height: 760 });
  await delay(400);
  onScreen();
  say(`a 1000 x 2000 JPEG screenshot -> ${push('tab-2', control.pictures.jpeg(1000, 2000, true))}`);
  say(`tab-1 again at revision 0 -> ${push('tab-1', control.pictures.png(1280, 800))}`);
  await delay(400);
  onScreen();
  // A narrower viewport springs the panel; a menu opened meanwhile is dismissed.
  layout({ x: 0, y: 40, width: 960, height: 760 });
  pipdeck.setMenuOpen('session-1', true);
  await delay(600);
  onScreen();

  // A drag of the front card to the top left, on a clock the walkthrough
  // steps from here on: the whole gesture is queued before the press, as the
  // mouse loop holds this thread until the release.
  control.runLoop.useManualClock();
  const front = control.layerTree.contentLayers(panel().windowNumber).filter((layer) => layer.frame[2] > 28).at(-1);
  const [px, py] = panel().frame;
  const grab = [px + front.frame[0] + front.frame[2] / 2, py + front.frame[1] + front.frame[3] / 2];
  const gesture = [{ type: 'leftMouseDown', x: grab[0], y: grab[1], at: 0 }];
  for (let step = 1; step <= 8; step += 1) {
    gesture.push({ type: 'leftMouseDragged', x: grab[0] - 70 * step, y: grab[1] + 40 * step, at: 16 * step });
  }
  gesture.push({ type: 'leftMouseUp', x: grab[0] - 560, y: grab[1] + 320, at: 140 });
  say(`dragging the front card from ${show(grab)} by [-560, 320] over 140 ms, released while moving`);
  control.windowServer.injectMouseEvents(gesture);
  control.runLoop.advance(0);
  let snapTime = 0;
  for (const at of [0, 80, 200, 400, 1800]) {
    control.runLoop.advance(at - snapTime);
    snapTime = at;
    say(`${at} ms into the snap:`);
    onScreen();
  }

  say(`removeBitmapPresentation tab-2 -> ${pipdeck.removeBitmapPresentation({ resourceId: browserUse, presentationId: 'tab-2' })}`);
  say(`removeBitmapPresentation tab-1 -> ${pipdeck.removeBitmapPresentation({ resourceId: browserUse, presentationId: 'tab-1' })}`);
  control.runLoop.advance(400);
  onScreen();
  pipdeck.stopHost();
  say('stopHost: the host and both handlers are gone');
}

for (const step of [receiverAndFnKey, reachability, quickNote, notificationStatus, mediaSession, presentationHost]) {
  await step();
}
