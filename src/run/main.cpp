// laygps: joins a radar data file, its picked-layer table and the GPS log of the survey into the
// output table and the match log.
#include "run/conversion_loop.h"

int main() { run_converter(SearchPath::indexed); }
