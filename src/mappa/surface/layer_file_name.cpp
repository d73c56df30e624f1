/*
 * Turns layer names into distinct file name parts, one for each layer and in the same order, by
 * replacing bytes, cutting, and numbering clashes.
 */
#include "mappa/surface/layer_file_name.h"

#include <set>

#include "textio/format.h"

namespace {

bool safe_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Folding ASCII letters is enough, since names are folded only after the other bytes have been
// replaced.
std::string folded(const std::string& name) {
    std::string f = name;
    for (char& c : f)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
}

}  // namespace

std::vector<std::string> layer_file_names(const std::vector<std::string>& layers) {
    std::vector<std::string> names;
    std::set<std::string> taken;  // the names given so far, folded
    for (const std::string& layer : layers) {
        std::string safe = layer.empty() ? "_" : layer.substr(0, kLayerNameBytes);
        for (char& c : safe)
            if (!safe_byte(c)) c = '_';
        std::string name = safe;
        // The whole suffixed name is tested again, so it cannot meet an earlier layer's own
        // "a_b-2". Layers "A b" and "a_b" give "A_b" and "a_b-2"; a 40-byte name is cut to 38
        // first.
        for (long k = 2; taken.count(folded(name)) > 0; ++k) {
            const std::string suffix = format<"-%ld">(k);
            name = safe.substr(0, kLayerNameBytes - suffix.size()) + suffix;
        }
        taken.insert(folded(name));
        names.push_back(name);
    }
    return names;
}
