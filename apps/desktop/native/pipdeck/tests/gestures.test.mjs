// Mouse gestures on the cards through the addon, played into the window
// server before the press (the mouse loop holds the script thread until the
// release): a dragged stack flies to the corner it was dropped near, and
// clicks and the card menu reach the host-action handler.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { control, layOut, ownerWindow, panel, pipdeck, push, recordEvents, reset, startBrowserUse, until }
  from './pipdeck_fixture.mjs';

const CARD = 28;  // anything wider is a card, not a chrome button

let events;
let owner;

before(() => {
  control.runLoop.useManualClock();
  events = recordEvents();
  assert.equal(startBrowserUse().state, 'started');
  owner = ownerWindow();
  for (const presentationId of ['a', 'b', 'c']) assert.equal(push({ presentationId }), true);
  layOut(owner, { reducedMotion: false });
  control.runLoop.advance(1000);
});

after(reset);

// The cards on screen, back to front, as [x, y, width, height].
function cardsOnScreen() {
  const shown = panel();
  return control.layerTree.contentLayers(shown.windowNumber)
    .filter((layer) => layer.frame[2] > CARD)
    .map((layer) => [shown.frame[0] + layer.frame[0], shown.frame[1] + layer.frame[1], layer.frame[2], layer.frame[3]]);
}

const centre = ([x, y, width, height]) => [x + width / 2, y + height / 2];
const event = (type, [x, y], at) => ({ type, x, y, at });

function play(gesture) {
  control.windowServer.injectMouseEvents(gesture);
  control.runLoop.advance(0);  // the press starts the mouse loop, which takes the rest
}

test('a stack dragged to the top left flies there and rests in that corner', () => {
  const before = cardsOnScreen();
  const [x, y] = centre(before.at(-1));
  const gesture = [event('leftMouseDown', [x, y], 0)];
  for (let step = 1; step <= 10; step += 1) {
    gesture.push(event('leftMouseDragged', [x - 90 * step, y + 50 * step], 16 * step));
  }
  gesture.push(event('leftMouseUp', [x - 900, y + 500], 170));
  play(gesture);
  control.runLoop.advance(2000);

  const after = cardsOnScreen();
  assert.equal(after.length, 3);
  // The owner's content is [100, 50, 1200, 800]: the front card rests 16 pt
  // inside its top-left corner, each card behind 24 pt further in.
  const [frontX, frontY, width, height] = after.at(-1);
  assert.deepEqual([frontX, frontY + height], [116, 50 + 800 - 16]);
  assert.deepEqual(after[1].slice(0, 2), [frontX + 24, frontY - 24]);
  assert.deepEqual(panel().frame, [frontX - 20, frontY - 48 - 20, width + 48 + 40, height + 48 + 40]);
  assert.equal(events.actions.length, 0);
});

test('clicks on the front card and its more button reach the host-action handler', async () => {
  const front = cardsOnScreen().at(-1);
  play([event('leftMouseDown', centre(front), 0), event('leftMouseUp', centre(front), 30)]);
  await until(() => events.actions.length === 1, 'activateBrowser');
  assert.deepEqual(events.actions[0].event, { type: 'activateBrowser', scope: '', sessionId: 'S', presentationId: 'c' });

  // Hover the card, then press its more button: 52 pt in from the card's
  // left edge and 44 pt below its top.
  const more = [front[0] + 52 + 14, front[1] + front[3] - 44 + 14];
  play([event('mouseMoved', centre(front), 0), event('leftMouseDown', more, 20), event('leftMouseUp', more, 40)]);
  await until(() => events.actions.length === 2, 'showMenu');
  const screenTop = 900;
  assert.deepEqual(events.actions[1].event, {
    type: 'showMenu', scope: 'menu', sessionId: 'S', x: front[0] + 52, y: screenTop - (front[1] + front[3] - 48),
  });
  assert.deepEqual(control.windowServer.pointer(), { location: more, cursor: 'pointingHand' });
});
