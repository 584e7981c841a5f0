// reachprobe in real Node against loopback peers and the network stand-in:
// the export table and its TypeError, the three result words, the 3 s bound,
// at most two live probes, cancellation, and a pending probe neither keeping
// the process alive nor outliving its environment badly. Only loopback
// addresses are ever connected to; other literals go to the recording connector.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync } from 'node:fs';
import net from 'node:net';
import { createRequire } from 'node:module';
import { after, afterEach, before, test } from 'node:test';
import { setImmediate as nextTurn, setTimeout as delay } from 'node:timers/promises';
import { Worker } from 'node:worker_threads';

const require = createRequire(import.meta.url);
const addonPath = process.env.KORVO_REACHPROBE_ADDON;
const controlPath = process.env.KORVO_TEST_CONTROL_ADDON;
const reachprobe = require(addonPath);
const network = require(controlPath).network;

const MESSAGE = 'Expected an IP literal, an integer port (1..65535), and a callback';
const WORDS = ['localNetworkDenied', 'tcpReachable', 'unknown'];

// Probe channels are unreferenced: while a test waits for a callback, this
// keeps Node's loop alive.
let keepAlive;
before(() => { keepAlive = setInterval(() => {}, 1000); });
after(() => clearInterval(keepAlive));
afterEach(() => network.reset());

// Starts a probe; `calls` fills with {self, args} and `result` resolves with
// the first word and the milliseconds it took.
function probe(host, port) {
  const calls = [];
  const started = performance.now();
  let resolve;
  const result = new Promise((r) => { resolve = r; });
  const cancel = reachprobe.startProbe(host, port, function (...args) {
    calls.push({ self: this, args });
    resolve({ word: args[0], elapsed: performance.now() - started });
  });
  return { cancel, calls, result };
}

async function listener(host) {
  const server = net.createServer((socket) => socket.destroy());
  let connections = 0;
  server.on('connection', () => { connections += 1; });
  server.listen(0, host);
  await once(server, 'listening');
  return { server, port: server.address().port, connections: () => connections };
}

async function closedPort(host) {
  const { server, port } = await listener(host);
  server.close();
  await once(server, 'close');
  return port;
}

// Lets queued callbacks and finalizers run, so that a second call would show.
const settle = () => delay(100);

test('exports startProbe alone, and it answers cancelProbe', async () => {
  assert.deepEqual(Object.getOwnPropertyNames(reachprobe), ['startProbe']);
  assert.equal(reachprobe.startProbe.name, 'startProbe');
  network.setRecording(true);
  const { cancel, result } = probe('192.168.1.20', 22);
  assert.equal(typeof cancel, 'function');
  assert.equal(cancel.name, 'cancelProbe');
  assert.equal(cancel('extra', 'arguments'), undefined);
  await result;
  await settle();  // its slot is free again
});

test('bad arguments throw the TypeError and start nothing', () => {
  network.setRecording(true);
  const cb = () => assert.fail('callback of a refused probe');
  const cases = [
    ['a name', ['printer.local', 22, cb]],
    ['localhost', ['localhost', 22, cb]],
    ['a leading space', [' 192.168.1.20', 22, cb]],
    ['a trailing space', ['192.168.1.20 ', 22, cb]],
    ['an empty host', ['', 22, cb]],
    ['129 characters', [`fe80::1%${'z'.repeat(121)}`, 22, cb]],
    ['non-ASCII digits', ['192.168.1.２０', 22, cb]],
    ['an embedded NUL', ['127.0.0.1\0', 22, cb]],
    ['a short IPv4 form', ['127.1', 22, cb]],
    ['a bracketed IPv6', ['[::1]', 22, cb]],
    ['a number as host', [2130706433, 22, cb]],
    ['port 0', ['192.168.1.20', 0, cb]],
    ['port 65536', ['192.168.1.20', 65536, cb]],
    ['port 80.5', ['192.168.1.20', 80.5, cb]],
    ['port NaN', ['192.168.1.20', NaN, cb]],
    ['port Infinity', ['192.168.1.20', Infinity, cb]],
    ['port -1', ['192.168.1.20', -1, cb]],
    ['a port string', ['192.168.1.20', '22', cb]],
    ['a boxed port', ['192.168.1.20', new Number(22), cb]],
    ['two arguments', ['192.168.1.20', 22]],
    ['four arguments', ['192.168.1.20', 22, cb, cb]],
    ['no arguments', []],
    ['a callback that is a string', ['192.168.1.20', 22, 'cb']],
    ['a callback that is an object', ['192.168.1.20', 22, {}]],
  ];
  for (const [what, args] of cases) {
    assert.throws(() => reachprobe.startProbe(...args), (error) => {
      assert.equal(Object.getPrototypeOf(error), TypeError.prototype, what);
      assert.equal(error.message, MESSAGE, what);
      assert.equal(error.code, undefined, what);
      return true;
    }, what);
  }
  assert.deepEqual(network.recordedDestinations(), []);
});

test('IP literals off loopback are accepted and only recorded; cancel answers unknown', async () => {
  network.setRecording(true);
  const probes = [['192.168.1.20', 22], ['fe80::1', 65535]].map(([host, port]) => probe(host, port));
  await settle();
  assert.deepEqual(network.recordedDestinations(),
    [{ host: '192.168.1.20', port: 22 }, { host: 'fe80::1', port: 65535 }]);
  for (const { cancel, calls, result } of probes) {
    cancel();
    assert.equal((await result).word, 'unknown');
    await settle();
    assert.equal(calls.length, 1);
    assert.ok(WORDS.includes(calls[0].args[0]));
  }
});

