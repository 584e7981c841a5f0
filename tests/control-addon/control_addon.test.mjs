// The control addon's own argument checks: a number it cannot take as a 32-bit
// integer is refused with a TypeError rather than converted.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const require = createRequire(import.meta.url);
const { notifications, system } = require(process.env.KORVO_TEST_CONTROL_ADDON);

const controls = {
  setAuthorizationStatus: (value) => notifications.setAuthorizationStatus(value),
  setDelay: (value) => notifications.setDelay(value),
  setOperatingSystemVersion: (value) => system.setOperatingSystemVersion(15, value, 0),
};

test('integer controls refuse what is not a 32-bit integer', () => {
  for (const [name, set] of Object.entries(controls)) {
    for (const bad of [NaN, Infinity, -Infinity, 1.5, 2 ** 31, -(2 ** 31) - 1, '5', 5n, null, undefined]) {
      assert.throws(() => set(bad), TypeError, `${name}(${String(bad)})`);
    }
    for (const good of [0, 2 ** 31 - 1, -(2 ** 31)]) {
      assert.equal(set(good), undefined, `${name}(${good})`);
    }
  }
  system.reset();
  notifications.setDelay(0);
  notifications.setAuthorizationStatus(0);
});
