/*
 * Draws pictures from a function of the position and turns a set of them into indexed frames that
 * share one palette. render averages the samples of each pixel into a float colour or leaves the
 * pixel empty. toPalette then rounds the drawn colours to 24 bits, counts them over all frames,
 * has medianCut choose the representatives and maps each distinct colour to its nearest entry.
 * Empty pixels bypass the colour reduction and take index 0, which is why the drawn entries start
 * at 1.
 */
#include "tools/clips/canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

// t is not clamped: outside 0 to 1 the result runs past a or b and can leave the range 0 to 255.
Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Each channel is capped on its own, so a large factor changes the hue as well: (150, 30, 35)
// times 2 gives (255, 60, 70).
Rgb scaled(Rgb c, float factor) {
    return {std::min(c.r * factor, 255.0f), std::min(c.g * factor, 255.0f),
            std::min(c.b * factor, 255.0f)};
}

Rgb hue(float turns) {
    // A channel is full up to 1/6 turn from its peak and gone from 1/3 turn on. At turns 0.25 red
    // is 0.25 away and gets 127.5, green is 0.083 away and gets 255, blue is 0.417 away and gets
    // 0.
    const auto channel = [&](float offset) {
        const float t = turns - std::floor(turns) + offset;
        const float d = std::fabs(t - std::floor(t + 0.5f));  // distance to the nearest whole turn
        return 255.0f * std::clamp(2.0f - 6.0f * d, 0.0f, 1.0f);
    };
    return {channel(0.0f), channel(-1.0f / 3), channel(-2.0f / 3)};
}

RgbFrame render(std::int32_t width, std::int32_t height, const Shader& shade) {
    constexpr int kSamples = 4;  // per axis
    RgbFrame frame{width, height, {}};
    frame.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) {
            Rgb sum;
            int drawn = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    // The half step puts the samples at 0.125, 0.375, 0.625 and 0.875 of the
                    // pixel, symmetric about its centre.
                    const auto c = shade(static_cast<float>(i) + (sx + 0.5f) / kSamples,
                                         static_cast<float>(j) + (sy + 0.5f) / kSamples);
                    if (c) {
                        sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b};
                        ++drawn;
                    }
                }
            }
            // 8 of the 16 samples are enough, 7 are not. The test also keeps drawn above zero for
            // the division.
            if (2 * drawn >= kSamples * kSamples) {
                frame.pixels.push_back(scaled(sum, 1.0f / static_cast<float>(drawn)));
            } else {
                frame.pixels.push_back(std::nullopt);
            }
        }
    }
    return frame;
}

