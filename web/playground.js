'use strict';
/* global createNelvar */
/* What the page was made with: the report's labels, the palette and the
   chart colours of the pictures, the largest side, the jam rule's thresholds
   and the compiled module. */
const data = JSON.parse(document.getElementById('data').textContent);
const labels = data.labels;
const palette = data.palette;
const colours = data.colours;
const maxSide = data.maxSide;
const textLimit = 65536; /* sites up to which the lattice text follows every frame */
const defaults = {
  second: 1700000000,
  density: 0.5,
  bias: 0.9,
  rows: 30,
  cols: 30,
  step: 0
};
const byId = id => document.getElementById(id);
let engine = null, run = null, playing = false, credit = 0, goal = null;
const frameRate = {
  count: 0,
  since: 0,
  steps: 0
};

/* The run the address names, or the first problem with it. */
function parseRun(text) {
  const q = new URLSearchParams(text.replace(/^#/, ''));
  const r = Object.assign({}, defaults);
  const number = (name, low, high, integer) => {
    if (!q.has(name)) return null;
    const v = Number(q.get(name));
    if (!Number.isFinite(v) || v < low || v > high || (integer && !Number.isInteger(v)))
      return name + ' must be ' + (integer ? 'a whole number' : 'a number') + ' from ' + low +
          ' to ' + high;
    r[name] = v;
    return null;
  };
  const problems = [
    number('second', 0, 4294967295, true), number('density', 0, 1, false),
    number('bias', 0, 1, false), number('step', 0, 1e7, true)
  ];
  if (q.has('size')) {
    const s = parseSize(q.get('size'));
    if (typeof s === 'string')
      problems.push(s);
    else {
      r.rows = s.rows;
      r.cols = s.cols;
    }
  }
  const problem = problems.find(p => p !== null);
  return problem ? problem : r;
}
function parseSize(text) {
  const m = /^\s*(\d+)\s*(?:[xX]\s*(\d+))?\s*$/.exec(text);
  if (!m) return 'size must be N or RxC, such as 64 or 30x40';
  const rows = Number(m[1]), cols = Number(m[2] || m[1]);
  if (rows < 1 || cols < 1 || rows > maxSide || cols > maxSide)
    return 'size must be from 1 to ' + maxSide + ' a side';
  return {rows, cols};
}
function shortest(v) {
  return String(v);
}
function addressOf(r, step) {
  return '#second=' + r.second + '&density=' + shortest(r.density) + '&bias=' + shortest(r.bias) +
      '&size=' + r.rows + 'x' + r.cols + '&step=' + step;
}

/* A run from step 0, then on to `step` in slices, so the page stays live. */
function start(r) {
  run = {params: r, step: 0, current: [], phi: [], levels: []};
  engine._nelvar_start(r.rows, r.cols, r.density, r.bias, r.second);
  run.levels = jamThresholds(engine._nelvar_particles());
  recordPhi();
  byId('second').value = r.second;
  byId('density').value = r.density;
  byId('bias').value = r.bias;
  byId('size').value = r.rows + 'x' + r.cols;
  goal = r.step > 0 ? r.step : null;
  document.body.dataset.ready = goal === null ? '1' : '0';
  show();
  if (goal !== null) setTimeout(catchUp, 0);
}
/* The jam rule's thresholds (jammed from, free again below) for a run of
   this many particles: each row of the table is [from, jammed, free] for the
   counts from its first on; none without particles. */
function jamThresholds(particles) {
  let found = null;
  for (const row of data.jamThresholds) {
    if (row[0] > particles) break;
    found = row;
  }
  return found === null || found[1] === null ? [] : [found[1], found[2]];
}
function catchUp() {
  if (goal === null) return;
  const slice = Math.max(1, Math.floor(4e6 / (run.params.rows * run.params.cols)));
  advance(Math.min(slice, goal - run.step));
  if (run.step >= goal) {
    goal = null;
    document.body.dataset.ready = '1';
    byId('message').textContent = '';
  } else {
    byId('message').textContent = 'computing step ' + run.step + ' of ' + goal + '...';
    setTimeout(catchUp, 0);
  }
  show();
}
function advance(steps) {
  const sites = run.params.rows * run.params.cols;
  /* The order parameter costs a pass over the particles: on big tori it is
     taken every few steps, enough for a chart of a few hundred points. */
  const stride = Math.max(1, Math.ceil(sites / 4096));
  for (let t = 0; t < steps; ++t) {
    engine._nelvar_advance(1);
    ++run.step;
    keep(run.current, [run.step - 1, departures()[8] / sites]);
    if (run.step % stride === 0 || t === steps - 1) recordPhi();
  }
  frameRate.steps += steps;
}
function departures() {
  const at = engine._nelvar_departures() >> 2;
  return engine.HEAP32.subarray(at, at + 9);
}
function recordPhi() {
  keep(run.phi, [run.step, engine._nelvar_phi_max()]);
}
/* A long run keeps every other point once a series passes its bound, so the
   page's memory stays bounded however long it plays. */
function keep(series, point) {
  series.push(point);
  if (series.length > 20000) {
    let k = 0;
    for (let i = 0; i < series.length; i += 2) series[k++] = series[i];
    series.length = k;
  }
}

function show() {
  drawBoard();
  const r = run.params;
  byId('status').textContent = 'step ' + run.step + (goal !== null ? ' (catching up)' : '') + ': ' +
      engine._nelvar_particles() + ' particles on ' + r.rows + ' x ' + r.cols;
  const d = departures();
  let line = '';
  if (run.step > 0) {
    line = (run.step - 1) + ' ';
    for (let k = 0; k < 8; ++k) line += labels[k] + d[k];
    line += labels[8] + d[8];
  }
  byId('departures').textContent = line;
  if (!playing || r.rows * r.cols <= textLimit) byId('lattice').textContent = latticeText();
  drawChart(byId('currentChart'), run.current, 'net current per step per site', 0, []);
  drawChart(
      byId('phiChart'), run.phi, 'order parameter \u03a6max, the jam thresholds dashed', 1,
      run.levels);
  byId('command').textContent = commandOf(r, Math.max(run.step, 1));
  document.body.dataset.step = String(run.step);
  if (!playing && goal === null) {
    const a = addressOf(r, run.step);
    if (location.hash !== a) history.replaceState(null, '', a);
  }
}
function sites() {
  const at = engine._nelvar_sites();
  return engine.HEAPU8.subarray(at, at + run.params.rows * run.params.cols);
}
function latticeText() {
  const s = sites(), r = run.params, glyphs = [' ', 'A', 'B'];
  const rows = [];
  for (let i = 0; i < r.rows; ++i) {
    let row = '';
    for (let j = 0; j < r.cols; ++j) row += glyphs[s[i * r.cols + j]];
    rows.push(row);
  }
  return rows.join('\n');
}

/* Square sites, a whole number of device pixels each, fitted to the space. */
const offscreen = document.createElement('canvas');
function drawBoard() {
  const r = run.params, board = byId('board'), ratio = window.devicePixelRatio || 1;
  const room = Math.max(60, byId('view').clientWidth);
  const high = Math.max(60, window.innerHeight - 40);
  const side = Math.min(room / r.cols, high / r.rows);
  const scale = Math.max(1, Math.floor(side * ratio));
  if (offscreen.width !== r.cols || offscreen.height !== r.rows) {
    offscreen.width = r.cols;
    offscreen.height = r.rows;
  }
  const octx = offscreen.getContext('2d');
  const image = octx.createImageData(r.cols, r.rows);
  const s = sites(), colours = [palette.empty, palette.A, palette.B];
  for (let k = 0; k < s.length; ++k) {
    const c = colours[s[k]];
    image.data.set(c, 4 * k);
    image.data[4 * k + 3] = 255;
  }
  octx.putImageData(image, 0, 0);
  board.width = r.cols * scale;
  board.height = r.rows * scale;
  board.style.width = (board.width / ratio) + 'px';
  board.style.height = (board.height / ratio) + 'px';
  const ctx = board.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(offscreen, 0, 0, board.width, board.height);
}

/* A chart of a series against the step, with its value axis from 0 (or
   below) to `leastTop` at least, and `levels` dashed across it; the canvas's data
   attributes say what was drawn, for the tests. */
function drawChart(canvas, points, title, leastTop, levels) {
  const ratio = window.devicePixelRatio || 1, w = canvas.clientWidth || 300,
        h = canvas.clientHeight || 150;
  canvas.width = Math.round(w * ratio);
  canvas.height = Math.round(h * ratio);
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);
  ctx.font = '12px sans-serif';
  ctx.fillStyle = colours.ink;
  ctx.fillText(title, 6, 13);
  const left = 46, right = w - 8, top = 20, bottom = h - 20;
  const steps = Math.max(100, run.step);
  let low = 0, high = leastTop;
  for (const p of points) {
    low = Math.min(low, p[1]);
    high = Math.max(high, p[1]);
  }
  if (high === low) high = low + 1;
  const shownLevels = levels.filter(v => v >= low && v <= high);
  canvas.dataset.top = String(high);
  canvas.dataset.levels = shownLevels.join(',');
  ctx.strokeStyle = colours.axis;
  ctx.strokeRect(left, top, right - left, bottom - top);
  ctx.fillStyle = colours.tick;
  ctx.font = '11px sans-serif';
  ctx.fillText(high.toPrecision(2), 2, top + 8);
  ctx.fillText(low.toPrecision(2), 2, bottom);
  ctx.fillText('0', left, h - 6);
  ctx.fillText(String(steps), right - 30, h - 6);
  ctx.fillText('step', (left + right) / 2 - 10, h - 6);
  const x = t => left + (right - left) * t / steps,
        y = v => bottom - (bottom - top) * (v - low) / (high - low);
  ctx.strokeStyle = colours.faint;
  ctx.lineWidth = 1;
  ctx.setLineDash([4, 3]);
  for (const v of shownLevels) {
    ctx.beginPath();
    ctx.moveTo(left, y(v));
    ctx.lineTo(right, y(v));
    ctx.stroke();
  }
  ctx.setLineDash([]);
  ctx.strokeStyle = colours.run;
  ctx.lineWidth = 1.2;
  ctx.beginPath();
  /* At most one point per pixel column: long runs stay cheap to draw. */
  const stride = Math.max(1, Math.floor(points.length / (right - left)));
  for (let k = 0; k < points.length; k += stride) {
    const p = points[k];
    k === 0 ? ctx.moveTo(x(p[0]), y(p[1])) : ctx.lineTo(x(p[0]), y(p[1]));
  }
  ctx.stroke();
  ctx.strokeStyle = colours.marker;
  ctx.beginPath();
  ctx.moveTo(x(run.step), top);
  ctx.lineTo(x(run.step), bottom);
  ctx.stroke();
}

function commandOf(r, steps) {
  const size = r.rows + 'x' + r.cols;
  return 'nelvar-scan --density ' + r.density + ' --bias ' + r.bias + ' --size ' + size +
      ' --steps ' + steps + ' --runs 1 --first-second ' + r.second + ' --series run.csv\n' +
      'nelvar-view --second ' + r.second + ' --density ' + r.density + ' --bias ' + r.bias +
      ' --size ' + size + ' --steps ' + steps + ' -o run.html';
}

function frame(now) {
  if (!playing) return;
  credit += Number(byId('speed').value);
  const steps = Math.floor(credit);
  credit -= steps;
  if (steps > 0) {
    advance(steps);
    show();
  }
  ++frameRate.count;
  if (now - frameRate.since > 1000) {
    byId('rate').textContent = (frameRate.count * 1000 / (now - frameRate.since)).toFixed(0) +
        ' frames/s, ' + (frameRate.steps * 1000 / (now - frameRate.since)).toFixed(0) + ' steps/s';
    window.nelvarRate = {
      frames: frameRate.count * 1000 / (now - frameRate.since),
      steps: frameRate.steps * 1000 / (now - frameRate.since)
    };
    frameRate.count = 0;
    frameRate.steps = 0;
    frameRate.since = now;
  }
  requestAnimationFrame(frame);
}
function setPlaying(on) {
  if (goal !== null) return;
  playing = on;
  byId('play').textContent = on ? 'Pause' : 'Play';
  if (on) {
    frameRate.since = performance.now();
    frameRate.count = 0;
    frameRate.steps = 0;
    requestAnimationFrame(frame);
  } else if (run)
    show();
}
function stepBy(delta) {
  setPlaying(false);
  if (delta > 0) {
    advance(delta);
    show();
    return;
  }
  const target = Math.max(0, run.step + delta);
  start(Object.assign({}, run.params, {step: target}));
}
function fromControls() {
  const size = parseSize(byId('size').value);
  const text = '#second=' + byId('second').value + '&density=' + byId('density').value +
      '&bias=' + byId('bias').value +
      '&size=' + (typeof size === 'string' ? byId('size').value : size.rows + 'x' + size.cols) +
      '&step=0';
  const r = parseRun(text);
  if (typeof r === 'string') {
    byId('message').textContent = r;
    return;
  }
  setPlaying(false);
  start(r);
  byId('message').textContent = '';
}
function wire() {
  byId('play').addEventListener('click', () => setPlaying(!playing));
  byId('next').addEventListener('click', () => stepBy(1));
  byId('previous').addEventListener('click', () => stepBy(-1));
  byId('restart').addEventListener('click', () => {
    setPlaying(false);
    start(Object.assign({}, run.params, {step: 0}));
  });
  for (const id of ['second', 'density', 'bias', 'size'])
    byId(id).addEventListener('change', fromControls);
  byId('copy').addEventListener('click', () => {
    const text = byId('command').textContent;
    const done = () => {
      byId('copy').textContent = 'Copied';
      setTimeout(() => byId('copy').textContent = 'Copy command', 1500);
    };
    const select = () => {
      const range = document.createRange();
      range.selectNodeContents(byId('command'));
      const s = getSelection();
      s.removeAllRanges();
      s.addRange(range);
      byId('copy').textContent = 'Selected: press Ctrl+C';
    };
    if (navigator.clipboard)
      navigator.clipboard.writeText(text).then(done, select);
    else
      select();
  });
  document.addEventListener('keydown', e => {
    if (e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT') return;
    if (e.key === ' ') {
      setPlaying(!playing);
      e.preventDefault();
    } else if (e.key === 'ArrowRight') {
      stepBy(1);
      e.preventDefault();
    } else if (e.key === 'ArrowLeft') {
      stepBy(-1);
      e.preventDefault();
    } else if (e.key === 'r') {
      byId('restart').click();
    }
  });
  window.addEventListener('hashchange', () => {
    const a = addressOf(run.params, run.step);
    if (location.hash !== a) openAddress();
  });
  window.addEventListener('resize', () => {
    if (run) drawBoard();
  });
}
function openAddress() {
  const r = parseRun(location.hash);
  if (typeof r === 'string') {
    start(Object.assign({}, defaults));
    byId('message').textContent = r + '; showing the default run';
    return;
  }
  setPlaying(false);
  start(r);
}
/* The module's binary, inline: nothing is fetched. */
const binary = Uint8Array.from(atob(data.module), c => c.charCodeAt(0));
createNelvar({wasmBinary: binary}).then(m => {
  engine = m;
  wire();
  openAddress();
});
