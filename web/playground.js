'use strict';
/* global createNelvar */
/* What the page was made with: the report's labels, the palette and the
   chart colours of the pictures and the compiled module. */
const data = JSON.parse(document.getElementById('data').textContent);
const labels = data.labels;
const palette = data.palette;
const colours = data.colours;
/* The run's fields that an address names and the controls show, by key. */
const fieldKeys = data.fields;
const textLimit = 65536; /* sites up to which the lattice text follows every frame */
const byId = id => document.getElementById(id);
/* `goal` is the step a catch-up runs to; each loop keeps its next frame's
   handle, so that no loop is ever doubled. */
let engine = null, run = null, playing = false, credit = 0, goal = null;
let playFrame = 0, catchUpFrame = 0, catchUpBegan = 0, catchUpFrom = 0;
const frameRate = {
  count: 0,
  since: 0,
  steps: 0
};

/* The run an address names, or the one line that says why it names none:
   the engine checks it with the tools' own readers, so the page refuses what
   nelvar-scan and nelvar-view refuse, in their words. A run's fields are
   texts as the tools write them, its sides, step and seed numbers. */
function checkAddress(text) {
  const bytes = new TextEncoder().encode(text);
  engine.HEAPU8.set(bytes, engine._nelvar_address(bytes.length));
  const length = engine._nelvar_check(bytes.length), answer = answerText(Math.abs(length));
  if (length < 0) return answer;
  const f = answer.split('\n');
  return {
    second: f[0],
    density: f[1],
    bias: f[2],
    rows: Number(f[3]),
    cols: Number(f[4]),
    step: Number(f[5]),
    seed: Number(f[6]),
    fill: f[7],
    generator: f[8],
    start: f[9]
  };
}
/* The engine's last answer, of `length` bytes. */
function answerText(length) {
  const at = engine._nelvar_answer();
  return new TextDecoder().decode(engine.HEAPU8.subarray(at, at + length));
}
function addressOf(r, step) {
  return '#second=' + r.second + '&density=' + r.density + '&bias=' + r.bias + '&size=' + r.rows +
      'x' + r.cols + '&fill=' + r.fill + '&generator=' + r.generator + '&start=' + r.start +
      '&step=' + step;
}
/* The fields as a run's address gives them: a nucleus's size in a field of
   its own, shown only for a nucleus. */
function showField(id, value) {
  if (id !== 'start') {
    byId(id).value = value;
    return;
  }
  const colon = value.indexOf(':'), shape = colon < 0 ? value : value.slice(0, colon);
  byId('start').value = shape;
  if (colon >= 0) byId('nucleus').value = value.slice(colon + 1);
  showNucleusField();
}
function showNucleusField() {
  byId('nucleusField').style.display = byId('start').value === 'nucleus' ? '' : 'none';
}
function fieldValue(id) {
  if (id === 'start' && byId('start').value === 'nucleus')
    return 'nucleus:' + byId('nucleus').value;
  return byId(id).value;
}

/* A run from step 0, then on to `step` in slices, so the page stays live. */
function start(r) {
  stopLoops();
  checkAddress(addressOf(r, 0));
  engine._nelvar_start();
  run = {params: r, step: 0, current: [], phi: [], levels: [], orderName: ''};
  readJamChart();
  recordPhi();
  for (const id of fieldKeys) showField(id, id === 'size' ? r.rows + 'x' + r.cols : r[id]);
  byId('message').textContent = '';
  goTo(r.step);
}
/* To `step` from the latest state the engine kept at or before it, on in
   slices, so that stepping back costs a few steps, not the whole run. */
function goTo(step) {
  stopLoops();
  const from = engine._nelvar_rewind(step);
  run.step = from;
  run.current = run.current.filter(p => p[0] < from);
  run.phi = run.phi.filter(p => p[0] <= from);
  if (run.phi.length === 0) recordPhi();
  document.body.dataset.from = String(from);
  goal = step > from ? step : null;
  document.body.dataset.ready = goal === null ? '1' : '0';
  if (goal !== null) {
    catchUpBegan = performance.now();
    catchUpFrom = from;
    catchUpFrame = requestAnimationFrame(catchUp);
  }
  showControls();
  show();
}
/* No run for an address that names none: the page says why and runs
   nothing; the fields show what the address gave, to be put right, and
   keep what it did not give. */
