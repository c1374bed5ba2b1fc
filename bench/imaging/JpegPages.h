// JPEG TIFF pages: our TIFF reader against libtiff decoding to RGB, on one A4 colour page
// stored in 8-row, 16-row and one-strip form, and on a smooth colour photograph.
#pragma once

#include <string>

// Writes the pages into strFolder, times both readers (best of nRuns, interleaved), prints
// one line per form and returns the smallest of the A4 page's three ratios (libtiff time over
// ours); the photograph's line is reported only.
double RunJpegPageBench(const std::string& strFolder, int nRuns);
