#pragma once

namespace ovrin::host {

// The whole program: the application object, the engine project for "data",
// the window and the event loop. 0 when the window was destroyed or the app
// quit (also on SIGTERM, SIGINT and SIGHUP, which ask it to), 1 when the
// window or the view could not be made.
int runHost(int argc, char **argv);

} // namespace ovrin::host
