// What the walkthroughs print of pipdeck's panel: its frame and parent
// window, and each card's frame and stacking in it, as the window-server
// stand-in of the test control addon shows them.
const PANEL_TITLE = 'KorvoPipdeck.captureExcluded.v1';

export function describePanel(control, say) {
  const panel = control.windowServer.windows().find((window) => window.title === PANEL_TITLE);
  if (!panel) return say('no panel on screen');
  say(`panel ${JSON.stringify(panel.frame)}, a child of window ${panel.parentWindowNumber}`);
  // Cards are the content layers larger than the 28 x 28 chrome buttons.
  const cards = control.layerTree.contentLayers(panel.windowNumber).filter((layer) => layer.frame[2] > 28);
  for (const card of cards) say(`  card ${JSON.stringify(card.frame)} in the panel, z ${card.zPosition}`);
}
