'use strict';
/* global pageData, playRun */

/* The page of a saved report: its states on a grid of sites, and each step's
   departures as the report prints them, in pieces that a narrow window wraps
   between, never inside. */
{
  const data = pageData();
  const last = data.states.length - 1;
  const lattice = document.getElementById('lattice');
  /* Sites of 14 px with 1 px gaps on a desk, narrower where the window is. */
  lattice.style.gridTemplateColumns = `repeat(${data.cols},1fr)`;
  lattice.style.width = `min(${data.cols * 15 + 1}px,100%)`;
  lattice.style.aspectRatio = `${data.cols * 15 + 1}/${data.rows * 15 + 1}`;
  const sites = [];
  for (let k = 0; k < data.rows * data.cols; ++k) {
    const site = document.createElement('span');
    lattice.appendChild(site);
    sites.push(site);
  }
  const glyphs = ['', 'A', 'B', ''];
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
    draw(codes) {
      for (let k = 0; k < sites.length; ++k) sites[k].className = glyphs[codes[k]];
    },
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