namespace {

using Channels = std::array<int, 3>;

// Gives 0xRRGGBB. Clamping before the shift keeps an out-of-range channel from spilling into its
// neighbour.
std::uint32_t pack(Rgb c) {
    const auto byte = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    };
    return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

Channels unpack(std::uint32_t rgb) {
    return {static_cast<int>(rgb >> 16 & 0xff), static_cast<int>(rgb >> 8 & 0xff),
            static_cast<int>(rgb & 0xff)};
}

struct Colour {
    std::uint32_t rgb;
    std::uint64_t count;
};

// Splits the colours into at most boxes groups, each time cutting the group
// with the widest channel at the median of its pixels along that channel.
std::vector<std::uint32_t> medianCut(std::vector<Colour> colours, std::size_t boxes) {
    struct Box {
        std::size_t begin, end;
    };
    // Returns the spread of the box's widest channel and stores which one it is; on a tie the
    // earlier channel wins.
    const auto widest = [&](const Box& box, int& channel) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            int low = 255, high = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                low = std::min(low, unpack(colours[i].rgb)[c]);
                high = std::max(high, unpack(colours[i].rgb)[c]);
            }
            if (high - low > best) {
                best = high - low;
                channel = c;
            }
        }
        return best;
    };
    if (colours.empty()) {
        return {};
    }
    std::vector<Box> groups{{0, colours.size()}};
    while (groups.size() < boxes) {
        std::size_t pick = groups.size();
        int pickChannel = 0;
        int pickWidth = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            int channel = 0;
            const int width = widest(groups[g], channel);
            // A single colour cannot be cut. The colours are distinct, so any larger group has a
            // width above 0; when there are no more colours than boxes, each one therefore ends
            // alone and is kept exactly.
            if (groups[g].end - groups[g].begin > 1 && width > pickWidth) {
                pick = g;
                pickWidth = width;
                pickChannel = channel;
            }
        }
        if (pick == groups.size()) {
            break;
        }
        Box& box = groups[pick];
        const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
        // Sorts only this group's range, so the other groups' index ranges stay valid.
        std::sort(first, last, [&](const Colour& a, const Colour& b) {
            return unpack(a.rgb)[pickChannel] < unpack(b.rgb)[pickChannel];
        });
        std::uint64_t total = 0;
        for (auto it = first; it != last; ++it) {
            total += it->count;
        }
        // cut stays between begin + 1 and end - 1, so neither half is empty. Counts 5, 1, 2 cut
        // after the first colour, as 5 is already half of 8; counts 1, 1, 6 cut after the second,
        // where the bound stops the loop.
        std::size_t cut = box.begin + 1;
        for (std::uint64_t seen = colours[box.begin].count; cut + 1 < box.end && 2 * seen < total;
             ++cut) {
            seen += colours[cut].count;
        }
        // push_back may move the groups and leave box dangling, so the shortened half is set
        // through the index.
        groups.push_back({cut, box.end});
        groups[pick].end = cut;
    }
    std::vector<std::uint32_t> palette;
    for (const Box& box : groups) {
        // The mean is weighted by pixel count, so frequent colours pull the entry towards
        // themselves. The weight is above 0 because no group is empty and each count is at least
        // 1.
        std::array<double, 3> sum{};
        double weight = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            const Channels c = unpack(colours[i].rgb);
            for (int k = 0; k < 3; ++k) {
                sum[static_cast<std::size_t>(k)] +=
                    c[static_cast<std::size_t>(k)] * static_cast<double>(colours[i].count);
            }
            weight += static_cast<double>(colours[i].count);
        }
        palette.push_back(
            pack({static_cast<float>(sum[0] / weight), static_cast<float>(sum[1] / weight),
                  static_cast<float>(sum[2] / weight)}));
    }
    return palette;
}

}  // namespace

ClipPictures toPalette(const std::vector<RgbFrame>& frames, std::uint32_t background,
                       std::uint32_t microSecondsPerFrame) {
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    for (const RgbFrame& frame : frames) {
        for (const auto& pixel : frame.pixels) {
            if (pixel) {
                ++counts[pack(*pixel)];
            }
        }
    }
    std::vector<Colour> colours;
    for (const auto& [rgb, count] : counts) {
        colours.push_back({rgb, count});
    }
    // Distinct colours in a fixed order, so the same pictures give the same file.
    std::sort(colours.begin(), colours.end(),
              [](const Colour& a, const Colour& b) { return a.rgb < b.rgb; });

    ClipPictures clip;
    // Needs at least one frame, and all frames of the same size: the first one sets the size of
    // the whole clip.
    clip.width = frames.front().width;
    clip.height = frames.front().height;
    clip.microSecondsPerFrame = microSecondsPerFrame;
    clip.palette.push_back(background);
    for (std::uint32_t rgb : medianCut(colours, 255)) {
        clip.palette.push_back(rgb == background ? rgb ^ 1 : rgb);  // keep the key colour unique
    }

    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    for (const Colour& colour : colours) {
        const Channels c = unpack(colour.rgb);
        // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry tried is
        // taken.
        int bestDistance = 1 << 30;
        std::size_t best = 1;
        // Starts at 1 so that a drawn pixel cannot become background, however close its colour is.
        for (std::size_t i = 1; i < clip.palette.size(); ++i) {
            const Channels p = unpack(clip.palette[i]);
            const int distance = (c[0] - p[0]) * (c[0] - p[0]) + (c[1] - p[1]) * (c[1] - p[1]) +
                                 (c[2] - p[2]) * (c[2] - p[2]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        // Fits a byte: the background and at most 255 entries give a highest index of 255.
        nearest[colour.rgb] = static_cast<std::uint8_t>(best);
    }
    for (const RgbFrame& frame : frames) {
        std::vector<std::uint8_t> indices;
        indices.reserve(frame.pixels.size());
        for (const auto& pixel : frame.pixels) {
            // at() finds every drawn pixel, because the keys were made by the same pack from the
            // same frames.
            indices.push_back(pixel ? nearest.at(pack(*pixel)) : 0);
        }
        clip.frames.push_back(std::move(indices));
    }
    return clip;
}
