// The addons as the host app gets them: the addons component installed into a
// folder of its own, where every library of ours that an addon loads must be
// found beside it, with nothing of the build tree to fall back on.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

const expected = process.env.KORVO_INSTALLED_ADDONS.split(',').map((name) => `${name}.node`);
const prefix = mkdtempSync(join(tmpdir(), 'korvo-addons-'));
const bin = join(prefix, process.env.KORVO_ADDON_DESTINATION);

// No library path: only what the files themselves name can be found.
const env = { ...process.env };
delete env.LD_LIBRARY_PATH;

before(() => {
  const install = spawnSync(process.env.KORVO_CMAKE, ['--install', process.env.KORVO_BUILD_DIR,
    '--component', 'addons', '--prefix', prefix], { encoding: 'utf8' });
  assert.equal(install.status, 0, install.stdout + install.stderr);
});
after(() => rmSync(prefix, { recursive: true, force: true }));

test('the installed folder holds the addons and resolves our libraries inside itself', () => {
  const files = readdirSync(bin);
  assert.deepEqual(files.filter((file) => file.endsWith('.node')).sort(), [...expected].sort());
  for (const file of files) {
    const ldd = spawnSync('ldd', [join(bin, file)], { encoding: 'utf8', env });
    assert.equal(ldd.status, 0, `${file}: ${ldd.stderr}`);
    assert.doesNotMatch(ldd.stdout, /not found/, `${file}:\n${ldd.stdout}`);
    for (const [, library, path] of ldd.stdout.matchAll(/^\s*(libkorvo\S*) => (\S+)/gm)) {
      assert.equal(path, join(bin, library), `${file} loads ${library} from outside`);
    }
  }
});

test('each installed addon loads in a node of its own', () => {
  for (const addon of expected) {
    const child = spawnSync(process.execPath,
      ['-e', `console.log(Object.getOwnPropertyNames(require(${JSON.stringify(join(bin, addon))})).length)`],
      { encoding: 'utf8', env });
    assert.equal(child.status, 0, `${addon}: ${child.stderr}`);
    assert.notEqual(child.stdout.trim(), '0', `${addon} exports nothing`);
  }
});
