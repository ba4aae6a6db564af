'use strict';
/* global pageData, playRun */

/* The page of a saved report: the player, with each step's departures as the
   report prints them, in pieces that a narrow window wraps between, never
   inside. */
{
  const data = pageData();
  const last = data.states.length - 1;
  const line = document.getElementById('line');

  function showLine(parts) {
    line.textContent = '';
    parts.forEach((part, k) => {
      if (k > 0) line.append(' ');
      const piece = document.createElement('span');
      piece.textContent = part;
      line.append(piece);
    });
  }

  playRun(data, {
    describe(n) {
      const state = document.getElementById('state');
      if (n === 0) {
        state.textContent = `State 0 of ${last}: the initial lattice`;
        line.textContent = '(no step yet)';
        return;
      }
      state.textContent = `State ${n} of ${last}: after the step printed as ${n - 1}`;
      const step = data.departures[n - 1];
      const parts = [`${n - 1} `];
      data.labels.forEach((label, k) => parts.push(`${label} ${step[k]}`));
      parts.push(`${data.total} ${step[data.labels.length]}`);
      showLine(parts);
    },
  });
}
