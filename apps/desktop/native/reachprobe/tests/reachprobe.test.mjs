// reachprobe in real Node against loopback peers and the network stand-in:
// the export table and its TypeError, the three result words, the 3 s bound,
// at most two live probes, cancellation, and a pending probe neither keeping
// the process alive nor outliving its environment badly. Only loopback
// addresses are ever connected to; other literals go to the recording
// connector or fail at once.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync } from 'node:fs';
import net from 'node:net';
import { createRequire } from 'node:module';
import { after, afterEach, before, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { assertNodeChildSucceeds } from '../../../../../tests/support/node_child.mjs';
import { until } from '../../../../../tests/support/waiting.mjs';
import { Worker } from 'node:worker_threads';

const require = createRequire(import.meta.url);
const addonPath = process.env.KORVO_REACHPROBE_ADDON;
const controlPath = process.env.KORVO_TEST_CONTROL_ADDON;
const reachprobe = require(addonPath);
const { network, system } = require(controlPath);

const MESSAGE = 'Expected an IP literal, an integer port (1..65535), and a callback';
// Off loopback: a real connection to it fails at once here.
const OFF_LOOPBACK = '192.0.2.1';

// Probe channels are unreferenced: while a test waits for a callback, this
// keeps Node's loop alive.
let keepAlive;
before(() => { keepAlive = setInterval(() => {}, 1000); });
after(() => clearInterval(keepAlive));
afterEach(() => {
  network.reset();
  system.reset();
});

// Starts a probe as soon as a slot is free (probes of earlier checks may still
// be finalizing); `calls` fills with {self, args} and `result` resolves with
// the first word and the milliseconds it took.
async function probe(host, port) {
  const calls = [];
  let resolve;
  const result = new Promise((r) => { resolve = r; });
  let started;
  let cancel;
  await until(() => {
    started = performance.now();
    cancel = reachprobe.startProbe(host, port, function (...args) {
      calls.push({ self: this, args });
      resolve({ word: args[0], elapsed: performance.now() - started });
    });
    return cancel !== undefined;
  }, 'free probe slot');
  return { cancel, calls, result };
}

// Resolves once every probe started before is finalized, after which none of
// them can call again: only then are two new probes admitted. Those are
// cancelled at once and left to end by themselves.
function allFinalized() {
  return until(() => {
    const first = reachprobe.startProbe(OFF_LOOPBACK, 9, () => {});
    const second = first && reachprobe.startProbe(OFF_LOOPBACK, 9, () => {});
    first?.();
    second?.();
    return second !== undefined;
  }, 'finalization of every probe');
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

test('exports startProbe alone, and it answers cancelProbe', async () => {
  assert.deepEqual(Object.getOwnPropertyNames(reachprobe), ['startProbe']);
  assert.equal(reachprobe.startProbe.name, 'startProbe');
  network.setRecording(true);
  const { cancel, result } = await probe('192.168.1.20', 22);
  assert.equal(typeof cancel, 'function');
  assert.equal(cancel.name, 'cancelProbe');
  assert.equal(cancel('extra', 'arguments'), undefined);
  await result;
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
  const probes = [await probe('192.168.1.20', 22), await probe('fe80::1', 65535)];
  await until(() => network.recordedDestinations().length === 2, 'recorded connections');
  assert.deepEqual(network.recordedDestinations(),
    [{ host: '192.168.1.20', port: 22 }, { host: 'fe80::1', port: 65535 }]);
  for (const { cancel, result } of probes) {
    cancel();
    assert.equal((await result).word, 'unknown');
  }
  await allFinalized();
  for (const { calls } of probes) assert.deepEqual(calls.map((c) => c.args), [['unknown']]);
});

test('a loopback listener is tcpReachable, once, with this undefined', async () => {
  for (const host of ['127.0.0.1', '::1']) {
    const peer = await listener(host);
    const { cancel, calls, result } = await probe(host, peer.port);
    assert.equal((await result).word, 'tcpReachable', host);
    cancel();
    await until(() => peer.connections() > 0, 'connection at the peer');
    await allFinalized();
    assert.deepEqual(calls, [{ self: undefined, args: ['tcpReachable'] }], host);
    assert.equal(peer.connections(), 1, host);
    peer.server.close();
  }
});

// A refused connection waits for better conditions, as an unanswered one does.
test('a closed loopback port and a peer that never answers are unknown after 3 s', async () => {
  const probes = [await probe('127.0.0.1', await closedPort('127.0.0.1')),
    await probe('127.0.0.1', network.openSilentListener('127.0.0.1'))];
  for (const { result } of probes) {
    const { word, elapsed } = await result;
    assert.equal(word, 'unknown');
    assert.ok(elapsed >= 2900 && elapsed < 4500, `answered after ${elapsed} ms`);
  }
  await allFinalized();
  for (const { calls } of probes) assert.equal(calls.length, 1);
});

test('a connection that fails is unknown at once', async () => {
  const { word, elapsed } = await (await probe(OFF_LOOPBACK, 22)).result;
  assert.equal(word, 'unknown');
  assert.ok(elapsed < 1500, `answered after ${elapsed} ms`);
});

test('denied Local Network access is reported at once, without a connection', async () => {
  for (const host of ['127.0.0.1', '::1']) {
    const peer = await listener(host);
    assert.equal(network.denyLocalNetworkAccess(host), true);
    const { word, elapsed } = await (await probe(host, peer.port)).result;
    assert.equal(word, 'localNetworkDenied', host);
    assert.ok(elapsed < 1500, `answered after ${elapsed} ms`);
    await allFinalized();
    assert.equal(peer.connections(), 0, host);
    peer.server.close();
    network.reset();
  }
});

test('at most two probes are live; a slot frees once a probe is finalized', async () => {
  const port = network.openSilentListener('127.0.0.1');
  const first = await probe('127.0.0.1', port);
  const second = await probe('127.0.0.1', port);
  let thirdCalled = false;
  assert.equal(reachprobe.startProbe('127.0.0.1', port, () => { thirdCalled = true; }), undefined);

  first.cancel();
  assert.equal((await first.result).word, 'unknown');
  const fourth = await probe('127.0.0.1', port);
  second.cancel();
  fourth.cancel();
  await Promise.all([second.result, fourth.result]);
  await allFinalized();
  assert.equal(thirdCalled, false);
});

test('cancelling twice delivers one unknown; cancelling after the result does nothing', async () => {
  const { cancel, calls, result } =
    await probe('127.0.0.1', network.openSilentListener('127.0.0.1'));
  cancel();
  cancel();
  assert.equal((await result).word, 'unknown');
  cancel();
  await allFinalized();
  assert.deepEqual(calls.map((c) => c.args), [['unknown']]);
});

test('before macOS 15 nothing starts', async () => {
  system.setOperatingSystemVersion(14, 7, 0);
  const peer = await listener('127.0.0.1');
  let called = false;
  assert.equal(reachprobe.startProbe('127.0.0.1', peer.port, () => { called = true; }), undefined);
  system.setOperatingSystemVersion(15, 0, 0);
  await allFinalized();
  assert.equal(called, false);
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

// In a node of its own, where the main thread's loading has no queue yet. A
// worker's loading probes first, with a queue of its own: a sanitized build
// has then met a probe's types, checking one taking descriptors of its own.
test('a probe whose queue cannot be had is not started; a later one runs and both slots are free', async () => {
  await assertNodeChildSucceeds('no descriptors for the probe queue', `
    const assert = require('node:assert/strict');
    const net = require('node:net');
    const { Worker } = require('node:worker_threads');
    const { process: limits } = require(${JSON.stringify(controlPath)});
    const reachprobe = require(${JSON.stringify(addonPath)});
    const server = net.createServer((socket) => socket.destroy()).listen(0, '127.0.0.1');
    await new Promise((resolve) => server.once('listening', resolve));
    const { port } = server.address();
    const worker = new Worker(\`
      const { parentPort, workerData: [path, port] } = require('node:worker_threads');
      const keepAlive = setInterval(() => {}, 1000);
      require(path).startProbe('127.0.0.1', port, (word) => {
        clearInterval(keepAlive);
        parentPort.postMessage(word);
      });\`,
      { eval: true, workerData: [${JSON.stringify(addonPath)}, port] });
    assert.equal(await new Promise((resolve) => worker.once('message', resolve)), 'tcpReachable');
    await worker.terminate();
    let calledWhileUnavailable = false;
    limits.leaveFewDescriptors(0);
    const refused = reachprobe.startProbe('127.0.0.1', port, () => { calledWhileUnavailable = true; });
    limits.freeDescriptors();
    assert.equal(refused, undefined);
    const words = await Promise.all([0, 1].map(() => new Promise((resolve) => {
      assert.equal(typeof reachprobe.startProbe('127.0.0.1', port, resolve), 'function');
    })));
    assert.deepEqual(words, ['tcpReachable', 'tcpReachable']);
    assert.equal(calledWhileUnavailable, false);
    server.close();
  `);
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
  assert.equal((await (await probe('127.0.0.1', peer.port)).result).word, 'tcpReachable');
  peer.server.close();
});
