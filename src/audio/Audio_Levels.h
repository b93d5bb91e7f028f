// Gains, volumes and pitches as OpenAL takes them: finite and not negative. They are checked once
// where they enter the sound systems (game data, the built-ins' operations), so a bad value is
// never handed to OpenAL, which would refuse it on every frame it is sent.
#pragma once

// Far above anything audible (OpenAL limits the gain and pitch it mixes with), and low enough that
// the product of a voice's, its sound's and its emitter's levels stays finite.
constexpr float kAudioLevelMax = 1.0e6f;

// False for NaN, which has no sensible reading; otherwise `level` is the value held to
// 0..kAudioLevelMax.
bool Audio_LevelInRange(double value, float& level);
