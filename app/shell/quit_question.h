#pragma once

class QWidget;

namespace ovrin {

struct StorageFailure;

// Asked when a quit finds that the journal cannot be saved: stay (the
// default, and what Escape gives), or quit and lose the unsaved edits.
// True to quit.
bool askQuitUnsaved(QWidget *parent, const StorageFailure &failure);

} // namespace ovrin
