// Puts every module's process-wide state back to how the process starts.
// Tests and fuzz targets run many cases in one process and call this first.
#pragma once

void lib_reset();
