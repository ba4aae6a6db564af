#include "view/run_page.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "chart/svg.h"
#include "io/base64.h"
#include "io/value_lists.h"
#include "model/jam_rule.h"
#include "view/page_parts.h"

namespace {

void appendVarint(std::uint64_t value, std::vector<std::uint8_t>& out) {
  while (value >= 128) {
    out.push_back(static_cast<std::uint8_t>((value & 127u) | 128u));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// The sites that differ, in order: the gap since the last change, doubled,
// plus 0 when the new code is the old one plus 1 (mod 3), 1 when plus 2.
std::vector<std::uint8_t> changesBetween(const PackedState& before, const PackedState& after,
                                         std::int64_t sites) {
  std::vector<std::uint8_t> out;
  std::int64_t last = -1;
  for (std::size_t byte = 0; byte < after.size(); ++byte) {
    if (before[byte] == after[byte]) continue;
    for (std::int64_t k = std::int64_t(byte) * 4; k < std::int64_t(byte + 1) * 4 && k < sites;
         ++k) {
      const int was = codeAt(before, k);
      const int is = codeAt(after, k);
      if (was == is) continue;
      const std::uint64_t turn = is == (was + 1) % 3 ? 0u : 1u;
      appendVarint(static_cast<std::uint64_t>(k - last - 1) * 2 + turn, out);
      last = k;
    }
  }
  return out;
}

std::string codedStates(const RecordedRun& run) {
  std::string out = "const states=[\n";
  for (std::size_t k = 0; k < run.states.size(); ++k) {
    std::vector<std::uint8_t> changes;
    if (k > 0) changes = changesBetween(run.states[k - 1], run.states[k], run.sites());
    const bool whole = k == 0 || changes.size() >= run.states[k].size();
    out += whole ? "'F" + base64(run.states[k]) : "'D" + base64(changes);
    out += "',\n";
  }
  return out + "];\n";
}

// A colour as the canvas's 32-bit pixels hold it on a little-endian machine.
std::string pixelOf(chart::Rgb rgb) {
  const std::uint32_t value =
      0xff000000u | (std::uint32_t{rgb.blue} << 16) | (std::uint32_t{rgb.green} << 8) | rgb.red;
  return std::to_string(value);
}

std::string runData(const RecordedRun& run) {
  const RunSettings& s = run.request.settings;
  std::string data = "const R=" + std::to_string(s.rows) + ",C=" + std::to_string(s.cols) +
                     ",lastStep=" + std::to_string(run.request.steps) + ";\n";
  data += "const palette=[" + pixelOf(chart::colourEmpty) + "," + pixelOf(chart::colourA) + "," +
          pixelOf(chart::colourB) + "];\n";
  std::string steps, currents, phi;
  char number[32];
  for (std::size_t k = 0; k < run.states.size(); ++k) {
    const char* comma = k == 0 ? "" : ",";
    steps += comma + std::to_string(run.stateSteps[k]);
    currents += comma + std::to_string(run.currents[k]);
    std::snprintf(number, sizeof number, "%.4f", run.phiMax[k]);
    phi += comma + std::string(number);
  }
  data += "const stateSteps=[" + steps + "];\nconst currents=[" + currents + "];\nconst phi=[" +
          phi + "];\n";
  return data + codedStates(run);
}

// Net current per step per site over the steps that lead to each state.
std::vector<chart::Point> currentPoints(const RecordedRun& run) {
  std::vector<chart::Point> points;
  for (std::size_t k = 1; k < run.states.size(); ++k) {
    const auto span = static_cast<double>(run.stateSteps[k] - run.stateSteps[k - 1]);
    points.push_back(
        {static_cast<double>(run.stateSteps[k]),
         static_cast<double>(run.currents[k]) / span / static_cast<double>(run.sites())});
  }
  return points;
}

struct ChartMarks {
  std::optional<std::int64_t> jamStep;
  std::optional<double> threshold;
};

std::string stateChart(const RecordedRun& run, const std::string& name,
                       const std::vector<chart::Point>& points, double yHigh,
                       const std::string& title, const std::string& yLabel,
                       const ChartMarks& marks) {
  chart::Plot plot(70, 40, 400, 150);
  double low = 0;
  double high = yHigh;
  for (const chart::Point& p : points) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  plot.fit(0, static_cast<double>(run.request.steps), low, high);
  std::string svg = "<svg id=\"" + name +
                    "-chart\" viewBox=\"0 0 500 240\" "
                    "font-family=\"sans-serif\" font-size=\"12\" role=\"img\" aria-label=\"" +
                    chart::escaped(title) + "\">\n";
  svg += plot.axes(title, "step", yLabel);
  if (marks.threshold) {
    svg +=
        chart::line(plot.left(), plot.y(*marks.threshold), plot.right(), plot.y(*marks.threshold),
                    chart::stroke(chart::colourFaint) + " stroke-dasharray=\"4 3\"");
  }
  if (marks.jamStep) {
    const double x = plot.x(static_cast<double>(*marks.jamStep));
    svg += chart::line(x, plot.top(), x, plot.bottom(),
                       "id=\"" + name + "-jam\" " + chart::stroke(chart::colourFinal) +
                           " stroke-dasharray=\"5 3\" stroke-width=\"1.5\"");
    svg += chart::text(x + 4, plot.top() + 12, "\xcf\x84_jam = " + std::to_string(*marks.jamStep),
                       "class=\"tick\"");
  }
  svg += plot.polyline(points, chart::stroke(chart::colourRun) + " stroke-width=\"1.5\"",
                       name + "-trace");
  svg += chart::line(
      plot.left(), plot.top(), plot.left(), plot.bottom(),
      "id=\"" + name + "-marker\" " + chart::stroke(chart::colourB) + " stroke-width=\"2\"");
  return svg + "</svg>\n";
}

std::string pageStyle() {
  return "\nbody{font-family:system-ui,sans-serif;margin:12px 16px;color:" +
         chart::colourInk.shortHex() + ";background:" + chart::colourPaper.shortHex() +
         "}\nh1{font-size:18px;margin:0 0 8px;overflow-wrap:anywhere}\n"
         "p{margin:6px 0}\ncode{overflow-wrap:anywhere}\n"
         "#top{display:flex;gap:20px;align-items:flex-start;flex-wrap:wrap}\n"
         "#frame{flex:1 1 480px;min-width:0}\n"
         "#lattice{display:block;image-rendering:pixelated;background:" +
         chart::colourEmpty.hex() +
         "}\n#side{flex:1 1 320px;min-width:0;max-width:520px}\n"
         "#controls{display:flex;gap:8px;align-items:center;flex-wrap:wrap;margin-bottom:8px}\n"
         "#controls button{font-size:14px;min-width:44px;padding:4px 8px}\n"
         "#slider{width:100%;margin:6px 0 10px}\n#state{font-size:16px;font-weight:bold}\n"
         ".key span{display:inline-block;width:12px;height:12px;vertical-align:-1px;"
         "margin-right:4px}\n" +
         chart::styleRules() + "\nsvg{width:100%;height:auto;max-width:520px}\n" +
         "@media (max-width:600px){body{margin:6px}}\n";
}

// The choices that are not nelvar's, as the options name them.
std::string choicesOf(const RunSettings& s, const std::string& before, const std::string& between) {
  std::string out;
  if (s.fill != Fill::bernoulli) out += before + "fill" + between + nameOf(s.fill);
  if (s.generator != Generator::lcg) out += before + "generator" + between + nameOf(s.generator);
  if (s.start != Start::random) out += before + "start" + between + nameOf(s.start);
  return out;
}

std::string describe(const RecordedRun& run) {
  const RunSettings& s = run.request.settings;
  return "run of clock second " + std::to_string(run.request.second) + ": density " +
         shortestDecimal(s.density) + ", bias " + shortestDecimal(s.bias) + ", " +
         std::to_string(s.rows) + " \xc3\x97 " + std::to_string(s.cols) + ", " +
         std::to_string(run.request.steps) + " steps" + choicesOf(s, ", ", " ");
}

std::string stepsOption(const RunRequest& request) {
  if (!request.warmup) return " --steps " + std::to_string(request.steps);
  return " --warmup " + std::to_string(*request.warmup) + " --measure " +
         std::to_string(request.steps - *request.warmup);
}

// The scan's command line for the same run, with its sampling at the states kept.
std::string scanLine(const RecordedRun& run) {
  const RunSettings& s = run.request.settings;
  return "nelvar-scan --first-second " + std::to_string(run.request.second) +
         " --runs 1 --density " + shortestDecimal(s.density) + " --bias " +
         shortestDecimal(s.bias) + " --size " + std::to_string(s.rows) + "x" +
         std::to_string(s.cols) + stepsOption(run.request) + choicesOf(s, " --", " ") +
         " --sample-every " + std::to_string(run.request.every) + " --series run.csv";
}

std::string controls(const RecordedRun& run) {
  return playerControls(run.states.size() - 1) + "<p id=\"numbers\"></p>\n";
}

std::string charts(const RecordedRun& run) {
  std::vector<chart::Point> phi;
  for (std::size_t k = 0; k < run.states.size(); ++k)
    phi.push_back({static_cast<double>(run.stateSteps[k]), run.phiMax[k]});
  const std::optional<std::int64_t> jam = firstJamOf(run);
  const std::int64_t particles = run.particlesA + run.particlesB;
  std::string svg = stateChart(run, "current", currentPoints(run), 0,
                               "Net current per step per site", "current per site", {jam, {}});
  svg += stateChart(run, "phi", phi, 1, "Order parameter \xce\xa6_max", "\xce\xa6_max",
                    {jam, JamThresholds::forParticles(particles).jammed});
  const std::string every = std::to_string(run.request.every);
  const std::string count = std::to_string(particles);
  const int side = jamBlockSide(particles, run.sites());
  if (run.request.settings.rows < 2 * side && run.request.settings.cols < 2 * side) {
    svg += "<p>The dashed line is the scan's jam threshold for " + count + " particles; " +
           (jam ? "\xcf\x84_jam is the step where the mean of three samples, one every " + every +
                      " steps, first reaches it."
                : "no mean of three samples, one every " + every + " steps, reaches it.");
  } else {
    svg += "<p>The dashed line is the jam threshold of the whole torus as one block, " + count +
           " particles. The jams of a large torus cancel each other's modes over the whole, so "
           "the scan's jam rule reads \xce\xa6_max in blocks of about " +
           std::to_string(side) + " \xc3\x97 " + std::to_string(side) +
           " sites, each over its own threshold: " +
           (jam ? "\xcf\x84_jam is the step where the mean of three samples, one every " + every +
                      " steps, of the largest block's ratio first reaches 1."
                : "no mean of three samples, one every " + every +
                      " steps, of the largest block's ratio reaches 1.");
  }
  svg += "</p>\n";
  return svg;
}

// Decodes a state only when it is shown, from the nearest saved state before
// it, so that the first state shows at once whatever the run's length; saved
// states take at most 16 MB. The page's script as one text (JavaScript, not
// C++), with the player's controls shared with the report's page.
std::string script() {
  return R"(
const N=R*C,codes=new Uint8Array(N),last=states.length-1;
const stride=Math.max(1,Math.ceil(states.length*N/16777216)),saved=new Map();
function bytesOf(t){const s=atob(t),b=new Uint8Array(s.length);
 for(let k=0;k<s.length;++k)b[k]=s.charCodeAt(k);return b;}
function decode(n){const b=bytesOf(states[n].slice(1));
 if(states[n][0]==='F'){for(let k=0;k<N;++k)codes[k]=(b[k>>2]>>(2*(k&3)))&3;return;}
 let k=-1,v=0,shift=0;
 for(let p=0;p<b.length;++p){const x=b[p];v|=(x&127)<<shift;
  if(x&128){shift+=7;continue;}
  k+=(v>>>1)+1;codes[k]=(codes[k]+1+(v&1))%3;v=0;shift=0;}}
let at=0;decode(0);saved.set(0,codes.slice());
function reach(n){
 if(n<at){let c=Math.floor(n/stride)*stride;while(!saved.has(c))c-=stride;codes.set(saved.get(c));at=c;}
 while(at<n){decode(++at);if(at%stride===0&&!saved.has(at))saved.set(at,codes.slice());}}
const view=document.getElementById('lattice'),frame=document.getElementById('frame');
const ctx=view.getContext('2d'),off=document.createElement('canvas');
off.width=C;off.height=R;
const offCtx=off.getContext('2d'),image=offCtx.createImageData(C,R);
const pixels=new Uint32Array(image.data.buffer);
function draw(){for(let k=0;k<N;++k)pixels[k]=palette[codes[k]];offCtx.putImageData(image,0,0);
 ctx.imageSmoothingEnabled=false;ctx.drawImage(off,0,0,view.width,view.height);}
// Whole device pixels per site, so that every site is a crisp square.
function fit(){const ratio=window.devicePixelRatio||1,width=frame.clientWidth;
 const height=Math.max(160,window.innerHeight-24);
 const k=Math.max(1,Math.floor(Math.min(width*ratio/C,height*ratio/R)));
 view.width=C*k;view.height=R*k;
 const shown=Math.min(C*k/ratio,width);view.style.width=shown+'px';view.style.height=shown*R/C+'px';
 draw();}
const markers=['current','phi'].map(s=>({line:document.getElementById(s+'-marker'),
 trace:document.getElementById(s+'-trace'),offset:s==='current'?1:0}));
let current=0,timer=null;
const slider=document.getElementById('slider'),play=document.getElementById('play');
function perSite(n){return currents[n]/(stateSteps[n]-stateSteps[n-1])/N;}
function show(n){
 current=Math.max(0,Math.min(last,n|0));
 reach(current);draw();
 view.dataset.state=String(current);
 slider.value=String(current);
 const step=stateSteps[current];
 document.getElementById('state').textContent='Step '+step+' of '+lastStep+
  (current===0?': the initial lattice':'')+' (state '+current+' of '+last+')';
 document.getElementById('numbers').textContent=(current===0?'':
  'Net current per step per site since the state before: '+perSite(current).toFixed(4)+'. ')+
  '\u03a6_max: '+phi[current].toFixed(4)+'.';
 for(const m of markers){const k=current-m.offset;
  if(k<0){m.line.setAttribute('visibility','hidden');continue;}
  const x=m.trace.points.getItem(k).x;m.line.setAttribute('visibility','visible');
  m.line.setAttribute('x1',x);m.line.setAttribute('x2',x);}
 const wanted='#step='+step;
 if(location.hash!==wanted)history.replaceState(null,'',wanted);
}
)" + playerScript("last") +
         R"(// #step=N shows the last state kept at or before step N.
function fromHash(){const m=/^#step=(\d+)$/.exec(location.hash);if(!m)return 0;
 const wanted=Number(m[1]);let n=0;while(n<last&&stateSteps[n+1]<=wanted)++n;return n;}
window.addEventListener('hashchange',()=>{stop();show(fromHash());});
window.addEventListener('resize',fit);
fit();show(fromHash());
)";
}

}  // namespace

std::string renderRunPage(const RecordedRun& run) {
  const std::string name = describe(run);
  std::string page = pageHead(name, pageStyle());
  page += "<h1>nelvar: " + chart::escaped(name) + "</h1>\n";
  page += "<p>A state kept every " + std::to_string(run.request.every) +
          " steps. The scan's run of these parameters, step for step: <code>" +
          chart::escaped(scanLine(run)) + "</code></p>\n";
  page +=
      "<div id=\"top\">\n<div id=\"frame\"><canvas id=\"lattice\" role=\"img\" "
      "aria-label=\"the lattice\"></canvas></div>\n";
  page += "<div id=\"side\">\n" + controls(run) + speciesKey(run.particlesA, run.particlesB) +
          charts(run) + "</div>\n</div>\n";
  return page + "<script>\n" + runData(run) + script() + "</script>\n</body>\n</html>\n";
}