test('a loopback listener is tcpReachable, once, with this undefined', async () => {
  for (const host of ['127.0.0.1', '::1']) {
    const peer = await listener(host);
    const { cancel, calls, result } = probe(host, peer.port);
    assert.equal((await result).word, 'tcpReachable', host);
    cancel();
    await settle();
    assert.deepEqual(calls, [{ self: undefined, args: ['tcpReachable'] }], host);
    assert.equal(peer.connections(), 1, host);
    peer.server.close();
  }
});

test('a closed loopback port is unknown', async () => {
  const { calls, result } = probe('127.0.0.1', await closedPort('127.0.0.1'));
  assert.equal((await result).word, 'unknown');
  await settle();
  assert.equal(calls.length, 1);
});

test('a peer that never answers is unknown after 3 s', async () => {
  const port = network.openSilentListener('127.0.0.1');
  assert.equal(typeof port, 'number');
  const { word, elapsed } = await probe('127.0.0.1', port).result;
  assert.equal(word, 'unknown');
  assert.ok(elapsed >= 2900 && elapsed < 4500, `answered after ${elapsed} ms`);
});

test('denied Local Network access is reported at once, without a connection', async () => {
  for (const host of ['127.0.0.1', '::1']) {
    const peer = await listener(host);
    assert.equal(network.denyLocalNetworkAccess(host), true);
    const { word, elapsed } = await probe(host, peer.port).result;
    assert.equal(word, 'localNetworkDenied', host);
    assert.ok(elapsed < 1500, `answered after ${elapsed} ms`);
    await settle();
    assert.equal(peer.connections(), 0, host);
    peer.server.close();
    network.reset();
  }
});

test('at most two probes are live; a slot frees once a probe is finalized', async () => {
  const port = network.openSilentListener('127.0.0.1');
  const first = probe('127.0.0.1', port);
  const second = probe('127.0.0.1', port);
  const third = probe('127.0.0.1', port);
  assert.equal(typeof first.cancel, 'function');
  assert.equal(typeof second.cancel, 'function');
  assert.equal(third.cancel, undefined);

  first.cancel();
  assert.equal((await first.result).word, 'unknown');
  let fourth;
  for (let turn = 0; turn < 20 && typeof fourth?.cancel !== 'function'; turn += 1) {
    await nextTurn();
    fourth = probe('127.0.0.1', port);
  }
  assert.equal(typeof fourth.cancel, 'function');
  second.cancel();
  fourth.cancel();
  await Promise.all([second.result, fourth.result]);
  await settle();
  assert.equal(third.calls.length, 0);
});

test('cancelling twice delivers one unknown; cancelling after the result does nothing', async () => {
  const { cancel, calls, result } = probe('127.0.0.1', network.openSilentListener('127.0.0.1'));
  cancel();
  cancel();
  assert.equal((await result).word, 'unknown');
  cancel();
  await settle();
  assert.deepEqual(calls.map((c) => c.args), [['unknown']]);
});

test('before macOS 15 nothing starts', async () => {
  network.setOperatingSystemVersion(14, 7, 0);
  const peer = await listener('127.0.0.1');
  const { cancel, calls } = probe('127.0.0.1', peer.port);
  assert.equal(cancel, undefined);
  await settle();
  assert.equal(calls.length, 0);
  assert.equal(peer.connections(), 0);
  peer.server.close();
});

test('a pending probe does not keep the process alive', () => {
  const child = spawnSync(process.execPath, ['-e', `
    const network = require(${JSON.stringify(controlPath)}).network;
    const port = network.openSilentListener('127.0.0.1');
    const cancel = require(${JSON.stringify(addonPath)})
      .startProbe('127.0.0.1', port, (word) => console.log('called', word));
    console.log(typeof cancel);`], { encoding: 'utf8', timeout: 20000 });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout, 'function\n');
});

const openDescriptors = () => readdirSync('/proc/self/fd').length;

// The worker's environment goes with its probe still connecting; the probe's
// queued stop may then drop the environment on the probe queue's own thread.
test('a worker ended mid-probe takes its probe down cleanly', async () => {
  const port = network.openSilentListener('127.0.0.1');
  const baseline = openDescriptors();
  for (let round = 0; round < 3; round += 1) {
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const cancel = require(workerData.addonPath)
        .startProbe('127.0.0.1', workerData.port, () => parentPort.postMessage('called'));
      parentPort.postMessage(typeof cancel);`,
    { eval: true, workerData: { addonPath, port } });
    const [started] = await once(worker, 'message');
    assert.equal(started, 'function');
    await worker.terminate();
  }
  let descriptors = openDescriptors();
  for (let turn = 0; turn < 50 && descriptors > baseline; turn += 1) {
    await delay(20);
    descriptors = openDescriptors();
  }
  assert.equal(descriptors, baseline);
  const peer = await listener('127.0.0.1');
  assert.equal((await probe('127.0.0.1', peer.port).result).word, 'tcpReachable');
  peer.server.close();
});
