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

// A caption over the pictures, telling the story in words: fully shown over [from, to] of
// story time, faded in and out over a quarter of a second either side; one that runs to the
// story's end stays to the clip's last frame.
struct Caption {
    std::string text;  // lines split at '\n'
    float from = 0, to = 0;
    float size = 0;    // the lines' height (ascender to descender), a share of the picture's height
    float middle = 0;  // where the block's middle stands, a share of the picture's height from the top
    Rgb colour;
    bool plate = true;  // a soft dark plate under the words; off where the picture has its own
};

std::vector<Caption> captions(Story story);
// How much of the caption shows at that time, 0..1.
float captionOpacity(const Caption& caption, float storyTime);

// The box every caption keeps inside, in pixels of a picture of that size: a tenth of the
// picture in from each edge, clear of a phone's rounded corners and of the skip control the
// game lays over the picture's top corner.
struct SafeArea {
    float x0, y0, x1, y1;
};
SafeArea captionSafeArea(int width, int height);

// Lays the captions showing at that time over the frame drawn by drawFrame.
void drawCaptions(Story story, const Font& font, Canvas& canvas, float storyTime);

}  // namespace clipmaker
