// Plugs the sound systems into the game-data loader: the SOND and AUDO readers of both systems,
// the sound reset before the chunks are read, and the sound step of the game preparation.
#pragma once

void Audio_InstallLoaderHooks();
// The preparation step: starts the sound hardware and the audio system, preloads the legacy
// sounds and prepares the audio system's sounds.
bool Audio_PrepareGameSounds();
