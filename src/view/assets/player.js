'use strict';
/* exported pageData, playRun */

/* The data the page was written with, one object. */
function pageData() {
  return JSON.parse(document.getElementById('data').textContent);
}

/* The states of a run, decoded as they are asked for. A state is 'F' and
   the whole state, two bits a site (0 empty, 1 A, 2 B), four sites a byte,
   or 'D' and the sites that changed since the state before, in LEB128
   numbers: the gap since the last change, doubled, plus 0 when the code
   turned by one (mod 3), 1 when by two; base64 either way. A state is
   decoded from the nearest saved state before it, so that the first state
   shows at once whatever the run's length; the saved states take at most
   16 MB. */
function decodedStates(data) {
  const sites = data.rows * data.cols;
  const states = data.states;
  const codes = new Uint8Array(sites);

  function bytesOf(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let k = 0; k < raw.length; ++k) bytes[k] = raw.charCodeAt(k);
    return bytes;
  }
  function decode(n) {
    const bytes = bytesOf(states[n].slice(1));
    if (states[n][0] === 'F') {
      for (let k = 0; k < sites; ++k) codes[k] = (bytes[k >> 2] >> (2 * (k & 3))) & 3;
      return;
    }
    let k = -1;
    let value = 0;
    let shift = 0;
    for (const byte of bytes) {
      value |= (byte & 127) << shift;
      if (byte & 128) {
        shift += 7;
        continue;
      }
      k += (value >>> 1) + 1;
      codes[k] = (codes[k] + 1 + (value & 1)) % 3;
      value = 0;
      shift = 0;
    }
  }

  const stride = Math.max(1, Math.ceil((states.length * sites) / 16777216));
  const saved = new Map();
  let at = 0;
  decode(0);
  saved.set(0, codes.slice());
  /* The codes of state n, in an array that the next call reuses. */
  return function codesOf(n) {
    if (n < at) {
      let from = Math.floor(n / stride) * stride;
      while (!saved.has(from)) from -= stride;
      codes.set(saved.get(from));
      at = from;
    }
    while (at < n) {
      decode(++at);
      if (at % stride === 0 && !saved.has(at)) saved.set(at, codes.slice());
    }
    return codes;
  };
}

/* The lattice on the canvas #lattice, fitted to its #frame and the window:
   each site a square of whole device pixels (on a torus wider than the
   window's device pixels, one pixel a site, scaled down). `data.palette`
   holds the colours of the codes as the canvas's 32-bit pixels on a
   little-endian machine; `data.lattice`, where given, the largest site in
   CSS pixels and the gap between sites, the look of a report's grid. */
function drawnLattice(data) {
  const {rows, cols} = data;
  const look = data.lattice || {sitePixels: Infinity, gap: 0};
  const view = document.getElementById('lattice');
  const frame = document.getElementById('frame');
  if (Number.isFinite(look.sitePixels)) {
    frame.style.flexBasis = `${cols * (look.sitePixels + look.gap) + look.gap}px`;
  }
  const context = view.getContext('2d');
  const off = document.createElement('canvas');
  off.width = cols;
  off.height = rows;
  const offContext = off.getContext('2d');
  const image = offContext.createImageData(cols, rows);
  const pixels = new Uint32Array(image.data.buffer);
  const colours = data.palette.map((v) => `rgb(${v & 255},${(v >> 8) & 255},${(v >> 16) & 255})`);
  let shown = null;
  let pitch = 1;
  let gap = 0;

  function paint() {
    if (shown === null) return;
    if (gap === 0) {
      for (let k = 0; k < pixels.length; ++k) pixels[k] = data.palette[shown[k]];
      offContext.putImageData(image, 0, 0);
      context.imageSmoothingEnabled = false;
      context.drawImage(off, 0, 0, view.width, view.height);
      return;
    }
    context.fillStyle = colours[0];
    context.fillRect(0, 0, view.width, view.height);
    for (let k = 0; k < shown.length; ++k) {
      if (shown[k] === 0) continue;
      context.fillStyle = colours[shown[k]];
      const x = (k % cols) * pitch + gap;
      const y = Math.floor(k / cols) * pitch + gap;
      context.fillRect(x, y, pitch - gap, pitch - gap);
    }
  }
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = frame.clientWidth;
    const height = Math.max(160, window.innerHeight - 24);
    const border = Math.round(look.gap * ratio);
    const largest = Math.floor((look.sitePixels + look.gap) * ratio);
    const room = Math.min((width * ratio - border) / cols, (height * ratio - border) / rows);
    pitch = Math.max(1, Math.min(largest, Math.floor(room)));
    gap = pitch > 3 ? border : 0;
    view.width = cols * pitch + gap;
    view.height = rows * pitch + gap;
    const across = Math.min(view.width / ratio, width);
    view.style.width = across + 'px';
    view.style.height = (across * view.height) / view.width + 'px';
    paint();
  }
  window.addEventListener('resize', fit);
  fit();
  return {
    view,
    draw(codes) {
      shown = codes;
      paint();
    },
  };
}

