// alertgate against the notification-settings stand-in: the export table, the
// status words, when the center is not asked, and answers that come late or
// never (the script thread waits 2 s).
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, beforeEach, test } from 'node:test';

import { assertNodeChildSucceeds } from '../../../../../tests/support/node_child.mjs';

const require = createRequire(import.meta.url);
const alertgate = require(process.env.KORVO_ALERTGATE_ADDON);
const { bundle: mainBundle, notifications: control } = require(process.env.KORVO_TEST_CONTROL_ADDON);

// Folders that stand in for the main bundle: an application's and others.
const folders = mkdtempSync(join(tmpdir(), 'alertgate-'));
const bundleFolder = (name) => {
  const path = join(folders, name);
  mkdirSync(path, { recursive: true });
  return path;
};
const application = bundleFolder('Applications/Korvo.app');
after(() => rmSync(folders, { recursive: true, force: true }));

beforeEach(() => mainBundle.setMainBundlePath(application));
afterEach(() => {
  control.setDelay(0);
  control.setNeverAnswer(false);
  control.setAuthorizationStatus(0);
});

function timed(call) {
  const started = performance.now();
  const value = call();
  return { value, elapsed: performance.now() - started };
}

test('exports getAlertgateStatus', () => {
  assert.deepEqual(Object.getOwnPropertyNames(alertgate), ['getAlertgateStatus']);
  assert.equal(typeof alertgate.getAlertgateStatus, 'function');
});

test('maps the authorization status to a word, whatever the argument', () => {
  for (const [status, word] of [
    [0, 'notDetermined'], [1, 'denied'], [2, 'granted'], [3, 'granted'], [4, 'granted'],
    [5, 'unknown'], [-1, 'unknown'],
  ]) {
    control.setAuthorizationStatus(status);
    for (const argument of ['com.korvo.app', 7, undefined, null]) {
      assert.equal(alertgate.getAlertgateStatus(argument), word, `${status} ${argument}`);
    }
  }
});

test('answers unknown without asking when there is no argument or no application bundle', () => {
  control.setAuthorizationStatus(2);
  const before = control.requestCount();
  assert.equal(alertgate.getAlertgateStatus(), 'unknown');
  for (const bundle of [null, bundleFolder('Applications/Korvo.app.zip'), bundleFolder('usr/local/bin')]) {
    mainBundle.setMainBundlePath(bundle);
    assert.equal(alertgate.getAlertgateStatus('x'), 'unknown', `${bundle}`);
  }
  assert.equal(control.requestCount(), before);
});

test('an answer later than 2 s gives unknown at 2 s', () => {
  control.setAuthorizationStatus(2);
  control.setDelay(2500);
  const late = timed(() => alertgate.getAlertgateStatus('x'));
  assert.equal(late.value, 'unknown');
  // 'unknown' shows it gave up before the answer came; the bound below shows it waited.
  assert.ok(late.elapsed >= 1990, `returned after ${late.elapsed} ms`);
});

test('a center that never answers gives unknown at 2 s', () => {
  control.setNeverAnswer(true);
  const never = timed(() => alertgate.getAlertgateStatus('x'));
  assert.equal(never.value, 'unknown');
  assert.ok(never.elapsed >= 1990, `returned after ${never.elapsed} ms`);
});

// In a node of its own, where the center has no thread yet.
test('a center that cannot have its thread gives unknown at 2 s, and answers once it can', async () => {
  await assertNodeChildSucceeds('no descriptors for the center\'s thread', `
    const assert = require('node:assert/strict');
    const alertgate = require(process.env.KORVO_ALERTGATE_ADDON);
    const { bundle, notifications, process: limits } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    bundle.setMainBundlePath(${JSON.stringify(application)});
    notifications.setAuthorizationStatus(2);
    // A request the center withholds first, which makes no thread: a
    // sanitized build meets the wait's types there, as checking a type it
    // meets first takes descriptors of its own.
    notifications.setNeverAnswer(true);
    assert.equal(alertgate.getAlertgateStatus('x'), 'unknown');
    notifications.setNeverAnswer(false);
    const asked = notifications.requestCount();
    limits.leaveFewDescriptors(0);
    const started = performance.now();
    const word = alertgate.getAlertgateStatus('x');
    const elapsed = performance.now() - started;
    limits.freeDescriptors();
    assert.equal(word, 'unknown');
    assert.equal(notifications.requestCount(), asked + 1, 'the center was asked');
    assert.ok(elapsed >= 1990, \`returned after \${elapsed} ms\`);
    assert.equal(alertgate.getAlertgateStatus('x'), 'granted');
  `);
});
