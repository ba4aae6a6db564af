#include "view/page_parts.h"

#include "chart/palette.h"
#include "chart/svg.h"

namespace {

const char* const player =
    R"(function stop(){if(timer!==null){clearInterval(timer);timer=null;}play.textContent='Play';}
function start(){stop();if(current>=LAST)show(0);play.textContent='Pause';
 timer=setInterval(()=>{if(current>=LAST){stop();return;}show(current+1);},
  Number(document.getElementById('speed').value));}
play.addEventListener('click',()=>{if(timer===null)start();else stop();});
document.getElementById('previous').addEventListener('click',()=>{stop();show(current-1);});
document.getElementById('next').addEventListener('click',()=>{stop();show(current+1);});
slider.addEventListener('input',()=>{stop();show(Number(slider.value));});
document.getElementById('speed').addEventListener('change',()=>{if(timer!==null)start();});
document.addEventListener('keydown',e=>{
 if(e.target.tagName==='SELECT')return;
 if(e.key==='ArrowLeft'){stop();show(current-1);e.preventDefault();}
 else if(e.key==='ArrowRight'){stop();show(current+1);e.preventDefault();}
 else if(e.key===' '&&e.target.tagName!=='BUTTON'){play.click();e.preventDefault();}});
)";

}  // namespace

std::string pageHead(std::string_view title, std::string_view style) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>nelvar: " +
         chart::escaped(title) + "</title>\n<style>" + std::string(style) +
         "</style>\n</head>\n<body>\n";
}

std::string speciesKey(std::int64_t particlesA, std::int64_t particlesB) {
  return "<p class=\"key\"><span style=\"background:" + chart::colourA.hex() +
         "\"></span>A: " + std::to_string(particlesA) +
         " particles, hop mostly N (down) and E (right)<br><span style=\"background:" +
         chart::colourB.hex() + "\"></span>B: " + std::to_string(particlesB) +
         " particles, hop mostly S (up) and O (west, left)<br><span style=\"background:" +
         chart::colourEmpty.hex() + ";outline:1px solid " + chart::colourEmptyOutline.shortHex() +
         "\"></span>empty site. Row 0 is at the top, column 0 at the left.</p>\n"
         "<p>Keys: left and right arrows step, space plays and pauses. Link to a moment by "
         "adding <code>#step=N</code> to this page's address.</p>\n";
}

std::string playerControls(std::size_t lastState) {
  return "<div id=\"state\"></div>\n<input id=\"slider\" type=\"range\" min=\"0\" max=\"" +
         std::to_string(lastState) +
         "\" value=\"0\" aria-label=\"state\">\n"
         "<div id=\"controls\"><button id=\"previous\" title=\"previous (left arrow)\">&#9664;"
         "</button><button id=\"play\">Play</button><button id=\"next\" title=\"next (right "
         "arrow)\">&#9654;</button><label>speed <select id=\"speed\"><option value=\"400\">slow"
         "</option><option value=\"150\" selected>normal</option><option value=\"50\">fast"
         "</option><option value=\"15\">fastest</option></select></label></div>\n";
}

std::string playerScript(std::string_view lastState) {
  std::string script = player;
  for (std::size_t at = script.find("LAST"); at != std::string::npos;
       at = script.find("LAST", at + lastState.size())) {
    script.replace(at, 4, lastState);
  }
  return script;
}
