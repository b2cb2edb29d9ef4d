#pragma once

class QKeyEvent;
class QWidget;

namespace ovrin {

// For what lies over the window outside the page that opened it (a sheet, the
// large editor): a key with Control that nothing inside took goes on from
// `from` as if pressed there, up through its parents to the window's
// shortcuts. Whether one of them took it; false for other keys and no `from`.
bool passControlKey(QKeyEvent *e, QWidget *from);

} // namespace ovrin