function refuse(message, address) {
  stopLoops();
  goal = null;
  run = null;
  // A '+' is a plus here, as the engine reads it, not a form's blank.
  const given = new URLSearchParams(address.replace(/^#/, '').replace(/\+/g, '%2B'));
  for (const id of fieldKeys) {
    if (given.has(id)) showField(id, given.get(id));
  }
  byId('message').textContent = message;
  byId('status').textContent = 'nothing run';
  for (const id of ['board', 'currentChart', 'phiChart']) {
    const canvas = byId(id);
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  }
  for (const id of ['departures', 'lattice', 'command', 'phiNote']) byId(id).textContent = '';
  document.body.dataset.step = '';
  document.body.dataset.ready = '1';
  showControls();
}
function stopLoops() {
  cancelAnimationFrame(playFrame);
  cancelAnimationFrame(catchUpFrame);
  playing = false;
}
/* What the order parameter chart draws, from the engine, which holds the
   jam rule: its value, its name, and the rule's thresholds (jammed from,
   free again below) for this torus, with the note under the chart that says
   which they are. */
function readJamChart() {
  const at = engine._nelvar_jam_levels() >> 3;
  run.levels = Array.from(engine.HEAPF64.subarray(at, at + 2));
  run.orderName = answerText(engine._nelvar_jam_name());
  byId('phiChart').setAttribute('aria-label', run.orderName);
  const particles = engine._nelvar_particles();
  const blockParticles = engine._nelvar_jam_block_particles();
  const shown = v => String(Number(v.toPrecision(3)));
  const [jammed, free] = run.levels;
  let note;
  if (!isFinite(free)) {
    note = 'Without particles there is no jam.';
  } else {
    /* A block holds fewer particles than the torus only where it is one of several. */
    const of = blockParticles < particles ?
        'The jams of a large torus cancel each other\'s modes over the whole, so the jam rule ' +
            'reads \u03a6_max in blocks: the chart draws the most ordered block\'s. Its ' +
            'thresholds, for a block of ' + blockParticles + ' particles, the blocks\' mean' :
        'The jam rule\'s thresholds for ' + particles + ' particles';
    const reach = v => v > 1 ? ' (out of reach)' : '';
    note = of + ', dashed: jammed from ' + shown(jammed) + reach(jammed) + ', free again below ' +
        shown(free) + reach(free) + '. The chart samples at least every ' + phiStride() +
        ' steps; nelvar-scan\'s verdict is on the mean of three samples.';
  }
  byId('phiNote').textContent = note;
}
/* The order parameter costs a pass over the particles: on big tori it is
   taken every few steps, enough for a chart of a few hundred points. */
function phiStride() {
  return Math.max(1, Math.ceil(run.params.rows * run.params.cols / 4096));
}
/* On to the goal in slices of a few hundredths of a second, one a frame,
   with the progress and the time left in the message line: Stop (the Play
   button, or space) ends it at the step reached, however far the goal. */
function catchUp() {
  const began = performance.now();
  const chunk = Math.max(1, Math.floor(2e5 / (run.params.rows * run.params.cols)));
  do advance(Math.min(chunk, goal - run.step));
  while (run.step < goal && performance.now() - began < 30);
  if (run.step >= goal) {
    goal = null;
    document.body.dataset.ready = '1';
    byId('message').textContent = '';
    showControls();
  } else {
    byId('message').textContent = 'computing step ' + run.step + ' of ' + goal + ', ' + timeLeft() +
        ' left: Stop ends it here';
    catchUpFrame = requestAnimationFrame(catchUp);
  }
  show();
}
function timeLeft() {
  const seconds = (performance.now() - catchUpBegan) / 1000;
  const rate = (run.step - catchUpFrom) / Math.max(seconds, 1e-3);
  const left = (goal - run.step) / Math.max(rate, 1e-9);
  if (left < 90) return 'about ' + Math.ceil(left) + ' s';
  if (left < 5400) return 'about ' + Math.round(left / 60) + ' min';
  return 'about ' + (left / 3600).toFixed(1) + ' h';
}
function stopCatchUp() {
  cancelAnimationFrame(catchUpFrame);
  byId('message').textContent = 'stopped at step ' + run.step + ' of ' + goal;
  goal = null;
  document.body.dataset.ready = '1';
  showControls();
  show();
}
/* Play reads Stop while a catch-up runs; without a run nothing plays. */
function showControls() {
  byId('play').textContent = goal !== null ? 'Stop' : playing ? 'Pause' : 'Play';
  for (const id of ['play', 'previous', 'next', 'restart']) byId(id).disabled = run === null;
}
function advance(steps) {
  const sites = run.params.rows * run.params.cols, stride = phiStride();
  for (let t = 0; t < steps; ++t) {
    engine._nelvar_advance(1);
    ++run.step;
    keep(run.current, [run.step - 1, departures()[8] / sites]);
    if (run.step % stride === 0) recordPhi();
  }
  frameRate.steps += steps;
}
function departures() {
  const at = engine._nelvar_departures() >> 2;
  return engine.HEAP32.subarray(at, at + 9);
}
function recordPhi() {
  keep(run.phi, [run.step, engine._nelvar_jam_order()]);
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
  /* A state that stays shown has its point, however far the stride's last;
     one played past does not pay for it. */
  if (!playing && goal === null && run.phi[run.phi.length - 1][0] !== run.step) recordPhi();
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
  if ((!playing && goal === null) || r.rows * r.cols <= textLimit)
    byId('lattice').textContent = latticeText();
  drawChart(byId('currentChart'), run.current, 'net current per step per site', 0, []);
  drawChart(byId('phiChart'), run.phi, run.orderName, 1, run.levels);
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
  /* The choices other than nelvar's, as the tools' options name them. */
  let choices = '';
  for (const [id, usual] of [['fill', 'bernoulli'], ['generator', 'lcg'], ['start', 'random']])
    if (r[id] !== usual) choices += ' --' + id + ' ' + r[id];
  return 'nelvar-scan --density ' + r.density + ' --bias ' + r.bias + ' --size ' + size + choices +
      ' --steps ' + steps + ' --runs 1 --first-second ' + r.second + ' --series run.csv\n' +
      'nelvar-view --second ' + r.second + ' --density ' + r.density + ' --bias ' + r.bias +
      ' --size ' + size + choices + ' --steps ' + steps + ' -o run.html';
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
  playFrame = requestAnimationFrame(frame);
}
function setPlaying(on) {
  if (run === null) return;
  if (goal !== null) {
    stopCatchUp();
    return;
  }
  cancelAnimationFrame(playFrame);
  playing = on;
  showControls();
  if (on) {
    frameRate.since = performance.now();
    frameRate.count = 0;
    frameRate.steps = 0;
    playFrame = requestAnimationFrame(frame);
  } else
    show();
}
function stepBy(delta) {
  if (run === null) return;
  if (goal !== null) stopCatchUp();
  setPlaying(false);
  if (delta > 0) {
    advance(delta);
    show();
    return;
  }
  goTo(Math.max(0, run.step + delta));
}
/* A changed field restarts the run it names; a field the tools would refuse
   runs nothing, says why, and leaves the run shown as it was. */
function fromControls() {
  let text = '#';
  for (const id of fieldKeys) text += id + '=' + encodeURIComponent(fieldValue(id)) + '&';
  const r = checkAddress(text + 'step=0');
  if (typeof r === 'string') {
    if (run !== null) setPlaying(false);
    byId('message').textContent = r;
    return;
  }
  start(r);
}
function wire() {
  byId('play').addEventListener('click', () => setPlaying(!playing));
  byId('next').addEventListener('click', () => stepBy(1));
  byId('previous').addEventListener('click', () => stepBy(-1));
  byId('restart').addEventListener('click', () => {
    if (run !== null) goTo(0);
  });
  /* A nucleus takes its size from a field of its own, first filled in. */
  byId('start').addEventListener('change', () => {
    if (byId('start').value === 'nucleus' && byId('nucleus').value === '')
      byId('nucleus').value = '40';
    showNucleusField();
  });
  for (const id of fieldKeys) byId(id).addEventListener('change', fromControls);
  byId('nucleus').addEventListener('change', fromControls);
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
    if (run === null || location.hash !== addressOf(run.params, run.step)) openAddress();
  });
  window.addEventListener('resize', () => {
    if (run) drawBoard();
  });
}
function openAddress() {
  const r = checkAddress(location.hash);
  if (typeof r === 'string')
    refuse(r, location.hash);
  else
    start(r);
}
/* The module's binary, inline: nothing is fetched. */
const binary = Uint8Array.from(atob(data.module), c => c.charCodeAt(0));
createNelvar({wasmBinary: binary}).then(m => {
  engine = m;
  wire();
  /* The fields start at the run of an empty address, nelvar's. */
  const usual = checkAddress('#');
  for (const id of fieldKeys)
    showField(id, id === 'size' ? usual.rows + 'x' + usual.cols : usual[id]);
  openAddress();
});
