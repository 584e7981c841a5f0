// What the media bridge harnesses share: the addons they load (from a build
// folder, or as ctest names them), a microsecond clock, percentiles, and the
// table of figures each against its references from the same run.
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

export const smoke = process.env.KORVO_BENCH_SMOKE === '1';

// Where the addon named by `variable` is, else `path` under the build folder
// given as the harness's first argument (build/release by default).
export function addonPath(variable, path) {
  return process.env[variable] ?? join(resolve(process.argv[2] ?? 'build/release'), path);
}

export const loadAddon = (variable, path) => createRequire(import.meta.url)(addonPath(variable, path));

export const BRIDGE = ['KORVO_TAVRO_NODE_EXT_ADDON', 'media-bridge/tavro_node_ext.node'];
export const STAND_IN = ['KORVO_TEST_CONTROL_ADDON', 'tests/control-addon/korvo_test_control.node'];
export const loadBridge = () => loadAddon(...BRIDGE).TavroElectronBridge;
export const loadStandIn = () => loadAddon(...STAND_IN).tavro;
export const loadReference = () =>
  loadAddon('KORVO_BENCH_REFERENCE_ADDON', 'bench/media_bridge/korvo_bench_reference.node');

export const now = () => Number(process.hrtime.bigint()) / 1e3;  // microseconds
export const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];

// Rows of (what, the bridge's figure, each reference's from the same run, the
// bridge's ratio to each, and the goal of a ratio where there is one).
export class RatioTable {
  rows = [];

  constructor(references = ['reference']) {
    this.references = references;
  }

  // `referenceFigures` in the order of the references; `goals` maps a
  // reference's name to the ratio the bridge should stay within.
  add(what, bridgeFigure, referenceFigures, unit, goals = {}) {
    const row = { what, bridge: `${bridgeFigure.toFixed(2)} ${unit}` };
    [referenceFigures].flat().forEach((figure, i) => {
      const name = this.references[i];
      row[name] = `${figure.toFixed(2)} ${unit}`;
      const goal = goals[name] ? ` (<= ${goals[name]})` : '';
      row[`bridge/${name}`] = `${(bridgeFigure / figure).toFixed(2)}${goal}`;
    });
    this.rows.push(row);
  }

  print() {
    console.table(this.rows);
  }
}
