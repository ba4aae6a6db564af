#include "view/page.h"

#include <cstdint>

#include "chart/svg.h"
#include "io/base64.h"
#include "model/report_format.h"
#include "view/page_parts.h"

namespace {

// The net current chart is drawn twice, the page showing one: wide for a
// desk, and narrow for a phone, where the wide one scaled down would make its
// tick labels too small to read.
struct ChartShape {
  const char* id;      // of the <svg>
  const char* suffix;  // of its marker's and trace's ids
  int width;
  int height;
  double xTickStep;
};
constexpr ChartShape wideChart{"chart", "", 900, 260, 10};
constexpr ChartShape narrowChart{"chart-narrow", "-narrow", 380, 260, 20};

// The net current chart in the pictures' style, with a marker that the
// script moves onto the trace's points.
std::string currentChart(const Run& run, const ChartShape& shape) {
  const std::string suffix = shape.suffix;
  chart::LineChart current(70, 40, shape.width - 100, shape.height - 90);
  chart::Series series{
      {}, chart::stroke(chart::colourRun) + " stroke-width=\"1.5\"", "current" + suffix};
  for (const StepCounts& step : run.steps)
    series.values.push_back(static_cast<double>(step.netCurrent()));
  std::string svg = "<svg id=\"" + std::string(shape.id) + "\" viewBox=\"0 0 " +
                    std::to_string(shape.width) + " " + std::to_string(shape.height) +
                    "\" font-family=\"sans-serif\" font-size=\"12\" role=\"img\" "
                    "aria-label=\"net current per step\">\n";
  svg += current.render("Net current TOT per step", "step", "net current", 0, {series},
                        shape.xTickStep);
  svg += chart::line(
      current.xAt(0), current.top(), current.xAt(0), current.bottom(),
      "id=\"marker" + suffix + "\" " + chart::stroke(chart::colourB) + " stroke-width=\"2\"");
  return svg + "</svg>\n";
}

// The page's layout; the colours and the chart's classes are chart's.
std::string pageStyle() {
  const std::string empty = chart::colourEmpty.hex();
  return "\nbody{font-family:system-ui,sans-serif;margin:16px 24px;color:" +
         chart::colourInk.shortHex() + ";background:" + chart::colourPaper.shortHex() +
         "}\nh1{font-size:18px;margin:0 0 12px;overflow-wrap:anywhere}\n"
         "#top{display:flex;gap:28px;align-items:flex-start;flex-wrap:wrap}\n"
         // 30 sites of 14 px and their gaps on a desk, narrower where the window is.
         "#lattice{display:grid;grid-template-columns:repeat(30,1fr);grid-auto-rows:1fr;gap:1px;\n"
         " background:" +
         empty +
         ";padding:1px;width:min(451px,100%);aspect-ratio:1;box-sizing:border-box}\n"
         "#lattice span{background:" +
         empty + "}\n#lattice span.A{background:" + chart::colourA.hex() +
         "}\n#lattice span.B{background:" + chart::colourB.hex() +
         "}\n#side{flex:1 1 340px;min-width:0;max-width:520px}\n"
         "#controls{display:flex;gap:8px;align-items:center;flex-wrap:wrap;margin-bottom:10px}\n"
         "#controls button{font-size:14px;min-width:44px;padding:4px 8px}\n"
         "#slider{width:100%;margin:6px 0 12px}\n#state{font-size:16px;font-weight:bold}\n"
         "#line{font-family:ui-monospace,monospace;font-size:13px;white-space:pre;background:" +
         chart::colourPanel.hex() +
         ";\n padding:6px;overflow-x:auto}\n#line span{white-space:pre}\n"
         ".key span{display:inline-block;width:12px;height:12px;vertical-align:-1px;"
         "margin-right:4px}\n" +
         chart::styleRules() +
         "\n#chart,#chart-narrow{width:100%;height:auto}\n#chart{max-width:900px}\n"
         "#chart-narrow{display:none}\n"
         "@media (max-width:600px){body{margin:8px}#chart{display:none}"
         "#chart-narrow{display:block}#line{white-space:normal}}\n";
}

// Each chart's marker lands on its trace's points as drawn; the departures
// are shown in pieces that a narrow window wraps between, never inside.
const char* const script = R"(
const labels=[@LABELS@];
const lattice=document.getElementById('lattice');
const sites=[];
for(let k=0;k<900;++k){const s=document.createElement('span');lattice.appendChild(s);sites.push(s);}
const glyphs=['','A','B',''];
function decode(text){const bytes=atob(text),out=new Array(900);
 for(let k=0;k<900;++k)out[k]=(bytes.charCodeAt(k>>2)>>(2*(k&3)))&3;return out;}
const decoded=states.map(decode);
const markers=['','-narrow'].map(s=>({line:document.getElementById('marker'+s),
 trace:document.getElementById('current'+s)}));
function showLine(parts){const line=document.getElementById('line');line.textContent='';
 parts.forEach((p,k)=>{if(k>0)line.append(' ');const s=document.createElement('span');
  s.textContent=p;line.append(s);});}
let current=0,timer=null;
const slider=document.getElementById('slider'),play=document.getElementById('play');
function show(n){
 current=Math.max(0,Math.min(100,n|0));
 const cells=decoded[current];
 for(let k=0;k<900;++k)sites[k].className=glyphs[cells[k]];
 lattice.dataset.state=String(current);
 slider.value=String(current);
 document.getElementById('state').textContent=current===0?'State 0 of 100: the initial lattice':
  'State '+current+' of 100: after the step printed as '+(current-1);
 if(current===0){for(const m of markers)m.line.setAttribute('visibility','hidden');
  document.getElementById('line').textContent='(no step yet)';}
 else{const step=steps[current-1];
  for(const m of markers){const x=m.trace.points.getItem(current-1).x;
   m.line.setAttribute('visibility','visible');m.line.setAttribute('x1',x);m.line.setAttribute('x2',x);}
  const parts=[(current-1)+' '];for(let k=0;k<8;++k)parts.push(labels[k]+' '+step[k]);
  parts.push('@TOTAL@ '+step[8]);showLine(parts);}
 const wanted='#step='+current;
 if(location.hash!==wanted)history.replaceState(null,'',wanted);
}
@PLAYER@function fromHash(){const m=/^#step=(\d+)$/.exec(location.hash);return m?Number(m[1]):0;}
window.addEventListener('hashchange',()=>{stop();show(fromHash());});
show(fromHash());
)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The script with the step line's labels of the report itself.
std::string scriptWithLabels() {
  std::string labels;
  for (const auto& species : departureLabels) {
    for (const std::string_view label : species)
      labels += (labels.empty() ? "'" : ",'") + std::string(bareLabel(label)) + "'";
  }
  return replaced(replaced(replaced(script, "@LABELS@", labels), "@TOTAL@",
                           std::string(bareLabel(netCurrentLabel))),
                  "@PLAYER@", playerScript(std::to_string(reportSteps)));
}

}  // namespace

