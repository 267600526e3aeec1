// Drawing helpers of the clip generator: pictures are drawn in RGB as a
// function of the position, then reduced to one palette for all frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "shell/clip/avi_writer.h"

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

Rgb mix(Rgb a, Rgb b, float t);   // a where t is 0, b where t is 1
Rgb scaled(Rgb c, float factor);  // brighter above 1, clamped to white
Rgb hue(float turns);             // fully saturated colour, 0 red, 1/3 green, 2/3 blue

// A frame in RGB; an empty pixel is background.
struct RgbFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::optional<Rgb>> pixels;  // top row first
};

// Samples shade(x, y) at 4 × 4 points in every pixel (pixel (i, j) spans
// [i, i + 1) × [j, j + 1)). A pixel is drawn when at least half its samples
// are, in the mean of their colours; so edges are smooth without taking the
// background's colour in.
using Shader = std::function<std::optional<Rgb>(float x, float y)>;
RgbFrame render(std::int32_t width, std::int32_t height, const Shader& shade);

// Reduces the frames to one palette: index 0 the background colour, at most
// 255 entries for the drawn colours (median cut), each pixel its nearest entry.
ClipPictures toPalette(const std::vector<RgbFrame>& frames, std::uint32_t background,
                       std::uint32_t microSecondsPerFrame);
