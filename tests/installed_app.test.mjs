// The app's folder as the host app gets it: everything we install, installed
// into an empty prefix, where every library of ours that an addon, program or
// plug-in loads must be found inside the folder, with nothing of the build tree
// to fall back on.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';

const list = (name) => (process.env[name] ? process.env[name].split(',') : []);
const addons = list('KORVO_INSTALLED_ADDONS').map((name) => `${name}.node`);
const programs = list('KORVO_INSTALLED_PROGRAMS');
const bundles = list('KORVO_INSTALLED_BUNDLES');
const prefix = mkdtempSync(join(tmpdir(), 'korvo-app-'));
const bin = join(prefix, process.env.KORVO_APP_BIN_DESTINATION);

// No library path: only what the files themselves name can be found (a
// sanitizer runtime preloaded by a sanitized build stays). The user's folders
// are private to the test.
function isolatedEnv() {
  const env = { ...process.env };
  delete env.LD_LIBRARY_PATH;
  const home = mkdtempSync(join(prefix, 'user-'));
  for (const [name, folder] of [['XDG_RUNTIME_DIR', 'run'], ['XDG_CONFIG_HOME', 'config'], ['HOME', 'home']]) {
    env[name] = join(home, folder);
    mkdirSync(env[name], { mode: 0o700 });
  }
  return env;
}

// How each installed program is run on its own, and what shows that it worked.
// A new program adds its row here.
const programChecks = {
  promptlink(path, env) {
    // Not a hook event: the hook fails open with the empty answer.
    const run = spawnSync(path, [], { input: '{}', encoding: 'utf8', env });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout, '{}\n');
  },
  hostsense(path, env) {
    // A fake sysctl alone on PATH that names a VMware CPU: one detector fires.
    const tools = join(env.HOME, 'tools');
    mkdirSync(tools);
    writeFileSync(join(tools, 'sysctl'),
      '#!/bin/sh\n[ "$2" = machdep.cpu.vendor ] && { echo VMwareVMware; exit 0; }\nexit 1\n', { mode: 0o755 });
    const run = spawnSync(path, [], { encoding: 'utf8', env: { ...env, PATH: tools }, timeout: 10_000 });
    const machineIdText = existsSync('/etc/machine-id') ? readFileSync('/etc/machine-id', 'utf8').trim() : '';
    if (!/^[0-9a-f]{32}$/i.test(machineIdText) && run.status === 1) {
      assert.match(run.stderr, /^bdsdk init callback reported error code -\d+\n$/);
      return;
    }
    assert.equal(run.status, 0, run.stderr);
    const machineId = Buffer.from(machineIdText, 'hex');
    // The token is this machine's id made specific to the application.
    const id = createHmac('sha256', machineId).update(Buffer.from('b3c5e2a0f41d4c7e9a6b2d8f1e3c5a79', 'hex'))
      .digest().subarray(0, 16);
    id[6] = (id[6] & 0x0f) | 0x40;
    id[8] = (id[8] & 0x3f) | 0x80;
    assert.match(run.stdout, /^\{"machineToken":"[0-9a-f]{32}","machineType":"[0-9a-f]{8}10[0-9a-f]{8}",/);
    assert.deepEqual(JSON.parse(run.stdout).machineToken, id.toString('hex'));
    assert.match(run.stdout,
      /"machineCode":"[0-9a-f]{8}79[0-9a-f]{8}","vmInfo":\{"isVm":true,"brand":"VMware","percentage":80,"vmTypeCode":10\}\}\n$/);
  },
  KorvoApplicationIconPreferenceHelper(path, env) {
    const usage = spawnSync(path, [], { encoding: 'utf8', env });
    assert.equal(usage.status, 2, usage.stderr);
    const projection = JSON.stringify({ iconId: 'classic', appearance: 'light', themeMode: 'light',
      effectiveAppearance: 'light' });
    const run = spawnSync(path, ['com.korvo.app.installed-test', projection, 'token-1'], { encoding: 'utf8', env });
    assert.equal(run.status, 0, run.stderr);
    // The icon appearance class was found beside the program: its calls were made.
    const journal = join(env.XDG_RUNTIME_DIR, 'korvo-sky-light', 'icon-appearance-calls');
    assert.equal(readFileSync(journal, 'utf8'), 'fetch\nsave\n');
  },
  chordwatch(path, env) {
    const help = spawnSync(path, ['-h'], { encoding: 'utf8', env });
    assert.equal(help.status, 2);
    assert.match(help.stderr, /^Usage: chordwatch --key </);
    const permission = spawnSync(path, ['--request-permission'], { encoding: 'utf8', env });
    assert.equal(permission.status, 0, permission.stderr);
    assert.equal(permission.stdout, 'ready\n');
    // No input server in this user's session: the system refuses the monitors.
    const alone = spawnSync(path, ['--key', 'CommandBothSides'], { encoding: 'utf8', env, timeout: 20_000 });
    assert.equal(alone.status, 1, alone.stderr);
    // A chord played by the build's scripted input server.
    const server = join(process.env.KORVO_BUILD_DIR, 'tools', 'input-server', 'input-server');
    const script = ['start', 'read', 'monitors 3', 'press ShiftLeft', 'press ShiftRight', 'read', 'read',
      'signal TERM', 'wait', ''].join('\n');
    const played = spawnSync(server, [path, '--key', 'ShiftBothSides'], { input: script, encoding: 'utf8', env, timeout: 20_000 });
    assert.equal(played.status, 0, played.stdout + played.stderr);
    assert.match(played.stdout, /program: ready\n(.*\n)*program: down\nprogram: up\n(.*\n)*program: exit status 0\n/);
  },
  rtclog_uploader(path, env) {
    // An upload from a folder without the framework: the bundle code runs and reports it.
    const folder = mkdtempSync(join(prefix, 'sdk-'));
    const run = spawnSync(path, ['-action', 'uploadLog', '-libp', folder, '-delay', '0'],
      { encoding: 'utf8', env });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.stdout, '');
    assert.deepEqual(run.stderr.split('\n'), [
      'rtclog_uploader upload_log',
      'SAT:Arg 1: -action - uploadLog',
      `SAT:Arg 3: -libp - ${folder}`,
      'SAT:Arg 5: -delay - 0',
      'rtclog_uploader HandleActionUploadLog delay 0 sec. ',
      `rtclog_uploader "${folder}/ZeltRTCSdk.framework" sdk was not exist!`,
      'rtclog_uploader upload_log return:0',
      '',
    ]);
  },
};

