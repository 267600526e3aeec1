#include "tools/clips/clip_art.h"

#include <cmath>
#include <numbers>

#include "tools/clips/canvas.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Angle difference folded into [-pi, pi].
float angleBetween(float a, float b) {
    return std::remainder(a - b, 2 * kPi);
}

float bell(float distance, float width) {
    return std::exp(-(distance / width) * (distance / width));
}

Rgb grey(float level) {
    return {level, level, level};
}

// The disc as seen from its data side, centred at (cx, cy) with outer radius
// radius. spin turns the printed marks, glint is the angle of the moving light.
std::optional<Rgb> shadeDisc(float dx, float dy, float radius, float spin, float glint) {
    const float r = std::hypot(dx, dy) / radius;  // 1 at the outer edge
    const float a = std::atan2(dy, dx);
    if (r >= 1.0f || r < 0.14f) {
        return std::nullopt;  // outside, or the centre hole
    }
    if (r < 0.19f) {
        return grey(150);  // rim of the hole
    }
    if (r < 0.41f) {  // clear clamping area with a moulded ring
        return grey(std::fabs(r - 0.33f) < 0.012f ? 180.0f : 214.0f);
    }
    if (r < 0.44f || r > 0.965f) {
        return grey(135);  // inner and outer edge of the data area
    }
    // Silver data area: rainbow sheen and a white core around the glint, and a
    // fainter reflection opposite it.
    const float sheen =
        bell(angleBetween(a, glint), 0.5f) + 0.5f * bell(angleBetween(a, glint + kPi), 0.45f);
    Rgb c = mix(grey(172 + 40 * r), hue(r * 2.2f + 0.1f), std::min(0.75f * sheen, 0.75f));
    c = mix(c, grey(255), bell(angleBetween(a, glint), 0.12f) * bell(r - 0.7f, 0.18f));
    // Printed marks that turn with the disc: three arcs of different lengths.
    const float lengths[] = {0.9f, 0.5f, 0.25f};
    for (int k = 0; k < 3; ++k) {
        const float from = spin + static_cast<float>(k) * 2 * kPi / 3;
        const float along = angleBetween(a, from);
        if (r > 0.78f && r < 0.88f && along > 0 && along < lengths[k]) {
            return Rgb{30, 50, 140};
        }
    }
    return c;
}

}  // namespace

ClipPictures drawAboutClip() {
    constexpr int kFrames = 15;
    constexpr int kSide = 60;
    std::vector<RgbFrame> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float phase = static_cast<float>(f) / kFrames;  // one turn per loop
        const float spin = -2 * kPi * phase;
        const float glint = 0.8f + 2 * kPi * phase;
        frames.push_back(render(kSide, kSide, [&](float x, float y) {
            return shadeDisc(x - kSide / 2.0f, y - kSide / 2.0f, 28.5f, spin, glint);
        }));
    }
    return toPalette(frames, kClipBackground, 100000);
}

namespace {

struct DvdCase {
    float left, right;  // spine extent
    Rgb colour;
};

// A case's spine: hinge strip, a light title label with dark marks for its
// lettering, and a square emblem at the right end.
Rgb shadeSpine(const DvdCase& box, float x, float yInSpine, float spineHeight, int number) {
    const float u = (x - box.left) / (box.right - box.left);
    const float v = yInSpine / spineHeight;
    if (u < 0.05f || v < 0.08f || v > 0.92f) {
        return scaled(box.colour, 0.65f);
    }
    if (u > 0.22f && u < 0.74f && v > 0.3f && v < 0.7f) {
        // Lettering: dashes of a per-case length pattern along the label.
        const int column = static_cast<int>((u - 0.22f) / 0.52f * 24);
        const bool letter =
            v > 0.42f && v < 0.58f && column % 5 != 4 && ((column * 7 + number * 3) % 11) < 8;
        return letter ? Rgb{40, 40, 48} : Rgb{236, 232, 220};
    }
    if (u > 0.83f && u < 0.93f && v > 0.28f && v < 0.72f) {
        return Rgb{235, 190, 60};
    }
    return box.colour;
}

}  // namespace

ClipPictures drawDedicationClip() {
    constexpr int kFrames = 5;
    constexpr int kWidth = 131;
    constexpr int kHeight = 273;
    constexpr float kStackTop = 82;
    constexpr int kCases = 7;
    constexpr float kSpine = (kHeight - kStackTop) / kCases;
    const DvdCase cases[kCases] = {
        {12, 121, {150, 30, 35}}, {8, 117, {25, 45, 120}},   {14, 124, {30, 110, 60}},
        {6, 119, {45, 45, 50}},   {10, 125, {100, 40, 120}}, {5, 121, {20, 105, 115}},
        {9, 126, {175, 110, 25}},
    };
    std::vector<RgbFrame> frames;
    for (int f = 0; f < kFrames; ++f) {
        // The band of light runs diagonally and moves down by a fifth each frame.
        const float band = -40 + (kHeight + 110) * (static_cast<float>(f) + 0.5f) / kFrames;
        const float glint = 2 * kPi * static_cast<float>(f) / kFrames;
        frames.push_back(render(kWidth, kHeight, [&](float x, float y) -> std::optional<Rgb> {
            const float light = 1 + 0.6f * bell(0.4f * x + y - band, 24);
            if (y >= kStackTop) {
                const int number = std::min(static_cast<int>((y - kStackTop) / kSpine), kCases - 1);
                const DvdCase& box = cases[number];
                if (x < box.left || x >= box.right) {
                    return std::nullopt;
                }
                const float inSpine = y - kStackTop - static_cast<float>(number) * kSpine;
                return scaled(shadeSpine(box, x, inSpine, kSpine, number), light);
            }
            const auto disc = shadeDisc(x - kWidth / 2.0f, y - 44, 40, 0, glint);
            if (!disc) {
                return std::nullopt;
            }
            return scaled(*disc, 1 + (light - 1) * 0.3f);  // the silver is light already
        }));
    }
    return toPalette(frames, kClipBackground, 300000);
}
