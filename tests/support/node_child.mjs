// Runs `node -e script` without blocking the suite, so that children of a
// concurrent group run side by side, each killed after `timeout` ms. Answers
// how it ended and what it wrote, in the shape spawnSync gives.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';

export function runNodeChild(script, { timeout }) {
  return new Promise((resolve) => {
    execFile(process.execPath, ['-e', script], { encoding: 'utf8', timeout }, (error, stdout, stderr) => {
      resolve({ signal: error?.signal ?? null, status: error ? error.code : 0, stdout, stderr });
    });
  });
}

// Runs `script` in a child node as the body of an async function; the child
// must end with status 0 within `timeout` ms, and a rejection fails it. A
// child at the process's limits starts with MAPPED_BY_A_WORKER.
export async function assertNodeChildSucceeds(name, script, { timeout = 30000 } = {}) {
  const body = `(async () => { ${script} })().catch((error) => { console.error(error); process.exit(1); });`;
  const child = await runNodeChild(body, { timeout });
  assert.equal(child.signal, null,
    `${name}: ended by ${child.signal} (SIGTERM: still running after ${timeout} ms)\n${child.stderr}`);
  assert.equal(child.status, 0, `${name}: ${child.stderr}`);
}

// Script text: mappedByAWorker(path) answers once a worker has loaded the
// addon at `path` and ended, so that the process has the addon's code and a
// load on the main thread needs no descriptor to open its file.
export const MAPPED_BY_A_WORKER = `
  function mappedByAWorker(path) {
    const { Worker } = require('node:worker_threads');
    const worker = new Worker('require(require("node:worker_threads").workerData)', { eval: true, workerData: path });
    return new Promise((resolve) => worker.once('exit', resolve));
  }
`;
