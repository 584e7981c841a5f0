// The bridge in a process at its limits, each case in a node of its own: an
// engine the SDK cannot give its threads is refused (-1) and the process goes
// on, and an audio file started where no main loop can be made for the
// engine's clock is answered as any other.
import { test } from 'node:test';

import { assertNodeChildSucceeds } from '../../tests/support/node_child.mjs';

const PRELUDE = `
  const assert = require('node:assert/strict');
  const { TavroElectronBridge } = require(process.env.KORVO_TAVRO_NODE_EXT_ADDON);
  const { process: limits, tavro } = require(process.env.KORVO_TEST_CONTROL_ADDON);
`;

test('an engine without threads is refused, and the bridge goes on without one', async () => {
  await assertNodeChildSucceeds('no threads', `${PRELUDE}
    const bridge = new TavroElectronBridge();
    assert.equal(limits.refuseNewThreads(), true);
    assert.equal(bridge.CreateEngine('{}'), -1);
    assert.equal(bridge.CreateEngine('{}'), -1, 'a second try is refused the same');
    assert.equal(bridge.Disconnect(), -1);
    assert.equal(bridge.Destroy(), 0);
  `);
});

test('an audio file started where no main loop can be made is answered and keeps its position', async () => {
  await assertNodeChildSucceeds('no descriptors for the main loop', `${PRELUDE}
    const bridge = new TavroElectronBridge();
    assert.equal(bridge.CreateEngine('{}'), 0);
    const start = JSON.stringify({ fileId: 'intro', fileName: '/sounds/intro.wav', startPosMs: 1500, cycles: 1 });
    // The same calls first on a file the engine refuses, which reads no
    // clock: a sanitized build meets the calls' types there, as checking a
    // type it meets first takes descriptors of its own.
    tavro.setStatus('startAudioFile', -2);
    assert.equal(bridge.StartAudioFile(start), -2);
    bridge.GetAudioFileCurrentPosition('intro');
    bridge.PauseAudioFile('intro');
    bridge.StopAudioFile('intro');
    tavro.setStatus('startAudioFile', 0);
    // And a file the engine starts, whose state the engine's event thread
    // hands the bridge: that call must not meet its types first while the
    // descriptors are gone either.
    const warmState = new Promise((resolve) => bridge.OnEvent('call_back_with_event', (name) => {
      if (name === 'onAudioFileState') resolve();
    }));
    assert.equal(bridge.StartAudioFile(JSON.stringify({ fileId: 'warm', fileName: '/sounds/warm.wav', startPosMs: 0, cycles: 1 })), 0);
    await warmState;
    bridge.StopAudioFile('warm');
    limits.leaveFewDescriptors(0);
    const answers = [bridge.StartAudioFile(start), bridge.GetAudioFileCurrentPosition('intro'),
      bridge.PauseAudioFile('intro'), bridge.StopAudioFile('intro')];
    limits.freeDescriptors();
    assert.equal(answers[0], 0);
    assert.ok(answers[1] >= 1500, \`position \${answers[1]}\`);
    assert.deepEqual(answers.slice(2), [0, 0]);
    assert.equal(bridge.Destroy(), 0);
  `);
});
