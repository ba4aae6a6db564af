#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the two pages that play a run share: the head with its content
// policy (nothing is fetched: style and script inline) and the script of
// the player's controls.

// The document's opening up to <body>: charset, the content policy that
// forbids every request, the viewport, `title` (escaped here) and `style`.
std::string pageHead(std::string_view title, std::string_view style);

// What the colours mean (with each species' particles) and the keys.
std::string speciesKey(std::int64_t particlesA, std::int64_t particlesB);

// The state's caption, the slider over states 0 to lastState, and the
// buttons and speed that playerScript() drives.
std::string playerControls(std::size_t lastState);

// Play and pause, previous and next (also the arrow keys; space plays), the
// slider and the speed, over the states 0 to `lastState` (a number, or the
// name of the script's variable holding it). The page's script defines
// `current`, `timer`, `play`, `slider` and show(n) before it.
std::string playerScript(std::string_view lastState);
