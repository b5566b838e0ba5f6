// The two story clips, drawn frame by frame from the packed sprites.
#pragma once

#include <string>
#include <vector>

#include "tools/clipmaker/canvas.h"
#include "tools/clipmaker/sprites.h"

namespace clipmaker {

enum class Story { Intro, Ending };

// Every sprite the storyboards draw.
std::vector<std::string> storyboardSprites();

// Where in the story the clip is at `seconds` into a clip of the given length. The story is
// laid out for 10 s and stretched or squeezed to the actual length, always finishing before
// the stretch the game spends handing over (the last 2 s of the introduction, the last 1 s of
// the ending), so that the picture the game cuts away from is the finished one; from there on
// the time stays put.
float storyTime(Story story, double seconds, double clipSeconds);

// Draws the story at that time.
void drawFrame(Story story, const SpriteStore& sprites, Canvas& canvas, float storyTime);

}  // namespace clipmaker
