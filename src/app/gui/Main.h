#pragma once

namespace talvex {
// Start-up: lays out or opens the data folder and shows the main window.
int Main(int argc, char** argv);
} // namespace talvex
