// What the walkthroughs print of pipdeck's panel: its frame and parent
// window, and each card's frame and stacking in it, as the window-server
// stand-in of the test control addon shows them.
const PANEL_TITLE = 'KorvoPipdeck.captureExcluded.v1';

// The panel while it is on screen, or undefined.
export function findPanel(control) {
  return control.windowServer.windows().find((window) => window.title === PANEL_TITLE);
}

// Frames to a tenth of a point: mid-flight they are anywhere.
const showFrame = (frame) => JSON.stringify(frame.map((v) => Math.round(v * 10) / 10));

export function describePanel(control, say) {
  const panel = findPanel(control);
  if (!panel) return say('no panel on screen');
  say(`panel ${showFrame(panel.frame)}, a child of window ${panel.parentWindowNumber}`);
  // Cards are the content layers larger than the 28 x 28 chrome buttons.
  const cards = control.layerTree.contentLayers(panel.windowNumber).filter((layer) => layer.frame[2] > 28);
  for (const card of cards) say(`  card ${showFrame(card.frame)} in the panel, z ${card.zPosition}`);
}
