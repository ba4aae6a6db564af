#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "view/recorded_run.h"

// What the two pages that play a run share: the head with its content
// policy (nothing is fetched: style and script inline), the style, the
// player's controls and its script (src/view/assets/player.js), and the
// states coded as the player decodes them.

// The document's opening up to <body>: charset, the content policy that
// forbids every request, the viewport, `title` (escaped here) and the
// shared style followed by `pageStyle`, both with the palette filled in.
std::string pageHead(std::string_view title, std::string_view pageStyle);

// The canvas the player draws the lattice on, in the frame it fits.
std::string latticeFrame();

// What the colours mean (with each species' particles) and the keys.
std::string speciesKey(std::int64_t particlesA, std::int64_t particlesB);

// The state's caption, the slider over states 0 to lastState, and the
// buttons and speed that the player drives.
std::string playerControls(std::size_t lastState);

// Ends `page`: `data` (one JSON object) for the scripts to read, the player
// and `pageScript`, which plays the data with it. Appended in place, as the
// data of a large run is most of its page.
void endPage(std::string& page, std::string_view data, std::string_view pageScript);

// The colours of the codes 0 (empty), 1 (A) and 2 (B), as the player draws them.
std::string paletteJson();

// The states, the first whole and each later one as the sites that changed
// or whole where that is shorter, as the player reads them: a JSON array of
// strings (base64 needs no escaping), written in one piece, as a large run's
// states take most of its page.
std::string codedStates(const std::vector<PackedState>& states, std::int64_t sites);
