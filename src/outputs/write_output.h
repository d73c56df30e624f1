// Formatted text into the output table and the match log, the one way both are written.
#pragma once

#include "run/end_run.h"
#include "textio/format.h"
#include "textio/text_stream.h"

// Writes formatted text to an output file of the run, straight into its buffer; a write error
// ends the run with its message, status 1.
template <FormatText F, class... A>
    requires FormatAccepts<F, A...>
void write_output(OutStream& out, const A&... a) {
    if (!os_format<F>(out, a...)) end_run(1);  // end_run reports the file whose write failed
}
