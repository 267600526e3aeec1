// The pictures of the program's two animation clips, drawn in code.
#pragma once

#include "shell/clip/avi_writer.h"

// The colour of the clips' background, index 0 of their palettes. The player
// shows it transparent: it is the colour of the first frame's top-left pixel.
inline constexpr std::uint32_t kClipBackground = 0xff00ff;

// The about box's clip: a DVD spinning under a travelling glint;
// 15 frames of 60 × 60 pixels at 100 ms.
ClipPictures drawAboutClip();

// The dedication's clip: a disc on a stack of DVD cases, a band of light
// sweeping down over them; 5 frames of 131 × 273 pixels at 300 ms.
ClipPictures drawDedicationClip();
