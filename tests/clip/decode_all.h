// Decodes every frame of a clip in order; the pictures after each frame.
#pragma once

#include <string>
#include <vector>

#include "shell/clip/avi_clip.h"

inline std::vector<std::vector<std::uint8_t>> decodeAll(const AviClip& clip, std::string& error) {
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<std::uint8_t> pixels(clip.pixelCount());
    for (std::size_t i = 0; i < clip.frames.size() && error.empty(); ++i) {
        error = decodeFrame(clip, i, pixels);
        pictures.push_back(pixels);
    }
    return pictures;
}
