// The part of a file's name that names a layer, safe on every system: NOME-STRATO-profondita.asc.
#pragma once

#include <string>
#include <vector>

// The most bytes of a layer's part of a name, a clash's suffix included.
constexpr size_t kLayerNameBytes = 40;

// Each layer's name made safe, in the order given: ASCII letters, digits, '-' and '_' kept, every
// other byte '_' (so "../x" gives "___x"), an empty name "_", cut to kLayerNameBytes. A name that
// comes out as an earlier one did, compared without regard to case (as Windows and macOS compare
// file names), takes the first free suffix of -2, -3, ..., its text cut to leave room for it.
std::vector<std::string> layer_file_names(const std::vector<std::string>& layers);
