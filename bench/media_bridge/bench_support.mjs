// What the media bridge harnesses share: the addons they load (from a build
// folder, or as ctest names them), a microsecond clock, percentiles, and the
// table of figures each against its reference from the same run.
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';

export const smoke = process.env.KORVO_BENCH_SMOKE === '1';

// The addon named by `variable`, else `path` under the build folder given as
// the harness's first argument (build/release by default).
export function loadAddon(variable, path) {
  const build = resolve(process.argv[2] ?? 'build/release');
  return createRequire(import.meta.url)(process.env[variable] ?? join(build, path));
}

export const loadBridge = () =>
  loadAddon('KORVO_TAVRO_NODE_EXT_ADDON', 'media-bridge/tavro_node_ext.node').TavroElectronBridge;
export const loadStandIn = () =>
  loadAddon('KORVO_TEST_CONTROL_ADDON', 'tests/control-addon/korvo_test_control.node').tavro;
export const loadReference = () =>
  loadAddon('KORVO_BENCH_REFERENCE_ADDON', 'bench/media_bridge/korvo_bench_reference.node');

export const now = () => Number(process.hrtime.bigint()) / 1e3;  // microseconds
export const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)];

// Rows of (what, the bridge's figure, its reference's, their ratio, the goal).
export class RatioTable {
  rows = [];

  add(what, bridgeFigure, referenceFigure, unit, goal) {
    this.rows.push({ what, bridge: `${bridgeFigure.toFixed(2)} ${unit}`,
      reference: `${referenceFigure.toFixed(2)} ${unit}`,
      ratio: (bridgeFigure / referenceFigure).toFixed(2), goal: goal ? `<= ${goal}` : '' });
  }

  print() {
    console.table(this.rows);
  }
}