std::string packedState(const LatticeRows& rows) {
  std::vector<std::uint8_t> bytes((reportSize * reportSize + 3) / 4, 0);
  std::size_t k = 0;
  for (const std::string& row : rows) {
    for (const char c : row) {
      const unsigned code = c == glyphA ? 1u : c == glyphB ? 2u : 0u;
      bytes[k / 4] = static_cast<std::uint8_t>(bytes[k / 4] | (code << (2 * (k % 4))));
      ++k;
    }
  }
  return base64(bytes);
}

namespace {

std::string runNameOf(const Run& run) {
  return std::string(run.kind()) + " run (density " + chart::number(run.density) +
         ") of clock second " + std::to_string(run.firstSecond()) + " or " +
         std::to_string(run.secondSecond());
}

// The states and the steps' departures, as the script reads them.
std::string runData(const Run& run) {
  std::string data = "const states=[\n";
  for (const LatticeRows& state : run.states) data += "'" + packedState(state) + "',\n";
  data += "];\nconst steps=[\n";
  for (const StepCounts& step : run.steps) {
    data += "[";
    for (const auto& species : step.departures) {
      for (const std::int32_t count : species) data += std::to_string(count) + ",";
    }
    data += std::to_string(step.netCurrent()) + "],\n";
  }
  return data + "];\n";
}

}  // namespace

std::string renderPage(const Report& report, const Run& run) {
  const std::string runName = runNameOf(run);
  std::string page = pageHead(runName, pageStyle());
  page +=
      "<h1>" + chart::escaped(fileNameOf(report.name)) + ": " + chart::escaped(runName) + "</h1>\n";
  page += "<p>Clock second " + chart::escaped(describeSecond(run.firstSecond())) + " or " +
          chart::escaped(describeSecond(run.secondSecond())) +
          "; replayed, every line of the report matches.</p>\n";
  page += "<div id=\"top\">\n<div id=\"lattice\" role=\"img\" aria-label=\"the lattice\"></div>\n";
  page += "<div id=\"side\">\n" + playerControls(reportSteps);
  page +=
      "<div>Departures of this step, as the report prints them:</div>\n<div id=\"line\"></div>\n";
  page += speciesKey(countOf(report.initial, glyphA), countOf(report.initial, glyphB)) +
          "</div>\n</div>\n";
  page += currentChart(run, wideChart) + currentChart(run, narrowChart);
  return page + "<script>\n" + runData(run) + scriptWithLabels() + "</script>\n</body>\n</html>\n";
}
