#pragma once

namespace ovrin {

// The part of the journal the planner pages show; the order is the index.
enum class Layer { todos, training, food };

} // namespace ovrin
