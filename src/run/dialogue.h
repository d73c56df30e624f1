// The run dialogue: banner, names, parameters, and the four text files opened in order.
#pragma once

#include "run/conversion_run.h"

// Fills run from the dialogue and opens the layer file, the output table, the match log and the
// position file; a failure ends the run with status 1 after its message.
void run_dialogue(ConversionRun& run);

// Asks for the three parameters: scans per metre, GPS step, trace length.
void ask_parameters(ConversionRun& run);
