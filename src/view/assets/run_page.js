'use strict';
/* global pageData, playRun */

/* The page of a run from its parameters: its states on a canvas fitted to
   the window, each site a square of whole device pixels (on a torus wider
   than the window's device pixels, one pixel a site, scaled down), with the
   net current and the order parameter of the state shown. */
{
  const data = pageData();
  const {rows, cols} = data;
  const last = data.states.length - 1;
  const view = document.getElementById('lattice');
  const frame = document.getElementById('frame');
  const context = view.getContext('2d');
  const off = document.createElement('canvas');
  off.width = cols;
  off.height = rows;
  const offContext = off.getContext('2d');
  const image = offContext.createImageData(cols, rows);
  const pixels = new Uint32Array(image.data.buffer);
  let shown = null;

  function draw() {
    if (shown === null) return;
    for (let k = 0; k < pixels.length; ++k) pixels[k] = data.palette[shown[k]];
    offContext.putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(off, 0, 0, view.width, view.height);
  }
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = frame.clientWidth;
    const height = Math.max(160, window.innerHeight - 24);
    const k = Math.max(1, Math.floor(Math.min((width * ratio) / cols, (height * ratio) / rows)));
    view.width = cols * k;
    view.height = rows * k;
    const across = Math.min((cols * k) / ratio, width);
    view.style.width = across + 'px';
    view.style.height = (across * rows) / cols + 'px';
    draw();
  }
  /* The net current per step per site over the steps since the state before. */
  function perSite(n) {
    return data.currents[n] / (data.stateSteps[n] - data.stateSteps[n - 1]) / (rows * cols);
  }

  window.addEventListener('resize', fit);
  fit();
  playRun(data, {
    draw(codes) {
      shown = codes;
      draw();
    },
    describe(n) {
      const first = n === 0 ? ': the initial lattice' : '';
      document.getElementById('state').textContent =
          `Step ${data.stateSteps[n]} of ${data.lastStep}${first} (state ${n} of ${last})`;
      const current = n === 0 ?
          '' :
          `Net current per step per site since the state before: ${perSite(n).toFixed(4)}. `;
      document.getElementById('numbers').textContent =
          `${current}\u03a6_max: ${data.phi[n].toFixed(4)}.`;
    },
  });
}
