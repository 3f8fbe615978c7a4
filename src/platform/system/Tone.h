#pragma once

// Plays a sine tone on the default sound output and returns when it has ended. Without a sound
// device it returns at once; a tone is a courtesy, never an error.
void PlayTone(int frequencyHz, int durationMs);