/* The charts' markers, each on its trace's point of the state shown, as
   drawn; `data.charts` names each chart and the state of its first point. */
function chartMarkers(data) {
  const markers = data.charts.map(([name, first]) => {
    const line = document.getElementById(name + '-marker');
    return {line, trace: document.getElementById(name + '-trace'), first};
  });
  return function mark(n) {
    for (const marker of markers) {
      const point = n - marker.first;
      if (point < 0) {
        marker.line.setAttribute('visibility', 'hidden');
        continue;
      }
      const x = marker.trace.points.getItem(point).x;
      marker.line.setAttribute('visibility', 'visible');
      marker.line.setAttribute('x1', x);
      marker.line.setAttribute('x2', x);
    }
  };
}

/* Play and pause, previous and next (also the arrow keys; space plays), the
   slider and the speed, driving `player` ({show(n), current(), last}). */
function wireControls(player) {
  const play = document.getElementById('play');
  const speed = document.getElementById('speed');
  const slider = document.getElementById('slider');
  let timer = null;

  function stop() {
    if (timer !== null) {
      clearInterval(timer);
      timer = null;
    }
    play.textContent = 'Play';
  }
  function start() {
    stop();
    if (player.current() >= player.last) player.show(0);
    play.textContent = 'Pause';
    timer = setInterval(() => {
      if (player.current() >= player.last) {
        stop();
        return;
      }
      player.show(player.current() + 1);
    }, Number(speed.value));
  }
  function stepBy(delta) {
    stop();
    player.show(player.current() + delta);
  }
  play.addEventListener('click', () => {
    if (timer === null) {
      start();
    } else {
      stop();
    }
  });
  document.getElementById('previous').addEventListener('click', () => stepBy(-1));
  document.getElementById('next').addEventListener('click', () => stepBy(1));
  slider.addEventListener('input', () => {
    stop();
    player.show(Number(slider.value));
  });
  speed.addEventListener('change', () => {
    if (timer !== null) start();
  });
  document.addEventListener('keydown', (e) => {
    if (e.target.tagName === 'SELECT') return;
    if (e.key === 'ArrowLeft') {
      stepBy(-1);
      e.preventDefault();
    } else if (e.key === 'ArrowRight') {
      stepBy(1);
      e.preventDefault();
    } else if (e.key === ' ' && e.target.tagName !== 'BUTTON') {
      play.click();
      e.preventDefault();
    }
  });
  return stop;
}

/* Plays the states of a run, for both pages that play one: `data` gives the
   torus (`rows`, `cols`), the step after which each state is (`stateSteps`),
   the states, the palette and the charts; `page.describe(n)` says what
   state n is. The address may end in #step=N, which shows the last state
   kept at or before step N, and follows the state shown. */
function playRun(data, page) {
  const last = data.states.length - 1;
  const codesOf = decodedStates(data);
  const lattice = drawnLattice(data);
  const mark = chartMarkers(data);
  const slider = document.getElementById('slider');
  let current = 0;

  function show(n) {
    current = Math.max(0, Math.min(last, n | 0));
    lattice.draw(codesOf(current));
    lattice.view.dataset.state = String(current);
    slider.value = String(current);
    page.describe(current);
    mark(current);
    const wanted = '#step=' + data.stateSteps[current];
    if (location.hash !== wanted) history.replaceState(null, '', wanted);
  }
  function fromHash() {
    const match = /^#step=(\d+)$/.exec(location.hash);
    if (!match) return 0;
    const wanted = Number(match[1]);
    let n = 0;
    while (n < last && data.stateSteps[n + 1] <= wanted) ++n;
    return n;
  }

  const stop = wireControls({show, current: () => current, last});
  window.addEventListener('hashchange', () => {
    stop();
    show(fromHash());
  });
  show(fromHash());
}
