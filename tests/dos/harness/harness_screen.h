#pragma once

// Copies the screen, the text mode and the cursor into the result.
void captureScreen();
