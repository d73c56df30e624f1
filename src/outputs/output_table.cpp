/*
 * Writes the comma-separated table to run.streamout, the header and each row ending in their own
 * line feed.
 */
#include "outputs/output_table.h"

#include "outputs/write_output.h"

void write_out_header(ConversionRun& run) {
    write_output<"%sora,min,sec,hsec,xutm,yutm,lat,log,gps_alt,x(m)\n">(run.streamout, run.mes3);
}

void write_out_line(ConversionRun& run) {
    long double metres = static_cast<long double>(run.dist) / run.scan_m;
    // No separator is added after run.mes: the hour follows its last character directly.
    write_output<"%s%d,%d,%d,%d,%10.3f,%10.3f,%13.9f,%13.9f,%8.3f,%5.3f\n">(run.streamout, run.mes,
                                       run.tempo[0], run.tempo[1], run.tempo[2], run.tempo[3], run.utlatn,
                                       run.utlongitn, run.latn, run.longitn, run.fix.ignora8, metres);
}