function assertResolvedInside(file) {
  const ldd = spawnSync('ldd', [file], { encoding: 'utf8', env: isolatedEnv() });
  assert.equal(ldd.status, 0, `${file}: ${ldd.stderr}`);
  assert.doesNotMatch(ldd.stdout, /not found/, `${file}:\n${ldd.stdout}`);
  for (const [, library, path] of ldd.stdout.matchAll(/^\s*(libkorvo\S*) => (\S+)/gm)) {
    assert.equal(resolve(path), join(bin, library), `${file} loads ${library} from outside`);
  }
}

before(() => {
  const install = spawnSync(process.env.KORVO_CMAKE, ['--install', process.env.KORVO_BUILD_DIR,
    '--component', 'app', '--prefix', prefix], { encoding: 'utf8' });
  assert.equal(install.status, 0, install.stdout + install.stderr);
});
after(() => rmSync(prefix, { recursive: true, force: true }));

test('the folder holds what was installed, and our libraries resolve inside it', () => {
  const files = readdirSync(bin);
  assert.deepEqual(files.filter((file) => file.endsWith('.node')).sort(), [...addons].sort());
  for (const program of programs) assert.ok(files.includes(program), `${program} is not installed`);
  for (const bundle of bundles) assert.ok(existsSync(join(bin, bundle)), `${bundle} is not installed`);
  for (const file of [...files.filter((name) => statSync(join(bin, name)).isFile()), ...bundles]) {
    assertResolvedInside(join(bin, file));
  }
});

test('a plug-in bundle carries its Info.plist', () => {
  for (const bundle of bundles) {
    const contents = join(bin, bundle, '..', '..');
    assert.match(readFileSync(join(contents, 'Info.plist'), 'utf8'), /<plist/);
  }
});

test('each installed addon loads in a node of its own', () => {
  for (const addon of addons) {
    const child = spawnSync(process.execPath,
      ['-e', `console.log(Object.getOwnPropertyNames(require(${JSON.stringify(join(bin, addon))})).length)`],
      { encoding: 'utf8', env: isolatedEnv() });
    assert.equal(child.status, 0, `${addon}: ${child.stderr}`);
    assert.notEqual(child.stdout.trim(), '0', `${addon} exports nothing`);
  }
});

test('each installed program runs on its own', () => {
  for (const program of programs) {
    const check = programChecks[program];
    assert.ok(check, `${program} has no row in programChecks`);
    check(join(bin, program), isolatedEnv());
  }
});
