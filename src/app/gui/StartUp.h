#pragma once

namespace talvex {
class DataFolder;
class DataFolderLock;
struct Databases;
class Prompts;

// The data folder made ready for this run, as the start does it: while
// another copy of the program runs on it (`lock` found it held), the start
// says so and ends without touching the folder; otherwise the folder is laid
// out or cleared of what a killed run left, and its databases are opened.
// False, after a box of `prompts`, when the program cannot run on it; a
// folder that can be read but not written is said and used for reading.
bool openDataFolder(DataFolder& folder, const DataFolderLock& lock, Databases& dbs, Prompts& prompts);

} // namespace talvex
