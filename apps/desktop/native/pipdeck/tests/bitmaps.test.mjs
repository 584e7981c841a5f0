// upsertBitmapPresentation and removeBitmapPresentation in real Node: the
// limits of every member, pictures at and past 7680 x 4320, a bomb's header,
// revisions, the stacking order and the panel going when the last card goes.
import assert from 'node:assert/strict';
import { afterEach, beforeEach, test } from 'node:test';

import {
  BROWSER_USE, control, layOut, ownerWindow, panel, pipdeck, push, remove, reset, startBrowserUse,
} from './pipdeck_fixture.mjs';

beforeEach(() => startBrowserUse());
afterEach(reset);

const { pictures, layerTree } = control;
const MiB16 = 16 * 1024 * 1024;

// `picture` followed by zero bytes up to `length`.
function padded(picture, length) {
  const bytes = Buffer.alloc(length);
  picture.copy(bytes);
  return bytes;
}

test('pushes answer false before the browser-use provider starts', () => {
  reset();
  assert.equal(push(), false);
  pipdeck.startHost();
  assert.equal(push(), false);
  startBrowserUse();
  assert.equal(push(), true);
  pipdeck.stopProvider(BROWSER_USE);
  assert.equal(remove('p1'), false, 'stopping the provider removed its card');
  assert.equal(push(), false);
});

test('members at and past their limits', () => {
  const png = pictures.png(64, 48);
  const jpeg = pictures.jpeg(64, 48, false);
  const emoji = '\u{1F600}';
  const cases = [
    ['a PNG', { bitmap: png }, true],
    ['a JPEG', { bitmap: jpeg }, true],
    ['a progressive JPEG', { bitmap: pictures.jpeg(64, 48, true) }, true],
    ['a JPEG head of 7 bytes', { bitmap: jpeg.subarray(0, 7) }, false],
    ['a JPEG cut after 8 bytes', { bitmap: jpeg.subarray(0, 8) }, false],
    ['a PNG padded to 16 MiB', { bitmap: padded(png, MiB16) }, true],
    ['a PNG padded to 16 MiB and one byte', { bitmap: padded(png, MiB16 + 1) }, false],
    ['an empty buffer', { bitmap: Buffer.alloc(0) }, false],
    ['no buffer', { bitmap: 'picture' }, false],
    ['neither PNG nor JPEG', { bitmap: Buffer.from('GIF89a, and more') }, false],
    ['a presentation id of 1024', { presentationId: 'p'.repeat(1024) }, true],
    ['a presentation id of 1024 in astral characters', { presentationId: emoji.repeat(512) }, true],
    ['a presentation id of 1025', { presentationId: 'p'.repeat(1025) }, false],
    ['a session id of 256', { sessionId: 's'.repeat(256) }, true],
    ['a session id of 257', { sessionId: 's'.repeat(257) }, false],
    ['a turn id of 256', { turnId: 't'.repeat(256) }, true],
    ['a turn id of 257', { turnId: `${emoji.repeat(128)}t` }, false],
    ['an empty turn id', { turnId: '' }, false],
    ['no session id', { sessionId: undefined }, false],
    ['another resource', { resourceId: 'korvo-computer-use-presentation-provider' }, false],
  ];
  for (const [name, members, expected] of cases) {
    assert.equal(push({ presentationId: name, ...members }), expected, name);
  }
  assert.equal(pipdeck.upsertBitmapPresentation(null), false);
  assert.equal(pipdeck.upsertBitmapPresentation('picture'), false);
});

test('a picture the revision getter took away or spoiled is not shown', () => {
  const png = pictures.png(64, 48);
  const cases = [
    ['detached', (bitmap) => structuredClone(bitmap.buffer, { transfer: [bitmap.buffer] })],
    ['zeroed', (bitmap) => bitmap.fill(0)],
  ];
  for (const [name, spoil] of cases) {
    const bitmap = padded(png, png.length);  // not from the pool: it is detached alone
    const pushed = pipdeck.upsertBitmapPresentation({
      resourceId: BROWSER_USE, presentationId: name, sessionId: 'S', turnId: 't1', bitmap,
      get revision() { spoil(bitmap); return 0; },
    });
    assert.equal(pushed, false, name);
    assert.equal(remove(name), false, name);
  }
});

test('pictures up to 7680 x 4320, not one pixel more, and a bomb refused from its header', () => {
  assert.equal(push({ presentationId: 'largest', bitmap: pictures.png(7680, 4320) }), true);
  assert.equal(push({ presentationId: 'wider', bitmap: pictures.png(7681, 4320) }), false);
  assert.equal(push({ presentationId: 'higher', bitmap: pictures.png(7680, 4321) }), false);
  // 10^10 pixels: an attempt to make room for them would end the process.
  assert.equal(push({ presentationId: 'bomb', bitmap: pictures.pngHeader(100000, 100000) }), false);
  assert.equal(push({ presentationId: 'no pixels', bitmap: pictures.pngHeader(64, 48) }), false);
});

test('revisions move forward; 0 always goes, and a revision is read as unsigned 32 bits', () => {
  const steps = [[5, true], [3, false], [0, true], [1, true], [1, false], [-1, true], [4294967295, false],
    [0, true], ['7', true], [2, true]];
  for (const [revision, expected] of steps) {
    assert.equal(push({ revision }), expected, `revision ${revision}`);
  }
});

test('a new presentation goes in front, a refresh keeps its place, the last removal orders the panel out', () => {
  const owner = ownerWindow();
  assert.equal(push({ presentationId: 'a', bitmap: pictures.png(1920, 1080) }), true);
  layOut(owner);
  const shown = panel();
  assert.ok(shown);
  assert.equal(push({ presentationId: 'b', bitmap: pictures.png(1000, 2000) }), true);
  const cards = () => layerTree.contentLayers(shown.windowNumber).filter((layer) => layer.frame[2] > 28);
  // Back to front: a (360 x 202.5), then b (140 x 280) in front.
  assert.deepEqual(cards().map((layer) => layer.frame.slice(2)), [[360, 202.5], [140, 280]]);
  assert.equal(push({ presentationId: 'a', bitmap: pictures.png(1000, 1000), revision: 1 }), true);
  assert.deepEqual(cards().map((layer) => layer.frame.slice(2)), [[280, 280], [140, 280]]);

  assert.equal(remove('never pushed'), false);
  assert.equal(remove('a'), true);
  assert.ok(panel());
  assert.equal(remove('b'), true);
  assert.equal(panel(), undefined);
  assert.equal(remove('b'), false);
  assert.equal(pipdeck.removeBitmapPresentation({ resourceId: BROWSER_USE, presentationId: '' }), false);
  assert.equal(pipdeck.removeBitmapPresentation({ resourceId: 'other', presentationId: 'a' }), false);
});
