// Runs `node -e script` without blocking the suite, so that children of a
// concurrent group run side by side, each killed after `timeout` ms. Answers
// how it ended and what it wrote, in the shape spawnSync gives.
import { execFile } from 'node:child_process';

export function runNodeChild(script, { timeout }) {
  return new Promise((resolve) => {
    execFile(process.execPath, ['-e', script], { encoding: 'utf8', timeout }, (error, stdout, stderr) => {
      resolve({ signal: error?.signal ?? null, status: error ? error.code : 0, stdout, stderr });
    });
  });
}
