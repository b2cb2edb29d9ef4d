#pragma once

// For headers that only name Json in declarations: the full JSON header is
// heavy, and a source that builds or reads a value includes core/json.h.
#include <nlohmann/json_fwd.hpp>

namespace ovrin {

// Key order is part of several file and wire formats, so everything written
// or sent goes through the ordered flavour.
using Json = nlohmann::ordered_json;

} // namespace ovrin
