// The process controls themselves, each case in a node of its own: the
// descriptors left are none until freed, whether or not the process may still
// start threads.
import { test } from 'node:test';

import { assertNodeChildSucceeds } from '../support/node_child.mjs';

test('leaveFewDescriptors takes every descriptor until freeDescriptors, with or without threads', async () => {
  const cases = [
    { name: 'threads to be had', before: '' },
    { name: 'no new threads', before: 'assert.equal(limits.refuseNewThreads(), true);' },
  ];
  await Promise.all(cases.map(({ name, before }) => assertNodeChildSucceeds(name, `
    const assert = require('node:assert/strict');
    const { openSync, closeSync } = require('node:fs');
    const { process: limits } = require(process.env.KORVO_TEST_CONTROL_ADDON);
    ${before}
    limits.leaveFewDescriptors(0);
    assert.throws(() => openSync('/dev/null', 'r'), { code: 'EMFILE' });
    limits.freeDescriptors();
    closeSync(openSync('/dev/null', 'r'));
  `)));
});
