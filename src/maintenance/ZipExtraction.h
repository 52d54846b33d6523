#pragma once
#include "maintenance/CodeModule.h"

namespace talvex::CodeModule {

// Lists, tests or extracts the archive as the options say, printing through
// DllPrint and asking through DllReplace and DllPassword; returns an
// UnzipResult. The archive is checked whole before anything is written.
qint32 extractArchive(const UnzipOptions& options, const UnzipLimits& limits, UnzipQuestions* questions);

} // namespace talvex::CodeModule
